/*
 * Builds the table of functions through which callers reach screens, pickers and data that belong
 * to other features. The coroutines in the unnamed namespace are adapters: they await a feature's
 * own call and copy the result into the plain types the table speaks in. defaultFeatureEntries
 * makes the table on its first call and returns the same constant one from then on. The table
 * itself is tied to no container, since every entry that needs one receives it as an argument.
 */
#include "core/app/feature_entries.h"

#include "features/catalog/presentation/supplier_documents_screen.h"
#include "features/catalog/presentation/supplier_products_screen.h"
#include "features/configurator/presentation/stela_form_editor_screen.h"
#include "features/configurator/presentation/stela_forms_screen.h"
#include "features/leads/data/lead_forecast_providers.h"
#include "features/leads/presentation/lead_cohort_card.h"
#include "features/leads/presentation/lead_feed_screen.h"
#include "features/leads/presentation/lead_forecast_card.h"
#include "features/leads/presentation/lead_sla_settings_tile.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/presentation/add_to_order_flow.h"
#include "features/orders/presentation/erip_settings_tile.h"
#include "features/payroll/presentation/order_manager_card.h"
#include "features/site_visits/data/site_visits_providers.h"
#include "features/site_visits/presentation/offline_map_screen.h"
#include "features/site_visits/presentation/site_visits_screen.h"
#include "features/site_visits/presentation/visit_estimate_screen.h"
#include "features/site_visits/presentation/visit_pickers.h"
#include "features/staff/presentation/staff_screen.h"
#include "features/training/presentation/attestation_screen.h"
#include "features/training/presentation/training_drill_screen.h"
#include "features/training/presentation/training_screen.h"

#include <QPointer>

namespace lapidor {

namespace {

// The parameters are taken by value because the coroutine is suspended while the request runs: its
// frame then holds its own share of the repository and its own copy of the id. An exception from
// getOrders passes through co_await to whoever awaits this task.
QCoro::Task<CustomerOrdersPage> customerOrdersPage(
    std::shared_ptr<OrdersRepository> repository, QString customerId)
{
    // Arguments go by position: the two nullopts leave the leading optional arguments unset, then
    // come the customer, the page number and the page size. Only the first page is read.
    const OrderListResponse list = co_await repository->getOrders(
        std::nullopt, std::nullopt, std::move(customerId), 1, customerOrdersPageSize);
    CustomerOrdersPage page;
    // The total is the response's own count and not the number of rows copied below, so the two
    // can differ: a response with a total of 120 and 20 orders gives total 120 and 20 entries.
    page.total = int(list.total);
    for (const Order &order : list.orders)
        page.orders.append({ order.id, order.orderNumber, orderStatusWireName(order.status),
            order.totalAmount, order.currency });
    co_return page;
}

// Gives the flow the signature the table expects. Nothing the flow may return is passed on, so a
// caller learns only that it has ended.
QCoro::Task<void> addToOrder(
    QWidget *host, ProviderContainer &container, QList<AddOrderItemDto> lines)
{
    co_await showAddToOrderFlow(host, container, std::move(lines));
}

// The catalogue's products page in pick mode, its product as the order lines read it.
QCoro::Task<std::optional<SupplierProductChoice>> pickSupplierProductChoice(
    QWidget *host, ProviderContainer &container)
{
    const std::optional<SupplierProduct> product = co_await pickSupplierProduct(host, container);
    if (!product)
        co_return std::nullopt;
    // The values go in by position, so their order must match the fields of SupplierProductChoice;
    // the link leaves as text and not as a QUrl.
    co_return SupplierProductChoice { product->article, product->model, product->shape,
        product->materials, product->length, product->width, product->thicknessLabel,
        product->sourceUrl.toString() };
}

// The site visits of the period as the calendar shows them.
QCoro::Task<QList<CalendarVisit>> calendarVisitsBetween(
    ProviderContainer &container, DateTime from, DateTime to)
{
    const QList<site_visits::SiteVisit> visits
        = co_await container.read(site_visits::siteVisitsBetweenProvider({ from, to }).future());
    QList<CalendarVisit> shown;
    shown.reserve(visits.size());
    // The status is handed over twice: as a lower-case code to compare with, and as a label to
    // show. A code of "DONE", for example, would arrive as "done", so the reader must compare with
    // lower-case text.
    for (const site_visits::SiteVisit &visit : visits)
        shown.append({ visit.id, visit.contactName, visit.address, visit.surveyor, visit.plannedAt,
            visit.durationMin, site_visits::code(visit.status).toLower(),
            site_visits::label(visit.status) });
    co_return shown;
}

// A done visit as other features read it.
DoneSiteVisit doneSiteVisit(const site_visits::SiteVisit &visit)
{
    // The status is not checked here. Both uses below pass visits that come from pickDoneVisit,
    // and a new caller has to see to it that the visit is done.
    return DoneSiteVisit { visit.plannedAt, visit.contactName, visit.checklist.toMap() };
}

// The caller's functions know only DoneSiteVisit while the picker hands out SiteVisit, so each is
// wrapped in a lambda that converts first. Both are called without a test for emptiness, and an
// empty std::function throws when called, so the caller must supply both.
QCoro::Task<std::optional<DoneSiteVisit>> pickDoneSiteVisit(QWidget *host,
    ProviderContainer &container, std::function<QString(const DoneSiteVisit &)> subtitle,
    std::function<std::optional<QString>(const DoneSiteVisit &)> disabledReason)
{
    const std::optional<site_visits::SiteVisit> visit = co_await site_visits::pickDoneVisit(
        host, container,
        [subtitle](const site_visits::SiteVisit &v) { return subtitle(doneSiteVisit(v)); },
        [disabledReason](
            const site_visits::SiteVisit &v) { return disabledReason(doneSiteVisit(v)); });
    if (!visit)
        co_return std::nullopt;
    co_return doneSiteVisit(*visit);
}

// The estimate needs the order's customer phone; the order page has just read the order.
QCoro::Task<std::optional<int>> visitEstimateOver(
    QWidget *host, ProviderContainer &container, QString orderId)
{
    // The host may be closed and deleted while the order is being loaded. QPointer then turns
    // null, and the check after the await ends the task with nullopt instead of opening the
    // estimate over a deleted widget. The container has no such guard and must outlive the task.
    const QPointer<QWidget> guard(host);
    Order order = co_await container.read(orderProvider(orderId).future());
    if (!guard)
        co_return std::nullopt;
    co_return co_await site_visits::showVisitEstimate(guard, container, std::move(order));
}

} // namespace

std::shared_ptr<const FeatureEntries> defaultFeatureEntries()
{
    // The lambda runs once, on the first call; C++ makes other threads wait until a local static
    // is initialised. The table is filled while it can still be changed and leaves as a pointer to
    // const, so entries have to be added inside this lambda.
    static const std::shared_ptr<const FeatureEntries> entries = [] {
        auto e = std::make_shared<FeatureEntries>();
        e->supplierDocumentsScreen
            = [](ProviderContainer &container) { return new SupplierDocumentsScreen(container); };
        // The repository is read from the container on each call and not when the table is built,
        // so the request uses the one the container holds at that moment.
        e->customerOrders = [](ProviderContainer &container, QString customerId) {
            return customerOrdersPage(
                container.read(ordersRepositoryProvider), std::move(customerId));
        };
        e->addToOrder = addToOrder;
        e->offlineMapScreen = [](ProviderContainer &container, QList<MapPoint> points,
                                  std::optional<MapCentre> centre) -> QWidget * {
            auto *screen = new OfflineMapScreen(container, std::move(points), centre);
            // Connected here because the caller sees a plain QWidget and cannot reach the screen's
            // own backRequested signal. The customer feed, training and staff screens below are
            // wired up for the same reason.
            QObject::connect(screen, &OfflineMapScreen::backRequested, screen, &QWidget::close);
            return screen;
        };
        e->customerLeadFeedScreen
            = [](ProviderContainer &container, QString customerId, QString title) -> QWidget * {
            auto *screen = new LeadFeedScreen(
                container, FeedScope { std::move(customerId), true }, std::move(title));
            QObject::connect(screen, &LeadFeedScreen::backRequested, screen, &QWidget::close);
            return screen;
        };
        e->ownerSettingsTiles.append(
            [](ProviderContainer &container, QWidget *parent) -> QWidget * {
                return new LeadSlaSettingsTile(container, parent);
            });
        e->ownerSettingsTiles.append(
            [](ProviderContainer &container, QWidget *parent) -> QWidget * {
                return new EripSettingsTile(container, parent);
            });
        // The head's lead cards; they take no room for anyone else.
        e->dashboardCards.append([](ProviderContainer &container, QWidget *page) -> QWidget * {
            return new LeadForecastCard(container, page);
        });
        // This card takes no page, so it is returned without a parent and the caller must place it
        // in one. The cards stand in the list in the order they are appended, the forecast before
        // the cohort.
        e->dashboardCards.append([](ProviderContainer &container, QWidget *) -> QWidget * {
            return new LeadCohortCard(container);
        });
        // The forecast is read again; the cohort only when its range changes.
        e->dashboardRefresh
            = [](ProviderContainer &container) { container.invalidate(openLeadsProvider); };
        e->supplierProductPicker = pickSupplierProductChoice;
        e->stelaFormsScreen
            = [](ProviderContainer &container) { return new StelaFormsScreen(container); };
        e->stelaFormEditorScreen
            = [](ProviderContainer &container, QString code, QString imageUrl) {
                  return new StelaFormEditorScreen(container, std::move(code), std::move(imageUrl));
              };
        e->orderManagerCard = [](ProviderContainer &container, QString orderId) -> QWidget * {
            return new OrderManagerCard(container, std::move(orderId));
        };
        e->trainingScreen = [](ProviderContainer &container) -> QWidget * {
            // The training screen gets the makers of its sub-pages from here. They capture nothing
            // and take a container when called, so they stay valid after this function has
            // returned.
            TrainingPages pages;
            pages.drill = [](ProviderContainer &owner, QString scenarioId) -> QWidget * {
                return new TrainingDrillScreen(owner, std::move(scenarioId));
            };
            pages.attestations = [](ProviderContainer &owner) -> QWidget * {
                return new AttestationScreen(owner);
            };
            auto *screen = new TrainingScreen(container, std::move(pages));
            QObject::connect(screen, &TrainingScreen::backRequested, screen, &QWidget::close);
            return screen;
        };
        e->staffScreen = [](ProviderContainer &container) -> QWidget * {
            auto *screen = new StaffScreen(container);
            QObject::connect(screen, &StaffScreen::backRequested, screen, &QWidget::close);
            return screen;
        };
        e->calendarVisits = calendarVisitsBetween;
        e->surveyorDayScreen = [](ProviderContainer &container, QDate day) -> QWidget * {
            return new site_visits::SiteVisitsScreen(container, day);
        };
        e->visitPlacePicker = site_visits::showVisitPlacePicker;
        e->pickDoneVisit = pickDoneSiteVisit;
        e->visitEstimate = visitEstimateOver;
        return std::shared_ptr<const FeatureEntries>(std::move(e));
    }();
    return entries;
}

} // namespace lapidor
