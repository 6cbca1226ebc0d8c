/*
 * Builds the sheet in which one line for a bundle is chosen, from paged products or from services.
 * The search text goes to both tabs at each edit: the products tab waits and then reads page 1
 * from the repository again, while the services tab filters the list it already holds. Each row
 * carries a finished line, and a press sends it through the tab's picked signal to the sheet's,
 * which pickInSheet waits for. The tabs share the row helpers, which rely on a stretch staying
 * last in the row layout.
 */
#include "features/bundles/presentation/bundle_add_line_sheet.h"

#include "core/async/detached.h"
#include "core/async/shared_future.h"
#include "core/state/consumer.h"
#include "core/state/container.h"
#include "core/theme/material_icons.h"
#include "core/utils/money_text.h"
#include "core/utils/unit_labels.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/segmented_button.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "features/bundles/presentation/bundle_form_rules.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "features/catalog/domain/catalog_price.h"
#include "features/services/data/service_providers.h"
#include "features/services/domain/service_records.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// One item that can be added: its name, "code | price" below it and an add button.
QWidget *pickRow(const QString &name, const QString &subtitle, const QString &addText, bool enabled,
    const QString &disabledReason, std::function<void()> add, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("bundle-pick-row"));
    // Disabling the row disables its button too, so a product without a price cannot be added; the
    // button's tooltip then gives the reason.
    row->setEnabled(enabled);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 4, 6);
    layout->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new ThemedLabel(name, &ColorScheme::onSurface, 16, row);
    title->setObjectName(QStringLiteral("bundle-pick-title"));
    title->setWordWrap(true);
    auto *sub = new ThemedLabel(subtitle, &ColorScheme::onSurfaceVariant, 14, row);
    sub->setObjectName(QStringLiteral("bundle-pick-subtitle"));
    sub->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(sub);
    layout->addLayout(texts, 1);
    auto *button = new QPushButton(row);
    button->setObjectName(QStringLiteral("bundle-pick-add"));
    button->setIcon(materialIcon(QStringLiteral("add_circle_outline"), 24));
    button->setIconSize(QSize(24, 24));
    button->setProperty("variant", QStringLiteral("icon"));
    button->setFixedSize(40, 40);
    button->setAccessibleName(addText + QStringLiteral(": ") + name);
    button->setToolTip(enabled ? addText : disabledReason);
    // With the row as context object, the connection ends when the row is destroyed.
    QObject::connect(button, &QPushButton::clicked, row, std::move(add));
    layout->addWidget(button, 0, Qt::AlignVCenter);
    return row;
}

// Returns the scroll area and hands the layout of its body back through `rows`. The layout starts
// with a single stretch, which holds the rows at the top; clearRows and insertRow count on it
// being the last item.
QScrollArea *rowList(const QString &name, QVBoxLayout **rows, QWidget *parent)
{
    auto *list = new QScrollArea(parent);
    list->setObjectName(name);
    list->setWidgetResizable(true);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows lie on the sheet's surface.
    list->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    *rows = new QVBoxLayout(body);
    (*rows)->setContentsMargins(0, 0, 0, 0);
    (*rows)->setSpacing(0);
    (*rows)->addStretch(1);
    list->setWidget(body);
    body->setAutoFillBackground(false); // setWidget turns it on
    return list;
}

void clearRows(QVBoxLayout *rows)
{
    // Stops at one item, the closing stretch.
    while (rows->count() > 1) {
        QLayoutItem *item = rows->takeAt(0);
        if (QWidget *widget = item->widget()) {
            // Out of the tree at once: a row's own press may be what cleared the list.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt gives up the layout item to the caller, and deleting that item does not delete
        // its widget, hence the separate deleteLater above.
        delete item;
    }
}

void insertRow(QVBoxLayout *rows, QWidget *row)
{
    // The index before the stretch: with three rows the count is 4, so the new row goes in at 3.
    // The layout also gives a parentless row its parent.
    rows->insertWidget(rows->count() - 1, row);
}

// The progress row under the list while a further page loads.
QWidget *moreRow()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("bundle-products-more"));
    auto *layout = new QHBoxLayout(row);
    auto *progress = new ProgressRing(row);
    layout->addStretch(1);
    layout->addWidget(progress);
    layout->addStretch(1);
    // Hidden until loadMore shows it.
    row->hide();
    return row;
}

QString errorLine(const BundleFormTexts &texts, const std::exception_ptr &error)
{
    return texts.errorPrefix + bundleFailureText(error);
}

} // namespace

BundleProductsTab::BundleProductsTab(
    ProviderContainer &container, const BundleFormTexts &texts, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_texts(texts)
    , m_clock(container.read(clockProvider))
{
    setObjectName(QStringLiteral("bundle-products"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_state = new StateView(this);
    m_state->setObjectName(QStringLiteral("bundle-products-state"));
    connect(m_state, &StateView::retryRequested, this,
        [this] { launchDetached(loadFirstPage(), QStringLiteral("bundle products page")); });
    column->addWidget(m_state, 1);
    m_list = rowList(QStringLiteral("bundle-products-list"), &m_rows, this);
    column->addWidget(m_list, 1);

    auto near = [this] { nearEnd(); };
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, near);
    // Comes last because a QCoro task starts running at once: loadFirstPage calls showState before
    // its first wait, and that needs m_state, m_list and m_rows.
    launchDetached(loadFirstPage(), QStringLiteral("bundle products page"));
}

// The child widgets are destroyed by the QWidget base, after this class's members are gone.
// Without the disconnect, a scroll bar moving during that teardown could call nearEnd on a
// half-destroyed tab.
BundleProductsTab::~BundleProductsTab()
{
    m_debounce.cancel();
    disconnect(m_list->verticalScrollBar(), nullptr, this, nullptr);
}

void BundleProductsTab::setQuery(const QString &query)
{
    m_query = query;
    QPointer<BundleProductsTab> self(this);
    // The callback searches for what m_query holds when the timer fires, not for the text of the
    // call that set it.
    m_debounce = m_clock->singleShot(queryDelay, [self] {
        if (self)
            launchDetached(self->loadFirstPage(), QStringLiteral("bundle products page"));
    });
}

// Starts the list over for the present query. Everything up to showState runs before the first
// wait, so the old rows give way to the loading view at once, and the cleared m_hasMore and raised
// m_loading keep loadMore from starting meanwhile.
QCoro::Task<void> BundleProductsTab::loadFirstPage()
{
    QPointer<BundleProductsTab> self(this);
    // Makes answers still on their way outdated: each load compares its own copy of the number
    // after its wait.
    const int generation = ++m_generation;
    m_items.clear();
    m_error = nullptr;
    m_nextPage.reset();
    m_hasMore = false;
    // Must be reset here, since an outdated loadMore returns without clearing it, and a flag left
    // true would block further pages.
    m_loadingMore = false;
    m_loading = true;
    showState();

    CatalogItemsQuery query;
    query.active = true;
    const QString search = m_query.trimmed();
    // A blank query sets no prefix, so the products are not narrowed.
    if (!search.isEmpty())
        query.searchPrefix = search;
    query.page = 1;
    std::optional<CatalogCursorResponse> page;
    std::exception_ptr failure;
    // Reading the provider is inside the try as well, so a failure there reaches the error view
    // like a failed request. The exception is kept and handled after the check below.
    try {
        const std::shared_ptr<CatalogRepository> repository
            = m_container.read(catalogRepositoryProvider);
        page = co_await repository->getItems(pageSize, query);
    } catch (...) {
        failure = std::current_exception();
    }
    // The tab may have been destroyed during the wait, so `self` is tested first; m_generation may
    // be read only if it still exists.
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    if (failure) {
        m_error = failure;
    } else {
        m_items = page->items;
        // If the answer names no next page, 2 follows the page just read.
        m_nextPage = page->nextPage.value_or(2);
        m_hasMore = page->hasMore;
    }
    showState();
}

void BundleProductsTab::nearEnd()
{
    const QScrollBar *bar = m_list->verticalScrollBar();
    // Runs on each scroll step, and the checks in loadMore turn away the surplus calls. With a
    // maximum of 1000, a value of 800 leaves 200 and asks for a page, while 799 does not.
    if (bar->maximum() - bar->value() <= loadAheadDistance)
        launchDetached(loadMore(), QStringLiteral("bundle products more"));
}

QCoro::Task<void> BundleProductsTab::loadMore()
{
    // The checks and the flag below come before the first wait, so two scroll steps in a row
    // cannot both send a request.
    if (m_loadingMore || !m_hasMore || m_loading)
        co_return;
    QPointer<BundleProductsTab> self(this);
    const int generation = m_generation;
    m_loadingMore = true;
    m_moreRow->show();

    CatalogItemsQuery query;
    query.active = true;
    const QString search = m_query.trimmed();
    if (!search.isEmpty())
        query.searchPrefix = search;
    query.page = m_nextPage.value_or(2);
    std::optional<CatalogCursorResponse> page;
    try {
        const std::shared_ptr<CatalogRepository> repository
            = m_container.read(catalogRepositoryProvider);
        page = co_await repository->getItems(pageSize, query);
    } catch (...) {
        // A further page that fails is only not shown.
    }
    // If the generation is unchanged, m_moreRow is still the row shown above: showState replaces
    // it only within loadFirstPage, which raises the number first.
    if (!self || generation != m_generation)
        co_return;
    m_loadingMore = false;
    m_moreRow->hide();
    // A failed page leaves m_nextPage and m_hasMore as they were, so the next scroll near the end
    // asks for the same page again.
    if (!page)
        co_return;
    // The index of the first new item; the rows before it stay untouched.
    const qsizetype from = m_items.size();
    m_items.append(page->items);
    // Without a number in the answer, counts on from the page just read: after page 2 comes 3.
    m_nextPage = page->nextPage ? *page->nextPage : m_nextPage.value_or(1) + 1;
    m_hasMore = page->hasMore;
    appendRows(from);
}

// Rebuilds the whole list and shows either it or the state view, never both.
void BundleProductsTab::showState()
{
    clearRows(m_rows);
    // clearRows has removed the old progress row with the others, and appendRows needs the new one
    // to find its place.
    m_moreRow = moreRow();
    insertRow(m_rows, m_moreRow);

    const bool empty = m_items.isEmpty();
    m_state->setVisible(empty);
    m_list->setVisible(!empty);
    if (empty) {
        // Loading is tested first; the error and empty views are for a finished read.
        if (m_loading)
            m_state->showLoading();
        else if (m_error)
            m_state->showError(errorLine(m_texts, m_error));
        else
            m_state->showEmpty(m_texts.noProducts, {}, QStringLiteral("inventory_2"));
        return;
    }
    appendRows(0);
}

void BundleProductsTab::appendRows(qsizetype from)
{
    // New rows go in front of the progress row. With 50 rows it stands at index 50, so items 50 to
    // 99 take indexes 50 to 99 and push it to 100.
    const int at = m_rows->indexOf(m_moreRow);
    for (qsizetype i = from; i < m_items.size(); ++i) {
        const CatalogItem &item = m_items.at(i);
        const double price = catalogUnitPrice(item);
        // A price of zero or less counts as missing: the row shows the suffix instead of an amount
        // and cannot be pressed.
        const bool priced = price > 0;
        const QString subtitle = priced
            ? item.code + QStringLiteral(" | ") + formatMoneyWhole(price)
                + (item.uom.isEmpty() ? QString() : QLatin1Char('/') + unitLabel(item.uom))
            : item.code + bundleNoPriceSuffix;
        BundleLineItem line;
        line.itemId = item.id;
        line.itemType = QStringLiteral("product");
        line.itemName = item.name;
        line.quantity = 1;
        line.unitPrice = price;
        QWidget *row = pickRow(
            item.name, subtitle, m_texts.add, priced, bundleNoPriceTooltip,
            [this, line] { Q_EMIT picked(line); }, nullptr);
        m_rows->insertWidget(at + int(i - from), row);
    }
}

BundleServicesTab::BundleServicesTab(
    ProviderContainer &container, const BundleFormTexts &texts, QWidget *parent)
    : QWidget(parent)
    , m_texts(texts)
{
    setObjectName(QStringLiteral("bundle-services"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_state = new StateView(this);
    m_state->setObjectName(QStringLiteral("bundle-services-state"));
    column->addWidget(m_state, 1);
    m_list = rowList(QStringLiteral("bundle-services-list"), &m_rows, this);
    column->addWidget(m_list, 1);

    ServiceFilters filters;
    filters.active = true;
    connect(m_state, &StateView::retryRequested, this,
        [&container, filters] { container.invalidate(catalogServicesFilteredProvider(filters)); });
    // Keeps either a list or an error from each update, or neither while loading, and redraws. A
    // value that arrives while still loading is passed over, so a reload shows the loading view,
    // not the earlier list.
    observe(this, container, catalogServicesFilteredProvider(filters),
        [this](const AsyncValue<QList<CatalogService>> &value) {
            m_services.reset();
            m_error = nullptr;
            if (value.hasValue() && !value.isLoading())
                m_services = value.value();
            else if (value.hasError())
                m_error = value.error();
            // This is the private method below, which hides QWidget::show; it redraws the rows.
            show();
        });
}

void BundleServicesTab::setQuery(const QString &query)
{
    m_query = query;
    // Filters in memory, so no delay is needed.
    show();
}

void BundleServicesTab::show()
{
    clearRows(m_rows);
    // Points into m_services, which does not change during this call; the rows take copies, so no
    // pointer outlives it.
    QList<const CatalogService *> shown;
    if (m_services) {
        const QString query = m_query.toLower();
        for (const CatalogService &service : *m_services) {
            if (query.isEmpty() || service.name.toLower().contains(query)
                || service.code.toLower().contains(query))
                shown.append(&service);
        }
    }
    const bool empty = shown.isEmpty();
    m_state->setVisible(empty);
    m_list->setVisible(!empty);
    if (empty) {
        // m_services is none both after an error and while loading, so the error has to be tested
        // first.
        if (m_error)
            m_state->showError(errorLine(m_texts, m_error));
        else if (!m_services)
            m_state->showLoading();
        else
            m_state->showEmpty(m_texts.noServices, {}, QStringLiteral("build"));
        return;
    }
    for (const CatalogService *service : shown) {
        BundleLineItem line;
        line.itemId = service->id;
        line.itemType = QStringLiteral("service");
        line.itemName = service->name;
        line.quantity = 1;
        line.unitPrice = service->price;
        insertRow(m_rows,
            pickRow(
                service->name,
                service->code + QStringLiteral(" | ") + formatMoneyWhole(service->price)
                    + servicePriceSuffix(*service),
                m_texts.add, true, QString(), [this, line] { Q_EMIT picked(line); }, nullptr));
    }
}

AddLineItemSheet::AddLineItemSheet(
    ProviderContainer &container, const BundleFormTexts &texts, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("bundle-add-line"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 8);
    column->setSpacing(8);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("bundle-add-line-search"));
    m_search->setPlaceholderText(texts.search);
    m_search->setAccessibleName(texts.search);
    m_search->addAction(materialIcon(QStringLiteral("search"), 20), QLineEdit::LeadingPosition);
    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("bundle-add-line-clear"));
    m_clear->setIcon(materialIcon(QStringLiteral("clear"), 20));
    m_clear->setToolTip(texts.clear);
    m_clear->setAccessibleName(texts.clear);
    m_clear->setVisible(false);
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(4);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_clear);
    column->addLayout(searchRow);

    // The segment's index is used directly as the page index, so these labels must stand in the
    // same order as the pages added below.
    m_tabs = new SegmentedButton({ texts.products, texts.services }, this);
    m_tabs->setObjectName(QStringLiteral("bundle-add-line-tabs"));
    column->addWidget(m_tabs);

    m_pages = new QStackedWidget(this);
    m_products = new BundleProductsTab(container, texts, m_pages);
    m_services = new BundleServicesTab(container, texts, m_pages);
    m_pages->addWidget(m_products);
    m_pages->addWidget(m_services);
    column->addWidget(m_pages, 1);

    connect(m_tabs, &SegmentedButton::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    // Both tabs follow the text, including the hidden one, so switching tabs needs no further
    // update.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        m_products->setQuery(text);
        m_services->setQuery(text);
    });
    // Clearing the field emits textChanged, so the handler above resets both tabs and hides this
    // button.
    connect(m_clear, &QToolButton::clicked, m_search, &QLineEdit::clear);
    connect(m_products, &BundleProductsTab::picked, this, &AddLineItemSheet::picked);
    connect(m_services, &BundleServicesTab::picked, this, &AddLineItemSheet::picked);
}

// The texts are taken by value because the coroutine may outlive the caller's copy. The products
// tab keeps a reference to the container, which therefore has to outlive the sheet.
QCoro::Task<std::optional<BundleLineItem>> pickBundleLineInSheet(
    QWidget *anchor, ProviderContainer &container, BundleFormTexts texts)
{
    auto *sheet = new BottomSheet(anchor);
    sheet->setObjectName(QStringLiteral("bundle-add-line-sheet"));
    sheet->setTitle(texts.sheetTitle);
    sheet->setAccessibleName(texts.sheetTitle);
    auto *body = new AddLineItemSheet(container, texts);
    fitToWindowHeight(body, anchor->window());
    co_return co_await pickInSheet<BundleLineItem>(sheet, body, &AddLineItemSheet::picked);
}

} // namespace lapidor
