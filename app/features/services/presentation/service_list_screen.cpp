/*
 * Shows the catalogue's services as cards under a search field and a strip of filter chips, with a
 * floating button for adding one. Search, chips and the empty page's buttons write their choice to
 * serviceFiltersProvider, and the screen reads it back from there to tick the chips and word the
 * empty page. Results arrive separately through catalogServicesProvider: showServices picks
 * between the state page, the empty page and the list. Each card runs its own add-to-order action
 * but leaves opening a service to the screen, which owns the navigation.
 */
#include "features/services/presentation/service_list_screen.h"

#include "core/auth/auth_providers.h"
#include "core/network/path_encoding.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/chip.h"
#include "core/widgets/content_width.h"
#include "core/widgets/debounced_search.h"
#include "core/widgets/horizontal_strip.h"
#include "core/widgets/icon_badge.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/muted_icon.h"
#include "core/widgets/page_header.h"
#include "core/widgets/paged_results.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/catalog/presentation/catalog_cache_invalidation.h"
#include "features/services/data/service_providers.h"
#include "features/services/presentation/add_to_order_section.h"
#include "features/services/presentation/service_drift_reports.h"
#include "features/services/presentation/service_screen_texts.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// Debug and info messages of this category stay off unless a logging rule turns them on.
Q_LOGGING_CATEGORY(lcServiceList, "lapidor.services.list", QtWarningMsg)

constexpr int listFabMargin = 16;
// Used both for the button's minimum height and for the spare last row of the list, so the two
// stay in step.
constexpr int listFabHeight = 56;

// A green tick for an active service, a grey cross for an inactive one.
class StatusMark final : public QWidget
{
public:
    StatusMark(bool active, QWidget *parent)
        : QWidget(parent)
        , m_active(active)
    {
        setFixedSize(24, 24);
        // The mark is painted and has no text, so this name is what a screen reader can tell of
        // the status.
        setAccessibleName(active ? QStringLiteral("Активна") : QStringLiteral("Неактивна"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Looked up on each paint instead of being stored, so a repaint picks up the colours then
        // in force.
        const QColor color = m_active ? kit::positiveColor() : kit::colors().outline;
        materialIcon(
            m_active ? QStringLiteral("check_circle") : QStringLiteral("cancel"), 24, color)
            .paint(&painter, rect());
    }

private:
    bool m_active;
};

// One line in the log per organisation, value set and value, for the container's life.
void reportUnknownValue(ServiceDriftReports &reports, const QString &tenantId, const char *valueSet,
    const QString &value, const QString &serviceId)
{
    if (!reports.firstReport(tenantId, QLatin1String(valueSet), value))
        return;
    // noquote stops QDebug from putting quotes round the whole text and escaping those inside it.
    // The three values go into one arg call, which replaces the markers in a single pass, so a
    // value that itself contains "%3" is printed as it is.
    qCWarning(lcServiceList).noquote()
        << QStringLiteral("service-list: %1 schema drift, unknown value \"%2\" (service=%3), "
                          "falling back to default rendering")
               .arg(QLatin1String(valueSet), value, serviceId);
}

} // namespace

// ---- ServiceCard ----

ServiceCard::ServiceCard(
    ProviderContainer &container, const CatalogService &service, QWidget *parent)
    : PressableCard(parent)
    , m_service(service)
    , m_iconName(serviceCategoryIcon(service.category))
    , m_title(new ThemedLabel(service.name, &ColorScheme::onSurface, 16, this, QFont::DemiBold))
    , m_category(new ThemedLabel(categoryLineOf(service), &ColorScheme::onSurfaceVariant, 14, this))
    , m_price(new ThemedLabel(priceLineOf(service), &ColorScheme::primary, 14, this, QFont::Bold))
    , m_add(iconButton(
          QStringLiteral("add_shopping_cart"), QString(), QStringLiteral("service-card-add"), this))
    , m_adder(new ServiceOrderAdder(container, this, ServiceOrderAdder::Origin::ListCard))
{
    setObjectName(QStringLiteral("service-card-") + service.id);
    setAccessibleName(service.name);
    m_adder->setService(service);
    // Names and codes are data: as plain text, a name like "<b>A</b>" shows its characters and is
    // not read as markup.
    for (ThemedLabel *label : { m_title, m_category, m_price })
        label->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("service-card-title"));
    m_category->setObjectName(QStringLiteral("service-card-category"));
    m_price->setObjectName(QStringLiteral("service-card-price"));
    m_title->setWordWrap(true);
    m_category->setWordWrap(true);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_category);
    texts->addWidget(m_price);

    auto *status = new StatusMark(service.active, this);
    status->setObjectName(QStringLiteral("service-card-status"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(new IconBadge(m_iconName, 40, 22, this), 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_add, 0, Qt::AlignVCenter);
    row->addWidget(status, 0, Qt::AlignVCenter);

    connect(this, &PressableCard::activated, this, [this] { Q_EMIT openRequested(m_service.id); });
    connect(m_add, &QToolButton::clicked, m_adder, &ServiceOrderAdder::start);
    // The button has to follow the adder in both directions, off when an addition starts and on
    // again when it ends. The direct call below sets the state before any such signal has come.
    connect(m_adder, &ServiceOrderAdder::busyChanged, this, [this] { refreshButton(); });
    refreshButton();
}

QString ServiceCard::titleText() const
{
    return m_title->text();
}

QString ServiceCard::categoryLine() const
{
    return m_category->text();
}

QString ServiceCard::priceLine() const
{
    return m_price->text();
}

QString ServiceCard::categoryLineOf(const CatalogService &service)
{
    return serviceCategoryLabelOf(service.category) + QStringLiteral("  |  ") + service.code;
}

QString ServiceCard::priceLineOf(const CatalogService &service)
{
    return servicePriceText(service);
}

// The screen calls this for a whole result before it sets the rows, so a report does not depend on
// a card being built. Category and price type are checked apart, so one service can cause two
// lines.
void ServiceCard::reportUnknownValues(
    ServiceDriftReports &reports, const CatalogService &service, const QString &tenantId)
{
    if (!serviceCategoryFromName(service.category))
        reportUnknownValue(reports, tenantId, "ServiceCategory", service.category, service.id);
    if (!priceTypeFromName(service.priceType))
        reportUnknownValue(reports, tenantId, "PriceType", service.priceType, service.id);
}

// Two conditions meet here: an inactive service keeps the button off for good, a running addition
// only while it lasts. The tip explains just the first, so an active service that is busy has a
// disabled button with the ordinary "add" tip.
void ServiceCard::refreshButton()
{
    const QString tip = m_service.active
        ? QStringLiteral("Добавить в заказ")
        : QStringLiteral("Услуга неактивна — добавить в заказ нельзя");
    m_add->setToolTip(tip);
    m_add->setAccessibleName(tip);
    m_add->setEnabled(m_service.active && !m_adder->isBusy());
}

// ---- ServiceListScreen ----

ServiceListScreen::ServiceListScreen(
    ProviderContainer &container, AppRouter &router, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_clock(container.read(clockProvider))
    , m_body(new QStackedWidget(this))
    , m_state(new StateView(m_body))
    , m_reloadFailed(new ReloadFailureBanner(this))
    , m_empty(new QWidget(m_body))
    , m_list(new LazyColumn(m_body))
{
    setObjectName(QStringLiteral("service-list-screen"));

    auto *header = new PageHeader(QStringLiteral("Услуги"), false, this);
    auto *refreshButton = iconButton(QStringLiteral("refresh"), QStringLiteral("Обновить"),
        QStringLiteral("service-list-refresh"), header);
    header->addAction(refreshButton);
    connect(refreshButton, &QToolButton::clicked, this, [this] { refresh(); });

    auto *top = new QWidget(this);
    auto *topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(16, 4, 16, 4);
    topColumn->setSpacing(8);
    m_searchBox = new DebouncedSearch(
        QStringLiteral("Поиск услуг..."), QStringLiteral("Очистить поиск"),
        QStringLiteral("service-search"), m_clock, searchDelay,
        [this](const QString &text) {
            // "  oil " becomes "oil", and a field of spaces becomes no search at all. showEmpty
            // relies on this: it tests only whether a search is set, so a stored blank would make
            // it report a narrowed list.
            const QString trimmed = text.trimmed();
            m_container.read(serviceFiltersProvider.notifier())
                ->setSearch(trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
        },
        top);
    m_search = m_searchBox->field();
    topColumn->addWidget(m_search);
    // buildChips appends to the layout of top, so that layout must exist by now, and the search
    // field must already be in it to stand above the chips.
    buildChips(top);

    // Loading and failure.
    m_state->setObjectName(QStringLiteral("service-list-state"));
    connect(m_state, &StateView::retryRequested, this, [this] { refresh(); });
    // The first page added to a QStackedWidget becomes the current one, so the state page is up
    // until a result selects another.
    m_body->addWidget(m_state);

    // Nothing to show: a text and the ways on that fit the filters.
    m_empty->setObjectName(QStringLiteral("service-list-empty"));
    auto *emptyColumn = new QVBoxLayout;
    emptyColumn->setSpacing(12);
    auto *emptyIcon = new MutedIcon(QStringLiteral("build"), 64, m_empty);
    m_emptyText = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 16, m_empty);
    m_emptyText->setObjectName(QStringLiteral("service-empty-text"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyReset
        = iconTextButton(QStringLiteral("Сбросить фильтры"), QStringLiteral("filter_alt_off"),
            QStringLiteral("service-empty-reset"), QStringLiteral("outlined"), m_empty);
    m_emptyAdd = iconTextButton(QStringLiteral("Добавить услугу"), QStringLiteral("add"),
        QStringLiteral("service-empty-add"), QStringLiteral("filled"), m_empty);
    m_emptyInactive
        = iconTextButton(QStringLiteral("Показать неактивные"), QStringLiteral("visibility"),
            QStringLiteral("service-empty-inactive"), QStringLiteral("outlined"), m_empty);
    emptyColumn->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    for (QPushButton *button : { m_emptyReset, m_emptyAdd, m_emptyInactive })
        emptyColumn->addWidget(button, 0, Qt::AlignHCenter);
    auto *emptyOuter = new QVBoxLayout(m_empty);
    emptyOuter->addStretch(1);
    emptyOuter->addLayout(emptyColumn);
    emptyOuter->addStretch(2);
    connect(m_emptyReset, &QPushButton::clicked, this, [this] { resetFilters(); });
    connect(m_emptyAdd, &QPushButton::clicked, this,
        [this] { m_router.push(QStringLiteral("/services/create")); });
    // An unset active filter means active and inactive services together, so clearing it widens
    // the list.
    connect(m_emptyInactive, &QPushButton::clicked, this,
        [this] { m_container.read(serviceFiltersProvider.notifier())->setActive(std::nullopt); });
    m_body->addWidget(m_empty);

    m_list->setObjectName(QStringLiteral("service-list"));
    m_body->addWidget(m_list);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(contentColumn(top, ContentWidth::Text, this));
    m_reloadFailed->setObjectName(QStringLiteral("service-list-reload-failed"));
    connect(m_reloadFailed, &ReloadFailureBanner::retryRequested, this, [this] { refresh(); });
    column->addWidget(m_reloadFailed);
    column->addWidget(m_body, 1);

    // The button is in no layout: placeFloatingButton positions it, here at the end of the
    // constructor and again on each resize. It is created after its sibling widgets, which puts it
    // above them in the stacking order.
    m_fab = iconTextButton(QStringLiteral("Добавить услугу"), QStringLiteral("add"),
        QStringLiteral("service-list-add"), QStringLiteral("tonal"), this);
    m_fab->setIconSize(QSize(24, 24));
    m_fab->setMinimumHeight(listFabHeight);
    connect(m_fab, &QPushButton::clicked, this,
        [this] { m_router.push(QStringLiteral("/services/create")); });

    // Pulling the list down, on the desktop.
    auto *refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works while the focus is on this screen or a widget inside it, and leaves the key to
    // other pages otherwise.
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, [this] { refresh(); });

    // A search already held by the filters goes back into the field, so a narrowed list never
    // opens under an empty search box.
    if (const std::optional<QString> held = m_container.read(serviceFiltersProvider).search;
        held && !held->isEmpty()) {
        m_search->setText(*held);
    }

    // Chips must also follow changes made elsewhere, such as the empty page's buttons, which touch
    // the filters and not the chips.
    observe(
        this, m_container, serviceFiltersProvider, [this](const ServiceFilters &) { syncChips(); });
    observe(this, m_container, catalogServicesProvider,
        [this](const AsyncValue<QList<CatalogService>> &value) { showServices(value); });
    placeFloatingButton(m_fab, listFabMargin);
}

ServiceListScreen::~ServiceListScreen() = default;

// The filters decide which chips are ticked. Each click handler writes its filter and then has
// syncChips set the whole strip from it, so a single choice of category comes from the one stored
// value.
void ServiceListScreen::buildChips(QWidget *row)
{
    auto *strip = new HorizontalStrip(32, 8, row);
    auto *group = new QButtonGroup(this);
    group->setExclusive(false);
    m_all = new Chip(QStringLiteral("Все"), Chip::Kind::Choice);
    m_all->setObjectName(QStringLiteral("service-chip-all"));
    strip->addItem(m_all);
    connect(m_all, &Chip::clicked, this, [this] {
        m_container.read(serviceFiltersProvider.notifier())->setCategory(std::nullopt);
        // With no category set, pressing this chip leaves the filters as they were, so the tick is
        // restored directly and does not wait for a change to be observed.
        syncChips();
    });
    for (const ServiceCategory category : allServiceCategories) {
        auto *chip = new Chip(serviceCategoryLabel(category), Chip::Kind::Choice);
        // This name is the value stored in the filter and compared in syncChips, as well as the
        // key of the icon, so it must not be swapped for the visible label.
        const QString name = serviceCategoryName(category);
        chip->setObjectName(QStringLiteral("service-chip-") + name);
        chip->setIconName(serviceCategoryIcon(name));
        strip->addItem(chip);
        // Appended in the order of allServiceCategories; syncChips pairs chips and categories by
        // index.
        m_categoryChips.append(chip);
        connect(chip, &Chip::clicked, this, [this, name] {
            const std::optional<QString> current
                = m_container.read(serviceFiltersProvider).category;
            // A second press on the chosen category clears it: with "x" stored, pressing "x"
            // stores nothing, while pressing "y" stores "y".
            m_container.read(serviceFiltersProvider.notifier())
                ->setCategory(current == name ? std::nullopt : std::optional<QString>(name));
            syncChips();
        });
    }
    auto *separator = new QFrame;
    separator->setFrameShape(QFrame::VLine);
    separator->setFixedWidth(9);
    strip->addItem(separator);
    m_inactive = new Chip(QStringLiteral("Показать неактивные"), Chip::Kind::Filter);
    m_inactive->setObjectName(QStringLiteral("service-chip-inactive"));
    strip->addItem(m_inactive);
    connect(m_inactive, &Chip::clicked, this, [this] {
        // The chip reads the other way round from the filter: ticked means active is unset,
        // unticked means it holds a value. A press therefore goes from unset to true, or from any
        // value back to unset.
        const bool showsAll = !m_container.read(serviceFiltersProvider).active.has_value();
        m_container.read(serviceFiltersProvider.notifier())
            ->setActive(showsAll ? std::optional<bool>(true) : std::nullopt);
        syncChips();
    });
    row->layout()->addWidget(strip);
}

void ServiceListScreen::syncChips()
{
    const ServiceFilters filters = m_container.read(serviceFiltersProvider);
    m_all->setChecked(!filters.category.has_value());
    // A stored category outside the known set matches no chip, and "all" is unticked too, so the
    // strip then shows no choice.
    for (int i = 0; i < m_categoryChips.size(); ++i) {
        m_categoryChips[i]->setChecked(
            filters.category == serviceCategoryName(allServiceCategories[size_t(i)]));
    }
    m_inactive->setChecked(!filters.active.has_value());
}

void ServiceListScreen::resetFilters()
{
    // The filter observer updates the chips but not the search field, so the field needs its own
    // reset; otherwise the old text would stand above an unfiltered list.
    m_searchBox->reset();
    m_container.read(serviceFiltersProvider.notifier())->reset();
}

void ServiceListScreen::refresh()
{
    // Nothing is loaded or shown from here: the caches are dropped, and new results reach the
    // screen through the observer set up in the constructor.
    invalidateCatalogItemCaches(m_container);
}

QList<ServiceCard *> ServiceListScreen::cards() const
{
    // Searches the widget tree, so it gives the cards that exist at this moment, which need not
    // match the services of the result one for one.
    return m_list->findChildren<ServiceCard *>();
}

QString ServiceListScreen::emptyText() const
{
    // The label keeps its last text after the page is left, so the current page is checked first.
    return m_body->currentWidget() == m_empty ? m_emptyText->text() : QString();
}

void ServiceListScreen::showServices(const AsyncValue<QList<CatalogService>> &value)
{
    const ListLoadView view { m_body, m_state, m_state, m_reloadFailed,
        QStringLiteral("Услуги не загрузились"), QString(),
        [this](const std::exception_ptr &error) {
            m_state->showError(serviceListFailureText(error));
        } };
    // m_shown still holds the previously accepted list at this point and is replaced only after
    // the check passes. Keep that order, or the helper would be given the new list as the old one.
    if (!listValueReady(view, value, m_shown))
        return;
    m_shown = value.value();
    const QList<CatalogService> services = value.value();
    if (services.isEmpty()) {
        showEmpty();
        return;
    }
    // Without a current organisation the reports are filed under "-", so they still have a key of
    // their own.
    const QString tenant = m_container.read(currentTenantIdProvider).value_or(QStringLiteral("-"));
    const std::shared_ptr<ServiceDriftReports> reports
        = m_container.read(serviceDriftReportsProvider);
    for (const CatalogService &service : services)
        ServiceCard::reportUnknownValues(*reports, service, tenant);
    ProviderContainer *container = &m_container;
    // The row builder can run after this function has returned, so it holds its own copy of the
    // services and a guarded pointer to the screen. A card built once the screen is gone is simply
    // left unconnected.
    QPointer<ServiceListScreen> self(this);
    // One more row at the end: room to scroll the last card out from under the add button.
    const int count = int(services.size());
    m_list->setContent(
        nullptr, count + 1, [container, services, self, count](int index) -> QWidget * {
            // With 3 services there are 4 rows: indexes 0 to 2 are cards and 3 is the spare room.
            // This test must come before services[index], which would be out of range for the last
            // row.
            if (index == count) {
                auto *room = new QWidget;
                room->setFixedHeight(floatingButtonRoom(listFabHeight, listFabMargin));
                return room;
            }
            auto *card = new ServiceCard(*container, services[index]);
            if (self) {
                // The screen is the context of the connection, so Qt drops it when the screen is
                // destroyed and the handler does not meet a null self. Encoding keeps an id such
                // as "a/b" within one segment of the route.
                connect(card, &ServiceCard::openRequested, self, [self](const QString &id) {
                    self->m_router.push(QStringLiteral("/services/") + encodePathSegment(id));
                });
            }
            return card;
        });
    m_body->setCurrentWidget(m_list);
}

void ServiceListScreen::showEmpty()
{
    const ServiceFilters filters = m_container.read(serviceFiltersProvider);
    // Only category and search count as narrowing. A category with active set gives "not found"
    // and the reset button alone; active by itself gives "no active services" with the add and
    // show-inactive buttons; no filter gives "no services" and just the add button.
    const bool narrowed = filters.category.has_value() || filters.search.has_value();
    const bool activeOnly = filters.active.has_value();
    m_emptyText->setText(narrowed ? QStringLiteral("Услуги не найдены")
            : activeOnly          ? QStringLiteral("Нет активных услуг")
                                  : QStringLiteral("Нет услуг"));
    m_emptyReset->setVisible(narrowed);
    m_emptyAdd->setVisible(!narrowed);
    m_emptyInactive->setVisible(!narrowed && activeOnly);
    m_body->setCurrentWidget(m_empty);
}

void ServiceListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout moves the button, so without this it would keep its old place when the window
    // changes size.
    placeFloatingButton(m_fab, listFabMargin);
}

} // namespace lapidor
