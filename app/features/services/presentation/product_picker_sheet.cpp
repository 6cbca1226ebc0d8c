/*
 * Lets the user search the catalogue and pick one product. Text typed into the field reaches
 * setQuery after a delay, while both clearing buttons reach it at once; setQuery moves the sheet's
 * single subscription to the provider for that key. The provider runs loadPickerItems, which
 * gathers the pages into one PickerItems, and every state it reports arrives in show, which
 * decides which of the banner, state view, list and filter button are visible. A pressed row emits
 * picked, which showProductPickerSheet awaits as its result.
 */
#include "features/services/presentation/product_picker_sheet.h"

#include "core/async/shared_future.h"
#include "core/state/consumer.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/banner.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/network_image_view.h"
#include "core/widgets/press_tracker.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "features/services/presentation/price_breakdown_widget.h"
#include "features/services/presentation/service_screen_texts.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// Reads page after page into one result. The repository and key are taken by value because the
// coroutine needs them after each suspension, when the caller's own may be gone. An exception from
// getItems leaves the function, so a failed page gives an error and not a partial list.
QCoro::Task<PickerItems> loadPickerItems(std::shared_ptr<CatalogRepository> repository, QString key)
{
    PickerItems result;
    CatalogItemsQuery query;
    query.active = true;
    if (!key.isEmpty())
        query.searchPrefix = key;
    query.page = 1;
    for (int read = 1;; ++read) {
        const CatalogCursorResponse page
            = co_await repository->getItems(productPickerPageSize, query);
        // Counted before the group filter: a page of 300 entries with 40 services adds 300 here
        // and 260 to items.
        result.loadedCount += int(page.items.size());
        for (const CatalogItem &item : page.items) {
            if (item.group != QLatin1String("services"))
                result.items.append(item);
        }
        // The regular end comes first, so a fifth page that reports no more is a whole list and
        // not a truncated one. An empty page also ends the reading, whatever hasMore says.
        if (page.items.isEmpty() || !page.hasMore)
            break;
        // Checked before the page limit, so a page number missing on the last allowed page counts
        // as incomplete. It also guards the dereference of nextPage below.
        if (!page.nextPage) {
            result.incomplete = true;
            break;
        }
        // With 300 entries a page and 5 pages, at most 1500 entries are asked for in one search.
        if (read == productPickerMaxPages) {
            result.truncated = true;
            break;
        }
        query.page = *page.nextPage;
    }
    co_return result;
}

double listedPrice(const CatalogItem &item)
{
    // priceFrom wins whenever it is set, even at 0; basePrice serves only when it is absent.
    return item.priceFrom.value_or(item.basePrice);
}

// One product of the list: its round picture, its name, its code and price; a press picks it.
class PickerRow : public QWidget
{
public:
    PickerRow(ProviderContainer &container, const CatalogItem &item, QWidget *parent)
        : QWidget(parent)
        , m_press(new PressTracker(this))
    {
        setObjectName(QStringLiteral("picker-row"));
        // Lets the row take the keyboard focus by Tab as well as by click.
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(item.name);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(16);
        auto *picture = new NetworkImageView(container, this);
        picture->setFixedSize(40, 40);
        // Half of the 40 pixel side, which makes the picture a circle.
        picture->setCornerRadius(20);
        picture->setPlaceholders(QStringLiteral("category"), QStringLiteral("category"),
            QStringLiteral("category"), QString(), 20);
        picture->setSource(item.images.isEmpty() ? QString() : item.images.first());
        row->addWidget(picture);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new ThemedLabel(item.name, &ColorScheme::onSurface, 16, this);
        title->setObjectName(QStringLiteral("picker-row-title"));
        title->setWordWrap(true);
        auto *subtitle = new ThemedLabel(item.code + QStringLiteral("  |  ")
                + PriceBreakdownWidget::formatPrice(listedPrice(item)),
            &ColorScheme::onSurfaceVariant, 14, this);
        subtitle->setObjectName(QStringLiteral("picker-row-subtitle"));
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
    }

    PressTracker *press() const { return m_press; }

protected:
    // Paints only the hover or press tint. Qt paints a parent before its children, so the tint
    // lies behind the picture and texts.
    void paintEvent(QPaintEvent *) override
    {
        if (!m_press->isHovered() && !m_press->isPressed())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor layer = kit::colors().onSurface;
        // A row that is both hovered and pressed takes the stronger press tint.
        layer.setAlphaF(m_press->isPressed() ? 0.10 : 0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(layer);
        painter.drawRoundedRect(rect(), 8, 8);
    }

private:
    PressTracker *m_press;
};

} // namespace

// The lambda returns while pages are still being read; loadPickerItems has its own copies of the
// key and repository by then.
const ProviderFamily<FutureProvider<PickerItems>, QString> calculatorProductPickerItemsProvider
    = FutureProvider<PickerItems>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &key) {
            return loadPickerItems(ref.watch(catalogRepositoryProvider), key);
        },
        "calculatorProductPickerItemsProvider");

// The count in the text is loadedCount, which includes the services left out of the list, so it
// can be higher than the number of rows.
std::optional<IncompleteResultsNotice> incompleteResultsNotice(const PickerItems &items)
{
    const QString count = QString::number(items.loadedCount);
    // Takes precedence over truncated. loadPickerItems leaves its loop on setting either flag, so
    // it never sets both.
    if (items.incomplete)
        return IncompleteResultsNotice { true,
            QStringLiteral("Не удалось дочитать список: загружено ") + count
                + QStringLiteral(" позиций, остальные не пришли. Повторите загрузку.") };
    if (items.truncated)
        return IncompleteResultsNotice { false,
            QStringLiteral("Показаны первые ") + count
                + QStringLiteral(" позиций. Уточните поиск, чтобы найти остальные.") };
    return std::nullopt;
}

ProductPickerSheet::ProductPickerSheet(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_clock(container.read(clockProvider))
{
    setObjectName(QStringLiteral("product-picker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 8);
    column->setSpacing(8);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("picker-search"));
    m_search->setPlaceholderText(QStringLiteral("Поиск товара..."));
    m_search->addAction(materialIcon(QStringLiteral("search"), 20), QLineEdit::LeadingPosition);
    m_clear = new QToolButton(m_search);
    m_clear->setObjectName(QStringLiteral("picker-clear"));
    m_clear->setIcon(materialIcon(QStringLiteral("clear"), 20));
    m_clear->setAccessibleName(QStringLiteral("Очистить"));
    m_clear->setToolTip(QStringLiteral("Очистить"));
    m_clear->setVisible(false);
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(4);
    searchRow->addWidget(m_search, 1);
    // The layout takes the button over from the field, its first parent, and places it beside the
    // field.
    searchRow->addWidget(m_clear);
    column->addLayout(searchRow);
    connect(m_search, &QLineEdit::textChanged, this, &ProductPickerSheet::searchTyped);
    connect(m_clear, &QToolButton::clicked, this, &ProductPickerSheet::clearSearch);

    m_banner = new Banner(QString(), Banner::Tone::Info, this);
    m_banner->setObjectName(QStringLiteral("picker-banner"));
    m_banner->setVisible(false);
    column->addWidget(m_banner);

    m_state = new StateView(this);
    m_state->setObjectName(QStringLiteral("picker-state"));
    column->addWidget(m_state, 1);
    // Reads m_query when retry is pressed, so the search now on show is the one loaded again.
    connect(m_state, &StateView::retryRequested, this,
        [this] { m_container.invalidate(calculatorProductPickerItemsProvider(m_query)); });
    auto *clearFilter = new QPushButton(QStringLiteral("Очистить фильтр"), this);
    clearFilter->setObjectName(QStringLiteral("picker-clear-filter"));
    clearFilter->setProperty("variant", QStringLiteral("text"));
    clearFilter->setVisible(false);
    connect(clearFilter, &QPushButton::clicked, this, &ProductPickerSheet::clearSearch);
    column->addWidget(clearFilter, 0, Qt::AlignHCenter);
    m_clearFilter = clearFilter;

    m_list = new LazyColumn(this);
    m_list->setObjectName(QStringLiteral("picker-list"));
    column->addWidget(m_list, 1);

    // Starts the unfiltered search. It comes last because show needs the banner, state view,
    // filter button and list to exist.
    setQuery(QString());
}

ProductPickerSheet::~ProductPickerSheet() = default;

void ProductPickerSheet::searchTyped(const QString &text)
{
    // Blanks alone do not bring up the button, since setQuery trims them to an empty search.
    m_clear->setVisible(!text.trimmed().isEmpty());
    // The callback reads the field when the delay ends, so it needs no copy of text, and the
    // QPointer makes it do nothing if the sheet has gone by then.
    QPointer<ProductPickerSheet> self(this);
    m_debounce = m_clock->singleShot(searchDelay, [self] {
        if (self)
            self->setQuery(self->m_search->text());
    });
}

// Serves both the button beside the field and the one under an empty result, and searches at once
// instead of waiting for the delay.
void ProductPickerSheet::clearSearch()
{
    // A delay still running would otherwise end in a needless second setQuery.
    m_debounce.cancel();
    {
        // Without the blocker, clear would emit textChanged and searchTyped would start a new
        // delay. As searchTyped does not run, the button is hidden by hand below.
        const QSignalBlocker quiet(m_search);
        m_search->clear();
    }
    m_clear->setVisible(false);
    setQuery(QString());
}

void ProductPickerSheet::setQuery(const QString &query)
{
    const QString key = query.trimmed();
    // On the first call m_query is already empty, like the key; the test of m_watch lets that call
    // through. Later "ring " after "ring" trims to the same key and keeps the running
    // subscription.
    if (m_watch && key == m_query)
        return;
    // Set before observing, because show reads m_query to choose the text for an empty result.
    m_query = key;
    delete m_watch; // ends the former query's subscription: its provider may go
    m_watch = new QObject(this);
    observe(m_watch, m_container, calculatorProductPickerItemsProvider(key),
        [this](const AsyncValue<PickerItems> &value) { show(value); });
}

// Each call sets the visibility of the banner, state view, list and filter button for its own
// case, so nothing remains from the state before.
void ProductPickerSheet::show(const AsyncValue<PickerItems> &value)
{
    m_clearFilter->setVisible(false);
    // Loading is tested first, so a retry shows the loading state even if the value still carries
    // the earlier error or result.
    if (value.isLoading() || (!value.hasValue() && !value.hasError())) {
        m_banner->setVisible(false);
        m_list->setVisible(false);
        m_state->setVisible(true);
        m_state->showLoading();
        return;
    }
    if (value.hasError()) {
        m_banner->setVisible(false);
        m_list->setVisible(false);
        m_state->setVisible(true);
        m_state->showError(serviceFailureText(value.error(),
            ServiceFailureTexts { QStringLiteral("Нет доступа к каталогу товаров"),
                QStringLiteral("Не удалось загрузить товары, повторите"),
                QStringLiteral("Нет связи с сервером — список не загрузился, повторите") }));
        return;
    }
    const PickerItems &result = value.value();
    // Done before the test for an empty list, so the notice also shows when no product is left:
    // five pages holding nothing but services give no rows but still a truncated search.
    if (const auto notice = incompleteResultsNotice(result)) {
        m_banner->setText(notice->text);
        m_banner->setTone(notice->warning ? Banner::Tone::Error : Banner::Tone::Accent);
        m_banner->setIconName(notice->warning ? QStringLiteral("warning") : QStringLiteral("info"));
        m_banner->setVisible(true);
    } else {
        m_banner->setVisible(false);
    }
    // Must precede setContent: the row count and the row factory both read m_items, not the
    // provider's value.
    m_items = result.items;
    if (m_items.isEmpty()) {
        m_list->setVisible(false);
        m_state->setVisible(true);
        // Only a search text can be cleared, so the filter button appears for an empty search
        // result but not for an empty catalogue.
        if (m_query.isEmpty()) {
            m_state->showEmpty(
                QStringLiteral("Товары не найдены"), {}, QStringLiteral("inventory_2"));
        } else {
            m_state->showEmpty(
                QStringLiteral("Ничего не найдено"), {}, QStringLiteral("search_off"));
            m_clearFilter->setVisible(true);
        }
        return;
    }
    m_state->setVisible(false);
    m_list->setVisible(true);
    m_list->setContent(
        nullptr, int(m_items.size()), [this](int index) { return makeRow(m_items.at(index)); });
}

QWidget *ProductPickerSheet::makeRow(const CatalogItem &item)
{
    // Made without a parent; the list that asked for the row places it.
    auto *row = new PickerRow(m_container, item, nullptr);
    // The lambda holds its own copy of the item, so a press does not depend on m_items, which the
    // next result replaces.
    connect(row->press(), &PressTracker::activated, this, [this, item] { Q_EMIT picked(item); });
    return row;
}

// The body keeps a reference to the container, which therefore has to outlive the sheet.
QCoro::Task<std::optional<CatalogItem>> showProductPickerSheet(
    QWidget *context, ProviderContainer &container)
{
    auto *sheet = new BottomSheet(context);
    sheet->setTitle(QStringLiteral("Выберите товар"));
    sheet->setAccessibleName(QStringLiteral("Выберите товар"));
    auto *body = new ProductPickerSheet(container);
    fitToWindowHeight(body, context->window());
    co_return co_await pickInSheet<CatalogItem>(sheet, body, &ProductPickerSheet::picked);
}

} // namespace lapidor
