/*
 * Lets the user gather order lines from two sources and hands them out together. A typed query,
 * after a pause, selects a provider whose results showItems turns into rows; row signals change
 * m_selected, while the supplier path runs page, price dialog and storeSupplierLine to change
 * m_supplierLines. These two lists hold the choice, so it survives a new search, and a change to
 * them must be followed by recalcTotal, which keeps the sum, the summary and the confirm button in
 * step. choose wraps the widget in a bottom sheet and turns its signals into one awaited answer.
 */
#include "features/orders/presentation/add_order_item_sheet.h"
#include "core/utils/money_text.h"

#include "core/app/feature_entries.h"
#include "core/async/detached.h"
#include "core/async/shared_future.h"
#include "core/state/consumer.h"
#include "core/utils/unit_labels.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/chip.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/overlay_layer.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/catalog/domain/catalog_price.h"
#include "features/orders/data/order_item_picker_providers.h"
#include "features/orders/presentation/add_order_item_row.h"
#include "features/orders/presentation/supplier_product_price_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

namespace {

// The sheet takes this share of the window's height; its content keeps at least this height
// (and scrolls in a lower window). The sheet's handle, title and margins take about the rest.
constexpr double sheetHeightShare = 0.85;
constexpr int sheetLeastHeight = 560;
constexpr int sheetChromeHeight = 100;

QString pickerMoney(double amount)
{
    return formatMoneyExact(amount, QString());
}

// What the supplier products page is pushed into: a page over everything in the window, the
// sheet included, on top of the window's overlay layer until it is deleted.
class SupplierPageHost final : public QWidget
{
public:
    // The parent is the overlay layer of the anchor's window, so the page covers the window and is
    // not a child of the sheet. Its geometry is set by hand here and again when the layer is
    // resized.
    explicit SupplierPageHost(QWidget *anchor)
        : QWidget(OverlayLayer::of(anchor))
        , m_layer(static_cast<OverlayLayer *>(parentWidget()))
    {
        setObjectName(u"add-item-supplier-page"_s);
        setGeometry(m_layer->rect());
        connect(m_layer, &OverlayLayer::resized, this, [this] { setGeometry(m_layer->rect()); });
        m_layer->pushModal(this);
        show();
        raise();
    }
    ~SupplierPageHost() override
    {
        if (m_layer)
            m_layer->removeModal(this);
    }

protected:
    // Clicks on the page are not clicks on the scrim.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }

private:
    QPointer<OverlayLayer> m_layer;
};

} // namespace

// Runs on its own while the sheet stays open; each step checks that the sheet is still there.
QCoro::Task<void> pickSupplierLine(QPointer<AddOrderItemSheet> sheet)
{
    // m_picking allows one page at a time; it is checked and set before the first wait, so a
    // second click cannot slip in between.
    if (!sheet || sheet->m_picking)
        co_return;
    const auto entries = sheet->m_container.read(featureEntriesProvider);
    if (!entries || !entries->supplierProductPicker)
        co_return;
    ProviderContainer &container = sheet->m_container;
    sheet->m_picking = true;
    sheet->m_supplier->setEnabled(false);
    QPointer<QWidget> page = new SupplierPageHost(sheet);
    std::optional<SupplierProductChoice> product;
    // A failure is kept rather than thrown on at once, so the page is removed and the button
    // restored first.
    std::exception_ptr failure;
    try {
        product = co_await entries->supplierProductPicker(page, container);
    } catch (...) {
        failure = std::current_exception();
    }
    // The page belongs to the overlay layer, so it must be deleted even when the sheet has gone.
    // If the window took it already, the pointer is null and the delete does nothing.
    delete page;
    if (!sheet)
        co_return;
    sheet->m_picking = false;
    sheet->m_supplier->setEnabled(true);
    sheet->m_supplier->setFocus();
    if (failure)
        std::rethrow_exception(failure);
    if (!product)
        co_return;
    const std::optional<AddOrderItemDto> line = co_await SupplierProductPriceDialog::ask(sheet, *product);
    if (!line || !sheet)
        co_return;
    sheet->storeSupplierLine(*line);
}

AddOrderItemSheet::AddOrderItemSheet(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_clock(container.read(clockProvider))
{
    setObjectName(u"add-order-item-sheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 16);
    column->setSpacing(8);

    auto *hint = new ThemedLabel(u"Отметьте нужные товары и услуги, задайте количество"_s,
        &ColorScheme::onSurfaceVariant, 14, this);
    hint->setObjectName(u"add-item-hint"_s);
    hint->setWordWrap(true);
    column->addWidget(hint);

    m_search = new FormTextField(u"add-item-search"_s, u"search"_s, this);
    m_search->setLabel(u"Поиск по каталогу"_s);
    m_search->edit()->setAccessibleName(u"Поиск по каталогу"_s);
    connect(m_search->edit(), &QLineEdit::textChanged, this, &AddOrderItemSheet::onSearchChanged);
    column->addWidget(m_search);

    // The results: a spinner, a message, or at most one page of rows.
    m_loading = new QWidget(this);
    m_loading->setObjectName(u"add-item-loading"_s);
    auto *spin = new QHBoxLayout(m_loading);
    spin->setContentsMargins(0, 16, 0, 16);
    spin->addStretch(1);
    spin->addWidget(new CircularProgress(m_loading));
    spin->addStretch(1);
    column->addWidget(m_loading);

    m_state = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 14, this);
    m_state->setObjectName(u"add-item-state"_s);
    m_state->setAlignment(Qt::AlignCenter);
    m_state->setWordWrap(true);
    m_state->setContentsMargins(0, 16, 0, 16);
    m_state->hide();
    column->addWidget(m_state);

    auto *rows = new QWidget;
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // This stretch stays the last item of the layout: rows go in before it and a short list keeps
    // to the top.
    m_rows->addStretch(1);
    m_list = pageScrollArea(rows, u"add-item-list"_s, this);
    // The rows lie on the sheet itself.
    static_cast<QScrollArea *>(m_list)->viewport()->setAutoFillBackground(false);
    rows->setAutoFillBackground(false);
    column->addWidget(m_list, 1);

    // Without a registered page m_supplier stays null, which is why removeSupplierLine tests it
    // before use.
    const auto entries = container.read(featureEntriesProvider);
    if (entries && entries->supplierProductPicker) {
        m_supplier = iconTextButton(u"Изделия Вессан — указать цену"_s, u"add_business"_s,
            u"add-item-supplier"_s, u"outlined"_s, this);
        connect(m_supplier, &QPushButton::clicked, this, [this] {
            launchDetached(pickSupplierLine(this), u"pick supplier product"_s);
        });
        column->addWidget(m_supplier, 0, Qt::AlignLeft);
    }
    m_chips = new QVBoxLayout;
    m_chips->setContentsMargins(0, 0, 0, 0);
    m_chips->setSpacing(8);
    column->addLayout(m_chips);

    m_summary = new ThemedLabel(QString(), &ColorScheme::onSurface, 16, this, QFont::Medium);
    m_summary->setObjectName(u"add-item-summary"_s);
    m_summary->setContentsMargins(0, 8, 0, 0);
    column->addWidget(m_summary);

    m_confirm = new QPushButton(this);
    m_confirm->setObjectName(u"add-item-confirm"_s);
    m_confirm->setProperty("variant", u"filled"_s);
    m_confirm->setMinimumHeight(40);
    connect(m_confirm, &QPushButton::clicked, this, &AddOrderItemSheet::confirm);
    column->addWidget(m_confirm);

    setFocusProxy(m_search->edit());
    // Sets the empty summary and disables the confirm button; watchQuery then subscribes with the
    // still empty query, before anything is typed.
    recalcTotal();
    watchQuery();
}

AddOrderItemSheet::~AddOrderItemSheet() = default;

// With searchDelay at 300, letters typed at 0 and 200 ms lead to one search at 500 ms, because
// storing the new handle drops the earlier wait. The trimmed text is compared with m_query, so a
// space added at the end starts no new search.
void AddOrderItemSheet::onSearchChanged()
{
    // The handle dies with the sheet: closing it cancels the wait.
    m_searchTimer = m_clock->singleShot(searchDelay, [this] {
        const QString query = m_search->text().trimmed();
        if (query == m_query)
            return;
        m_query = query;
        watchQuery();
    });
}

// Replaces the subscription to the results. Deleting the old m_watch first ends the old query's
// subscription, so a late answer to it cannot overwrite the rows of the new one.
void AddOrderItemSheet::watchQuery()
{
    delete m_watch;
    m_watch = new QObject(this);
    observe(m_watch.data(), m_container, orderItemPickerItemsProvider(m_query),
        [this](const AsyncValue<QList<CatalogItem>> &items) { showItems(items); });
}

void AddOrderItemSheet::clearRows()
{
    for (const QPointer<AddOrderItemRow> &row : std::as_const(m_shownRows))
        delete row.data();
    m_shownRows.clear();
}

// Shows one state of the request. An error wins over items that came with it; items still at hand
// stay visible during a reload; the spinner shows only while loading with none. When there are
// neither items nor an error, the old rows are only hidden, and are deleted once a result or an
// error arrives.
void AddOrderItemSheet::showItems(const AsyncValue<QList<CatalogItem>> &items)
{
    const QList<CatalogItem> *found = items.valueOrNull();
    m_loading->setVisible(items.isLoading() && !found);
    if (items.hasError()) {
        clearRows();
        m_state->setRole(&ColorScheme::error);
        m_state->setText(u"Ошибка: "_s + userErrorText(items.error()));
        m_state->show();
        m_list->hide();
        return;
    }
    if (!found) {
        m_state->hide();
        m_list->hide();
        return;
    }
    clearRows();
    m_state->setRole(&ColorScheme::onSurfaceVariant);
    m_state->setText(u"Ничего не найдено"_s);
    m_state->setVisible(found->isEmpty());
    m_list->setVisible(!found->isEmpty());
    for (const CatalogItem &item : *found) {
        const double price = catalogUnitPrice(item);
        // Written as a negation so that a price that is not a number counts as on request, like 0
        // or a negative one.
        const bool onRequest = !(price > 0);
        const QString subtitle = onRequest
            ? item.code + u" • Цена по запросу"_s
            : item.code + u" • "_s + pickerMoney(price) + u" / "_s + unitLabel(item.uom);
        auto *row = new AddOrderItemRow(item.id, item.name, subtitle, onRequest);
        m_rows->insertWidget(m_rows->count() - 1, row);
        m_shownRows.append(row);
        // The item is copied into the handler, because found points into the provider's value and
        // is not kept after this call.
        connect(row, &AddOrderItemRow::toggleRequested, this, [this, item] { toggle(item); });
        connect(row, &AddOrderItemRow::stepRequested, this,
            [this, id = item.id](int step) { changeQty(id, step); });
        // An item ticked in an earlier search gets its tick and quantity back here.
        refreshRow(item.id);
    }
}

// Returns -1 when the item is not selected. toggle appends only in that case, so an id occurs at
// most once.
qsizetype AddOrderItemSheet::draftIndex(const QString &itemId) const
{
    for (qsizetype i = 0; i < m_selected.size(); ++i) {
        if (m_selected.at(i).item.id == itemId)
            return i;
    }
    return -1;
}

void AddOrderItemSheet::refreshRow(const QString &itemId)
{
    const qsizetype index = draftIndex(itemId);
    for (const QPointer<AddOrderItemRow> &row : std::as_const(m_shownRows)) {
        // The row is found by the object name its constructor built from the id. An item that the
        // current results do not contain has no row, and nothing happens.
        if (row && row->objectName() == u"add-item-row-"_s + itemId)
            row->showSelection(index >= 0, index >= 0 ? m_selected.at(index).qty : 0);
    }
}

// Adds the item with quantity 1 or takes it out. Ticking again after an untick starts over: the
// item goes to the end with quantity 1, whatever quantity it had before.
void AddOrderItemSheet::toggle(const CatalogItem &item)
{
    // Repeats the test of showItems, so an item without a price cannot enter the total even if a
    // row asked for it.
    if (!(catalogUnitPrice(item) > 0))
        return;
    const qsizetype index = draftIndex(item.id);
    if (index >= 0)
        m_selected.removeAt(index);
    else
        m_selected.append({ item, 1 });
    refreshRow(item.id);
    recalcTotal();
}

void AddOrderItemSheet::changeQty(const QString &itemId, int step)
{
    const qsizetype index = draftIndex(itemId);
    if (index < 0)
        return;
    const double next = m_selected.at(index).qty + step;
    // Minus at quantity 1 gives 0 and removes the line, so refreshRow then unticks the row; a kept
    // line has a quantity above 0.
    if (next > 0)
        m_selected[index].qty = next;
    else
        m_selected.removeAt(index);
    refreshRow(itemId);
    recalcTotal();
}

void AddOrderItemSheet::storeSupplierLine(const AddOrderItemDto &line)
{
    // A later line for the same product takes the earlier one's place.
    const auto same = std::find_if(m_supplierLines.begin(), m_supplierLines.end(),
        [&line](const AddOrderItemDto &kept) { return kept.catalogItemId == line.catalogItemId; });
    if (same != m_supplierLines.end())
        *same = line;
    else
        m_supplierLines.append(line);
    showSupplierLines();
    recalcTotal();
}

void AddOrderItemSheet::removeSupplierLine(const QString &catalogItemId)
{
    m_supplierLines.removeIf(
        [&catalogItemId](const AddOrderItemDto &kept) { return kept.catalogItemId == catalogItemId; });
    showSupplierLines();
    recalcTotal();
    if (m_supplier)
        m_supplier->setFocus();
}

void AddOrderItemSheet::showSupplierLines()
{
    while (QLayoutItem *item = m_chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const AddOrderItemDto &line : std::as_const(m_supplierLines)) {
        auto *chip = new Chip(line.code.value_or(QString()) + u": "_s + displayQuantity(line.quantity)
                + u" шт. × "_s + pickerMoney(line.unitPrice),
            Chip::Kind::Input, this);
        chip->setObjectName(u"add-item-supplier-chip"_s);
        chip->setToolTip(u"Убрать изделие"_s);
        // The id names the line, not its position, because positions shift when an earlier line is
        // removed.
        connect(chip, &Chip::deleteRequested, this,
            [this, id = line.catalogItemId] { removeSupplierLine(id); });
        m_chips->addWidget(chip, 0, Qt::AlignLeft);
    }
}

// Sums everything anew instead of adjusting the old total. Two pieces at 150 and a supplier line
// of 3 at 1000 give 300 + 3000 = 3300, and n is 2, since it counts lines, not pieces.
void AddOrderItemSheet::recalcTotal()
{
    double total = 0;
    for (const DraftLine &draft : std::as_const(m_selected))
        total += catalogUnitPrice(draft.item) * draft.qty;
    for (const AddOrderItemDto &line : std::as_const(m_supplierLines))
        total += line.unitPrice * line.quantity;
    m_total = total;
    const int n = chosenCount();
    if (n == 0) {
        m_summary->setText(u"Ничего не выбрано"_s);
        m_confirm->setText(u"Добавить"_s);
    } else {
        m_summary->setText(u"Выбрано: %1 • Σ %2"_s.arg(n).arg(pickerMoney(m_total)));
        m_confirm->setText(u"Добавить выбранное (%1)"_s.arg(n));
    }
    m_confirm->setEnabled(n > 0);
}

int AddOrderItemSheet::chosenCount() const
{
    return int(m_selected.size() + m_supplierLines.size());
}

QList<AddOrderItemDto> AddOrderItemSheet::chosenLines() const
{
    QList<AddOrderItemDto> lines;
    for (const DraftLine &draft : m_selected) {
        AddOrderItemDto line;
        line.catalogItemId = draft.item.id;
        line.quantity = draft.qty;
        line.code = draft.item.code;
        line.name = draft.item.name;
        line.uom = draft.item.uom;
        line.unitPrice = catalogUnitPrice(draft.item);
        lines.append(line);
    }
    lines += m_supplierLines;
    return lines;
}

void AddOrderItemSheet::confirm()
{
    // Enter reaches confirm without the button, so its disabled state alone does not keep an empty
    // choice out.
    if (chosenCount() == 0)
        return;
    Q_EMIT confirmed(chosenLines());
}

void AddOrderItemSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A focused button answers Enter; anywhere else Enter confirms the choice.
        if (auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
            button && isAncestorOf(button) && !qobject_cast<QCheckBox *>(button)) {
            // click() does nothing on a disabled button. Check boxes are left out above, so Enter
            // on a row's box confirms the choice instead of flipping the tick.
            button->click();
        } else {
            confirm();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The body may be placed in its window only after construction, so the window's resizes are
// watched from here. Installing the same filter again on a later show does not double it.
void AddOrderItemSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    window()->installEventFilter(this);
    fitHeight();
}

bool AddOrderItemSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window() && event->type() == QEvent::Resize)
        fitHeight();
    return QWidget::eventFilter(watched, event);
}

// A window 1000 high gives 850 - 100 = 750; one 700 high gives 495, which is raised to 560.
void AddOrderItemSheet::fitHeight()
{
    const int wanted = std::max(
        sheetLeastHeight, int(window()->height() * sheetHeightShare) - sheetChromeHeight);
    // m_fitHeight starts at the least height, so the real height is compared too; otherwise a
    // first call that wants 560 would return before fixing it.
    if (wanted == m_fitHeight && height() == wanted)
        return;
    m_fitHeight = wanted;
    setFixedHeight(wanted);
    updateGeometry();
}

QSize AddOrderItemSheet::sizeHint() const
{
    return { QWidget::sizeHint().width(), m_fitHeight };
}

QCoro::Task<std::optional<QList<AddOrderItemDto>>> AddOrderItemSheet::choose(
    QWidget *anchor, ProviderContainer &container)
{
    auto *sheet = new BottomSheet(anchor);
    sheet->setObjectName(u"add-item-bottom-sheet"_s);
    sheet->setTitle(u"Добавить позиции"_s);
    auto *body = new AddOrderItemSheet(container);
    sheet->setContent(body);
    // Comes after setContent: a body without a parent is its own window, and fitHeight would
    // measure the body instead.
    body->fitHeight();
    // Shared by both handlers: confirmed fills it and finished reads it, so a sheet that closes
    // unconfirmed answers with none.
    auto chosen = std::make_shared<std::optional<QList<AddOrderItemDto>>>();
    QPointer<BottomSheet> guard(sheet);
    connect(body, &AddOrderItemSheet::confirmed, sheet, [chosen, guard](const QList<AddOrderItemDto> &lines) {
        *chosen = lines;
        if (guard)
            guard->close();
    });
    Completer<std::optional<QList<AddOrderItemDto>>> answer;
    // The sheet also finishes when it is destroyed with its window.
    connect(sheet, &BottomSheet::finished, qApp, [chosen, answer]() mutable {
        // The answer is queued on the application, so the waiting caller resumes after the sheet's
        // signal handling has unwound, not in the middle of its closing or destruction.
        QMetaObject::invokeMethod(
            qApp, [chosen, answer]() mutable { answer.complete(*chosen); }, Qt::QueuedConnection);
    });
    sheet->open();
    co_return co_await answer.future();
}

QCoro::Task<std::optional<QList<AddOrderItemDto>>> showAddOrderItemSheet(
    QWidget *host, ProviderContainer &container)
{
    co_return co_await AddOrderItemSheet::choose(host, container);
}

} // namespace lapidor
