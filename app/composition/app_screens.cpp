/*
 * Ties the router's screen names to functions that build the page widget from a PageContext, which
 * carries the provider container, the router and the matched route with its arguments and page
 * key. registerAppScreens fills the registry it is given and leaves the sign-in pages to
 * registerAuthScreens. Building home does more than construct a page: it starts a one-time warm-up
 * that waits for home's first paint, and it links home's page requests to screens opened over it.
 * sectionChosen stands apart from the registry and clears the catalogue's navigation state when
 * the catalogue section is chosen.
 */
#include "core/router/app_screens.h"

#include "core/router/screen_registry.h"
#include "core/state/container.h"
#include "core/theme/face_warm_up.h"
#include "core/theme/material_icons.h"
#include "core/theme/shipped_fonts.h"
#include "core/widgets/page_overlay.h"
#include "features/analytics/presentation/dashboard_screen.h"
#include "features/audit/presentation/audit_screen.h"
#include "features/auth/presentation/auth_screens.h"
#include "features/bundles/presentation/bundle_detail_screen.h"
#include "features/bundles/presentation/bundle_form_screen.h"
#include "features/bundles/presentation/bundle_list_screen.h"
#include "features/catalog/presentation/catalog_detail_screen.h"
#include "features/catalog/presentation/catalog_form_screen.h"
#include "features/catalog/presentation/catalog_screen.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/comparison_screen.h"
#include "features/configurator/presentation/catalog_configurator_screen.h"
#include "features/configurator/presentation/widgets/monument_3d_view.h"
#include "features/customers/presentation/customer_detail_screen.h"
#include "features/customers/presentation/customer_form_screen.h"
#include "features/customers/presentation/customers_screen.h"
#include "features/customers/presentation/deceased_detail_screen.h"
#include "features/customers/presentation/deceased_form_screen.h"
#include "features/favorites/presentation/favorites_screen.h"
#include "features/home/presentation/home_screen.h"
#include "features/inventory/presentation/inventory_screen.h"
#include "features/leads/presentation/conversations_screen.h"
#include "features/leads/presentation/morning_summary_screen.h"
#include "features/notifications/presentation/notifications_screen.h"
#include "features/orders/presentation/documents_screen.h"
#include "features/orders/presentation/order_detail_screen.h"
#include "features/orders/presentation/order_form_screen.h"
#include "features/orders/presentation/orders_screen.h"
#include "features/orders/presentation/payments_screen.h"
#include "features/orders/presentation/qr_scanner_screen.h"
#include "features/services/presentation/cost_calculator_screen.h"
#include "features/services/presentation/service_detail_screen.h"
#include "features/services/presentation/service_form_screen.h"
#include "features/services/presentation/service_list_screen.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/shifts/presentation/shift_screen.h"
#include "features/tasks/presentation/installation_routes_screen.h"
#include "features/tasks/presentation/kanban_screen.h"
#include "features/tasks/presentation/scheduler_screen.h"
#include "features/tasks/presentation/task_form_screen.h"
#include "features/tasks/presentation/tasks_screen.h"
#include "features/templates/presentation/engraving_templates_screen.h"
#include "features/templates/presentation/epitaph_screen.h"
#include "features/templates/presentation/template_detail_screen.h"
#include "features/templates/presentation/template_form_screen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QTimer>

namespace lapidor {

namespace {

// Once home's first frame is out, the configurator's 3D page is loaded in the pause that
// follows: made on the click, the web engine would hold the UI thread for about half a second.
// The inscriptions' shipped faces follow, one a turn, so that the screen's build does not
// load them either; then the sizes and weights the screens set their texts in, each with its
// glyphs drawn once: a face met for the first time costs its opening and its glyphs in the turn
// that shows it (several milliseconds on the configurator's click and first frame).
class WarmUpAfterFirstFrame final : public QObject
{
public:
    // Being home's child, this object is deleted with the page. That is why m_home can be a plain
    // pointer, and why the timers below, which name this object as their context, do not fire once
    // home is gone. Qt forgets a destroyed event filter by itself, so no destructor has to remove
    // it.
    WarmUpAfterFirstFrame(QWidget *home, ProviderContainer &container)
        : QObject(home)
        , m_home(home)
        , m_container(container)
    {
        // The screen may be covered by its children: any part painted counts.
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    // Installed on the application object, the filter sees the events of all objects on the GUI
    // thread, so it rejects by event type first and takes itself off after the first match. It
    // returns false on every path: it only watches, and the paint goes on to its widget.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Objects that are not widgets pass through here too; the isWidgetType test is what makes
        // the static_cast below valid.
        if (event->type() != QEvent::Paint || m_asked || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // isAncestorOf holds only within one window, so a paint in a separate dialog does not
        // count as home's first frame, even when home is the dialog's parent.
        if (widget != m_home && !m_home->isAncestorOf(widget))
            return false;
        // The flag and the removal together keep the warm-up to one run: a frame usually brings a
        // paint event for several child widgets, and each would otherwise start a timer of its
        // own. Qt allows a filter to remove itself while it is running.
        m_asked = true;
        QCoreApplication::instance()->removeEventFilter(this);
        // Painting is in the middle of the frame; the start's queued work runs first too.
        QTimer::singleShot(idleDelayMs, this, [this] {
            // The window is asked for only now. In the constructor home has just been built
            // without being handed a parent, and a widget that has none returns itself from
            // window(), not the main window it is later placed in.
            Monument3DView::warmUp(m_container, m_home->window());
            // A zero timer goes back to the event loop first, so that input and paints that queued
            // up while the web page was being made are served before the font work begins.
            QTimer::singleShot(0, this, [this] {
                QList<WarmFace> faces;
                // registerShippedFonts is called here for the family names it returns; each family
                // gives one entry with the sample text. The list is put together in a single turn,
                // and only the drawing is spread over several.
                for (const QString &family : registerShippedFonts()) {
                    QFont font;
                    font.setFamily(family);
                    font.setPixelSize(16);
                    faces.append({ font, warmUpSample() });
                }
                // Appended after the shipped families, so the order in this list is the order of
                // the warm-up: the inscriptions' faces first, the screens' own text faces last.
                faces << screenTextFaces();
                warmUpFacesInTurns(this, faces, WarmUpDepth::DrawGlyphs);
            });
        });
        return false;
    }

private:
    // Counted from home's first paint, not from its construction. A longer delay leaves more room
    // for the start's queued work, but also widens the time in which a quick click on the
    // configurator still has to load everything itself.
    static constexpr int idleDelayMs = 300;
    QWidget *m_home;
    // Held by reference and first used when the delay has run out, so the container must outlive
    // the home page and not just the constructor call.
    ProviderContainer &m_container;
    bool m_asked = false;
};

} // namespace

// The builders pass no parent to the screens they create, so whoever calls one must take ownership
// of the widget it returns. Forms also receive the page key, which the detail pages do not. In the
// forms the argument for the record's own id tells the two uses apart: the create routes pass
// nullopt, the edit routes pass the id from the route.
void registerAppScreens(ScreenRegistry &registry)
{
    registerAuthScreens(registry);
    registry.registerScreen(
        QStringLiteral("audit"), [](const PageContext &c) { return new AuditScreen(c.container); });
    registry.registerScreen(QStringLiteral("calculator"),
        [](const PageContext &c) { return new CostCalculatorScreen(c.container); });
    registry.registerScreen(QStringLiteral("catalog"),
        [](const PageContext &c) { return new CatalogScreen(c.container, c.router); });
    registry.registerScreen(QStringLiteral("catalog-detail"), [](const PageContext &c) {
        // When the route carries no id the screen is still built, with an empty string. The detail
        // screens registered below are given their id in the same way, so each of them has to cope
        // with an empty one.
        return new CatalogDetailScreen(
            c.container, c.router, c.match.arguments.id.value_or(QString()));
    });
    registry.registerScreen(QStringLiteral("catalog-compare"),
        [](const PageContext &c) { return new ComparisonScreen(c.container, c.router); });
    registry.registerScreen(QStringLiteral("catalog-create"), [](const PageContext &c) {
        return new CatalogFormScreen(c.container, c.router, std::nullopt, c.match.pageKey);
    });
    registry.registerScreen(QStringLiteral("catalog-edit"), [](const PageContext &c) {
        return new CatalogFormScreen(c.container, c.router, c.match.arguments.id, c.match.pageKey);
    });
    registry.registerScreen(QStringLiteral("services-create"), [](const PageContext &c) {
        return new ServiceFormScreen(c.container, c.router, std::nullopt, c.match.pageKey);
    });
    registry.registerScreen(QStringLiteral("services-edit"), [](const PageContext &c) {
        // A missing id becomes an empty string and not nullopt. Since nullopt is what
        // services-create passes for a new service, the edit page cannot turn into a form for a
        // new one; bundle-edit and deceased-edit keep to the same rule.
        return new ServiceFormScreen(
            c.container, c.router, c.match.arguments.id.value_or(QString()), c.match.pageKey);
    });
    registry.registerScreen(QStringLiteral("bundles-create"), [](const PageContext &c) {
        return new BundleFormScreen(c.container, c.router, std::nullopt, c.match.pageKey);
    });
    registry.registerScreen(QStringLiteral("bundle-edit"), [](const PageContext &c) {
        return new BundleFormScreen(
            c.container, c.router, c.match.arguments.id.value_or(QString()), c.match.pageKey);
    });
    registry.registerScreen(QStringLiteral("customer-detail"), [](const PageContext &c) {
        return new CustomerDetailScreen(
            c.container, c.router, c.match.arguments.id.value_or(QString()));
    });
    // Deceased persons: an id the router could not read arrives empty and is shown as such.
    registry.registerScreen(QStringLiteral("deceased-create"), [](const PageContext &c) {
        // The record's own id comes first and the customer's second. A new record has only the
        // customer, taken from the route; deceased-edit fills the first place and leaves the
        // second at nullopt.
        return new DeceasedFormScreen(
            c.container, c.router, std::nullopt, c.match.arguments.customerId, c.match.pageKey);
    });
    registry.registerScreen(QStringLiteral("deceased-detail"), [](const PageContext &c) {
        return new DeceasedDetailScreen(
            c.container, c.router, c.match.arguments.id.value_or(QString()));
    });
    registry.registerScreen(QStringLiteral("deceased-edit"), [](const PageContext &c) {
        return new DeceasedFormScreen(c.container, c.router,
            c.match.arguments.id.value_or(QString()), std::nullopt, c.match.pageKey);
    });
    // Customers list and form
    registry.registerScreen(QStringLiteral("customers"),
        [](const PageContext &c) { return new CustomersScreen(c.container, c.router); });
    registry.registerScreen(QStringLiteral("customers-create"), [](const PageContext &c) {
        return new CustomerFormScreen(c.container, c.router, std::nullopt, c.match.pageKey);
    });
    // The names follow no single pattern: customers-create stands beside customer-edit, but
    // services-create beside services-edit. They are looked up as text, so copy a name exactly
    // instead of deriving it from its neighbours.
    registry.registerScreen(QStringLiteral("customer-edit"), [](const PageContext &c) {
        return new CustomerFormScreen(c.container, c.router, c.match.arguments.id, c.match.pageKey);
    });
    registry.registerScreen(QStringLiteral("dashboard"),
        [](const PageContext &c) { return new DashboardScreen(c.container); });
    // Server documents of an order
    registry.registerScreen(QStringLiteral("documents"),
        [](const PageContext &c) { return new DocumentsScreen(c.container); });
    registry.registerScreen(QStringLiteral("favorites"),
        [](const PageContext &c) { return new FavoritesScreen(c.container, c.router); });
    // Tasks: the production board
    registry.registerScreen(QStringLiteral("kanban"),
        [](const PageContext &c) { return new KanbanScreen(c.container, c.router); });
    // Installation: the crews' day route
    registry.registerScreen(QStringLiteral("installation-routes"),
        [](const PageContext &c) { return new InstallationRoutesScreen(c.container, c.router); });
    registry.registerScreen(QStringLiteral("home"), [](const PageContext &c) {
        auto *home = new HomeScreen(c.container, c.router);
        // The lambda below outlives this call, so it captures the container's address and not the
        // context c, which is only a parameter. The container must therefore outlive the page.
        // Home is also the context object of the connection, so the connection ends with home and
        // the captured pointer is not used after that.
        ProviderContainer *container = &c.container;
        // The pointer is not kept because home owns the object. It has to be made here, before the
        // page is shown, or the first paint could be missed. Every home page that is built gets
        // its own warm-up.
        new WarmUpAfterFirstFrame(home, c.container);
        // Pages without a route (notifications, inbox, the shift) open over the home page.
        QObject::connect(
            home, &HomeScreen::pageRequested, home, [home, container](HomeScreen::Page page) {
                // The branches share one path: build the screen, let its back signal close it,
                // then lay it over home. A page value without a branch here is ignored, so a new
                // value of HomeScreen::Page needs its own branch.
                if (page == HomeScreen::Page::Notifications) {
                    auto *screen = new NotificationsScreen(*container);
                    // The screen is both sender and receiver, so the connection lives exactly as
                    // long as the screen. QWidget::close deletes a widget only if
                    // Qt::WA_DeleteOnClose is set, and this builder does not set it.
                    QObject::connect(
                        screen, &NotificationsScreen::backRequested, screen, &QWidget::close);
                    openPageOver(home, screen);
                } else if (page == HomeScreen::Page::Conversations) {
                    auto *screen = new ConversationsScreen(*container);
                    QObject::connect(
                        screen, &ConversationsScreen::backRequested, screen, &QWidget::close);
                    openPageOver(home, screen);
                } else if (page == HomeScreen::Page::MorningSummary) {
                    auto *screen = new MorningSummaryScreen(*container);
                    QObject::connect(
                        screen, &MorningSummaryScreen::backRequested, screen, &QWidget::close);
                    openPageOver(home, screen);
                } else if (page == HomeScreen::Page::Shift) {
                    auto *screen = new ShiftScreen(*container);
                    QObject::connect(screen, &ShiftScreen::backRequested, screen, &QWidget::close);
                    openPageOver(home, screen);
                }
            });
        return home;
    });
    // The organisation's stock, read-only
    registry.registerScreen(QStringLiteral("inventory"),
        [](const PageContext &c) { return new InventoryScreen(c.container); });
    // The organisation's payments
    registry.registerScreen(QStringLiteral("configurator"), [](const PageContext &c) {
        // The item to start from arrives in its own route argument, preselectedItemId, and not in
        // id as on the detail pages. A link that opens the configurator for an item must fill that
        // one.
        return new CatalogConfiguratorScreen(
            c.container, c.router, c.match.arguments.preselectedItemId, c.match.pageKey);
    });
    registry.registerScreen(QStringLiteral("payments"),
        [](const PageContext &c) { return new PaymentsScreen(c.container, c.router); });
    // Orders: the order form (a new order, optionally for a customer, or an order's header)
    registry.registerScreen(QStringLiteral("orders-create"), [](const PageContext &c) {
        // For a route with customerId "c7" the form gets nullopt and "c7", a new order for that
        // customer; order-edit with id "o3" gives it "o3" and nullopt. Both places take nullopt,
        // so keep the order of the arguments.
        return new OrderFormScreen(
            c.container, c.router, std::nullopt, c.match.arguments.customerId, c.match.pageKey);
    });
    registry.registerScreen(QStringLiteral("order-edit"), [](const PageContext &c) {
        return new OrderFormScreen(
            c.container, c.router, c.match.arguments.id, std::nullopt, c.match.pageKey);
    });
    // Orders: the list
    registry.registerScreen(QStringLiteral("orders"),
        [](const PageContext &c) { return new OrdersScreen(c.container, c.router); });
    // Orders: one order
    registry.registerScreen(QStringLiteral("order-detail"), [](const PageContext &c) {
        return new OrderDetailScreen(
            c.container, c.router, c.match.arguments.id.value_or(QString()));
    });
    // Orders: the QR scanner
    registry.registerScreen(QStringLiteral("qr-scanner"),
        [](const PageContext &c) { return new QrScannerScreen(c.container, c.router); });
    // Installations: the month calendar of the crews' events
    registry.registerScreen(QStringLiteral("scheduler"),
        [](const PageContext &c) { return new SchedulerScreen(c.container, c.router); });
    // Services: the list and one service's card
    registry.registerScreen(QStringLiteral("services"),
        [](const PageContext &c) { return new ServiceListScreen(c.container, c.router); });
    registry.registerScreen(QStringLiteral("services-detail"), [](const PageContext &c) {
        return new ServiceDetailScreen(
            c.container, c.router, c.match.arguments.id.value_or(QString()));
    });
    registry.registerScreen(QStringLiteral("settings"),
        [](const PageContext &c) { return new SettingsScreen(c.container); });
    // Production: the hub and the task form (a new task, optionally for an order, or a task)
    registry.registerScreen(QStringLiteral("tasks"),
        [](const PageContext &c) { return new TasksScreen(c.container, c.router); });
    registry.registerScreen(QStringLiteral("tasks-create"), [](const PageContext &c) {
        // Works like the order form, except that the second place is the order the new task
        // belongs to; task-edit passes the task's id and no order.
        return new TaskFormScreen(
            c.container, c.router, std::nullopt, c.match.arguments.orderId, c.match.pageKey);
    });
    registry.registerScreen(QStringLiteral("task-edit"), [](const PageContext &c) {
        return new TaskFormScreen(
            c.container, c.router, c.match.arguments.id, std::nullopt, c.match.pageKey);
    });
    registry.registerScreen(QStringLiteral("bundles"),
        [](const PageContext &c) { return new BundleListScreen(c.container, c.router); });
    registry.registerScreen(QStringLiteral("bundle-detail"), [](const PageContext &c) {
        return new BundleDetailScreen(
            c.container, c.router, c.match.arguments.id.value_or(QString()));
    });
    // The epitaph library, read-only
    registry.registerScreen(QStringLiteral("epitaph"),
        [](const PageContext &c) { return new EpitaphScreen(c.container); });
    // Engraving templates: the library, one template's card and the form
    registry.registerScreen(QStringLiteral("templates"),
        [](const PageContext &c) { return new EngravingTemplatesScreen(c.container, c.router); });
    registry.registerScreen(QStringLiteral("templates-create"), [](const PageContext &c) {
        return new TemplateFormScreen(c.container, c.router, std::nullopt, c.match.pageKey);
    });
    registry.registerScreen(QStringLiteral("template-detail"), [](const PageContext &c) {
        return new TemplateDetailScreen(
            c.container, c.router, c.match.arguments.id.value_or(QString()));
    });
    registry.registerScreen(QStringLiteral("template-edit"), [](const PageContext &c) {
        return new TemplateFormScreen(c.container, c.router, c.match.arguments.id, c.match.pageKey);
    });
}

void sectionChosen(ProviderContainer &container, const QString &route)
{
    // The whole route is compared, with case: "/catalog" resets the state, while "/catalog/17" or
    // "/orders" leaves it as it was. Going deeper into the catalogue by such a route therefore
    // keeps the user's place.
    if (route == QLatin1String("/catalog"))
        container.read(catalogNavProvider.notifier())->reset();
}

} // namespace lapidor
