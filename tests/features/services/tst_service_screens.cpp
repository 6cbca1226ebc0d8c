/*
 * Drives the service list and service detail screens of a running test application against a fake
 * backend and checks the visible texts, the filters, the navigation and the HTTP requests sent.
 * Before a test runs, a fresh fixture gets routes that answer from a shared list of catalogue
 * items; the test may replace that list or add routes, then starts the app at a location. Helpers
 * find the screens, dialogs and sheets in the widget tree and wait for asynchronous work. Delays
 * are stepped by hand on the fixture's clock, and tables of rows feed the tests that have a _data
 * partner.
 */
#include "core/network/backend_api_exception.h"
#include "core/network/network_exception.h"
#include "core/router/app_router_provider.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/chip.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/image_pager.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/pill.h"
#include "core/widgets/popup_menu.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/state_view.h"
#include "features/catalog/data/catalog_local_datasource.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "features/orders/data/add_to_order_providers.h"
#include "features/orders/domain/add_order_item_dto.h"
#include "features/services/data/service_providers.h"
#include "features/services/presentation/add_to_order_section.h"
#include "features/services/presentation/service_detail_screen.h"
#include "features/services/presentation/service_list_screen.h"
#include "features/services/presentation/service_quantity_dialog.h"
#include "support/app_screen_fixture.h"
#include "support/no_task_left.h"
#include "support/qtest_json.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>

#include <mutex>

// Lets a CatalogItem travel in a QVariant, which is how QTest::addColumn and QFETCH store a row's
// values. The macro specialises a Qt template, so it has to stay outside the namespaces below.
Q_DECLARE_METATYPE(lapidor::CatalogItem)

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_service_screens {

namespace {

// Builds a catalogue item the screens accept as a service. The code is derived from the id, so
// "s1" becomes "SV-S1", and expected texts in the tests depend on that rule.
CatalogItem serviceItem(const QString &id, const QString &name, const QString &category,
    double price, const QString &priceType = u"fixed"_s, const QString &unit = u"pcs"_s,
    bool active = true)
{
    CatalogItem item;
    item.id = id;
    item.code = u"SV-"_s + id.toUpper();
    item.name = name;
    item.group = u"services"_s;
    item.uom = unit;
    item.basePrice = price;
    item.active = active;
    // Category and price type travel as plain strings in the attributes, so a test can pass a
    // value the application does not know, such as "daily".
    item.attributes = Json { { "isService", true }, { "serviceCategory", category.toStdString() },
        { "priceType", priceType.toStdString() }, { "linkedProductGroups", Json::array() } };
    // A fixed time, so the item does not depend on the day the test runs.
    item.createdAt = DateTime::utc(2026, 1, 10, 9);
    item.updatedAt = item.createdAt;
    return item;
}

// Two active services and one inactive one. Tests rely on this order and these ids: the first is
// s1, and the last, s3, is the inactive one.
QList<CatalogItem> standardServices()
{
    return {
        serviceItem(u"s1"_s, u"Гравировка портрета"_s, u"engraving"_s, 1200),
        serviceItem(u"s2"_s, u"Доставка по городу"_s, u"delivery"_s, 60),
        serviceItem(u"s3"_s, u"Уход за могилой"_s, u"care"_s, 80, u"hourly"_s, u"hour"_s, false),
    };
}

// The catalogue's item list as the server answers it: the services group, filtered by the
// search prefix and the active flag as sent.
FakeReply itemsPage(const QList<CatalogItem> &items, const RecordedRequest &request)
{
    // A parameter missing from the request gives an empty optional, which below means no filtering
    // by it.
    const std::optional<QString> search = request.queryValue(u"search"_s);
    const std::optional<QString> active = request.queryValue(u"active"_s);
    Json list = Json::array();
    for (const CatalogItem &item : items) {
        // A prefix match that ignores case: "Дост" keeps "Доставка по городу" and drops the other
        // two standard services.
        if (search && !item.name.startsWith(*search, Qt::CaseInsensitive))
            continue;
        // Inactive items are dropped just when the request says active=true. Without the parameter
        // the comparison with the empty optional is false, and active and inactive items are both
        // returned.
        if (active == u"true"_s && !item.active)
            continue;
        list.push_back(item.toJson());
    }
    const auto total = list.size();
    return FakeReply::json(
        Json { { "items", list }, { "total", total }, { "page", 1 }, { "pages", 1 } });
}

// Joins the three visible lines of a card, so one expected string per row covers title, category
// with code, and price.
QString cardTexts(const ServiceCard *card)
{
    return card->titleText() + u" / "_s + card->categoryLine() + u" / "_s + card->priceLine();
}

} // namespace

// QtTest calls init before and cleanup after each test row, so no application state is carried
// from one row to the next by the fixture. Tests that are table driven read their columns with
// QFETCH under the names given in the _data slot.
class TestServiceScreens : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;

    // The services the server holds; the handler reads a copy made under the lock.
    std::shared_ptr<std::mutex> m_lock = std::make_shared<std::mutex>();
    // Held through a shared pointer because the route handlers keep their own reference to the
    // list, separate from the test object.
    std::shared_ptr<QList<CatalogItem>> m_items = std::make_shared<QList<CatalogItem>>();

    // Swaps the contents of the shared list, not the pointer. Handlers that are already installed
    // therefore answer the next request with the new items, and a test can call this after init
    // has set up the routes.
    void serve(QList<CatalogItem> items)
    {
        std::lock_guard guard(*m_lock);
        *m_items = std::move(items);
    }

    // The catalogue and the orders as the server holds them; routes a test adds later are
    // tried first.
    void serveRoutes()
    {
        // Local copies of the shared pointers are captured instead of this, so the handlers keep
        // the lock and the list alive by themselves.
        const auto lock = m_lock;
        const auto items = m_items;
        // The lock is held just while the list is copied. Filtering and conversion to JSON then
        // work on the copy, so a concurrent serve cannot change the items under a running loop.
        const auto snapshot = [lock, items] {
            std::lock_guard guard(*lock);
            return *items;
        };
        m_app.backend->on(u"GET"_s, u"/api/catalog/items"_s,
            [snapshot](const RecordedRequest &request) { return itemsPage(snapshot(), request); });
        // The group in the pattern captures one path segment without a slash, which is the id
        // compared below as captures.value(0).
        m_app.backend->on(u"GET"_s, QRegularExpression(u"/api/catalog/items/([^/]+)"_s),
            [snapshot](const RecordedRequest &request) {
                for (const CatalogItem &item : snapshot()) {
                    if (item.id == request.captures.value(0))
                        return FakeReply::json(item.toJson());
                }
                // An id the server does not hold gets 404, which is a different case from an item
                // that exists but is not a service.
                return FakeReply::json(Json { { "message", "not found" } }, 404);
            });
        // An empty page of orders: there is no existing order to add a line to, so the tests go on
        // with a new one.
        m_app.backend->on(u"GET"_s, u"/api/orders"_s,
            FakeReply::json(Json { { "orders", Json::array() }, { "page", 1 }, { "pageSize", 20 },
                { "total", 0 }, { "pages", 1 } }));
    }

    // Kept out of init because a test first has to set its items, its extra routes and the log
    // messages it expects; loading begins once the app is started.
    void start(const QString &location, AppScreenFixture::Options options = {})
    {
        m_app.start(location, options);
    }

    // Looks the screen up again on each call and gives null when the view holds none. Prefer this
    // to a stored pointer after navigation, since the old screen may have been destroyed.
    ServiceListScreen *list() const { return m_app.view->findChild<ServiceListScreen *>(); }
    ServiceDetailScreen *detail() const { return m_app.view->findChild<ServiceDetailScreen *>(); }

    // The list once it shows its cards or its empty view.
    ServiceListScreen *loadedList() const
    {
        // Waits for a settled list. While the state view is not hidden the answer is still false,
        // whatever else is there; after that, either cards or a text for the empty list must
        // exist. The result is null when the wait runs out, so a list stuck in its error state
        // also fails the caller's check.
        ServiceListScreen *screen = nullptr;
        const bool shown = waitUntil([&] {
            screen = list();
            return screen && screen->stateView()->isHidden() == false
                ? false
                : screen && (!screen->cards().isEmpty() || !screen->emptyText().isEmpty());
        });
        return shown ? screen : nullptr;
    }

    // The titles in the order the cards stand. It uses list() without a null check, so the list
    // screen has to exist when this is called.
    QStringList shownNames() const
    {
        QStringList names;
        for (const ServiceCard *card : list()->cards())
            names << card->titleText();
        return names;
    }

    // Reads the filters from the provider and not from the chips, so a test can compare the stored
    // state with what the widgets show.
    ServiceFilters filters() const { return m_app.container->read(serviceFiltersProvider); }

    // Ready means that the body has been built and the menu button is shown. The failure test
    // expects that button to be hidden on an error, so a failed load does not pass for a loaded
    // one. Gives null when the wait runs out.
    ServiceDetailScreen *loadedDetail() const
    {
        ServiceDetailScreen *screen = nullptr;
        const bool shown = waitUntil([&] {
            screen = detail();
            return screen && screen->body() != nullptr && screen->menuButton()->isVisibleTo(screen);
        });
        return shown ? screen : nullptr;
    }

    // Dialogs, sheets and menus are searched from the top-level window, because that search
    // reaches them wherever they hang in it, also outside the screen's own widget.
    QWidget *window() const { return m_app.view->window(); }

    ServiceQuantityDialog *quantityDialog() const
    {
        return window()->findChild<ServiceQuantityDialog *>();
    }
    // Goes by isOpen and not by mere presence, so a sheet object that exists in the window without
    // being open is passed over.
    BottomSheet *openSheet() const
    {
        for (BottomSheet *sheet : window()->findChildren<BottomSheet *>())
            if (sheet->isOpen())
                return sheet;
        return nullptr;
    }

    // Types the quantity, accepts it, and starts a new order with the line.
    QList<AddOrderItemDto> finishAddWithNewOrder(const QString &quantity)
    {
        // Failures go through failTest because QVERIFY returns without a value and cannot be used
        // in a function that returns a list.
        if (!waitUntil([this] { return quantityDialog() != nullptr; }))
            failTest(u"no quantity dialog"_s);
        // The field is fetched once the dialog is known to exist; asking for it earlier would go
        // through a null pointer.
        QLineEdit *field = quantityDialog()->field()->edit();
        retypeText(field, quantity);
        QTest::keyClick(field, Qt::Key_Return);
        if (!waitUntil([this] {
                return openSheet() && openSheet()->findChild<QPushButton *>(u"add-to-order-new"_s);
            }))
            failTest(u"no add-to-order sheet"_s);
        // The wait above has already found this button in an open sheet, so both lookups can be
        // used directly here.
        openSheet()->findChild<QPushButton *>(u"add-to-order-new"_s)->click();
        // The flow navigates with the application's router provider.
        const std::shared_ptr<AppRouter> router = m_app.container->read(appRouterProvider);
        // The lines are read after the route has changed to the order form, which marks the end of
        // the flow. Reading them straight after the click could come too early.
        if (!waitUntil([&] { return router->location() == u"/orders/create"_s; }))
            failTest(u"no order form: "_s + router->location());
        return m_app.container->read(pendingOrderLinesProvider.notifier())->take();
    }

private Q_SLOTS:
    // The fixture goes first because serveRoutes needs its backend. The standard services are the
    // default, and a test that needs others calls serve again before it starts the app.
    void init()
    {
        m_app.init();
        serve(standardServices());
        serveRoutes();
    }

    // QtTest runs this after a failed test too. Not each test starts an app, addFailureTexts for
    // one, so the container is checked before stopping.
    void cleanup()
    {
        if (m_app.container)
            m_app.stop();
    }

    // ---- List ----

    void cardShowsCategoryCodeAndPrice_data()
    {
        // One item per row with the card's joined texts and its icon name. The rows mostly vary
        // how price type and unit become the suffix of the price.
        QTest::addColumn<CatalogItem>("item");
        QTest::addColumn<QString>("texts");
        QTest::addColumn<QString>("icon");
        // Hourly with the unit "hour" gives the suffix "/ч", so 80 reads "80,00 BYN/ч". Name and
        // category happen to be the same word here.
        QTest::newRow("care hourly")
            << serviceItem(u"c1"_s, u"Уход"_s, u"care"_s, 80, u"hourly"_s, u"hour"_s)
            << u"Уход / Уход  |  SV-C1 / 80,00 BYN/ч"_s << u"spa"_s;
        // The stored unit code is translated for display: "sqm" becomes "м²", and 35.5 is filled
        // up to two decimals.
        QTest::newRow("per unit") << serviceItem(
            u"p1"_s, u"Плитка"_s, u"landscaping"_s, 35.5, u"perUnit"_s, u"sqm"_s)
                                  << u"Плитка / Благоустройство  |  SV-P1 / 35,50 BYN/м²"_s
                                  << u"park"_s;
        QTest::newRow("per unit, running metres")
            << serviceItem(u"b6"_s, u"Бордюр"_s, u"landscaping"_s, 32, u"perUnit"_s, u"mtr"_s)
            << u"Бордюр / Благоустройство  |  SV-B6 / 32,00 BYN/пог. м"_s << u"park"_s;
        // A price per unit with an empty unit still needs something after the slash, and "ед."
        // stands in for it.
        QTest::newRow("per unit without a unit")
            << serviceItem(u"p2"_s, u"Пакет"_s, u"delivery"_s, 5, u"perUnit"_s, QString())
            << u"Пакет / Доставка  |  SV-P2 / 5,00 BYN/ед."_s << u"local_shipping"_s;
        // 0.125 is exact in binary, so this is a true tie: rounding half to even would give 0,12,
        // while the card must show 0,13. The fixed price type also shows no unit, although the
        // item has "pcs".
        QTest::newRow("half a cent rounds away from zero")
            << serviceItem(u"h1"_s, u"Мелочь"_s, u"delivery"_s, 0.125)
            << u"Мелочь / Доставка  |  SV-H1 / 0,13 BYN"_s << u"local_shipping"_s;
        // The raw category takes the place of a label, the icon falls back to a general one, and
        // the unknown price type is shown without a suffix, like a fixed price.
        QTest::newRow("unknown category and price type shown raw")
            << serviceItem(u"u1"_s, u"Мох"_s, u"cleaning-a"_s, 10, u"daily"_s)
            << u"Мох / cleaning-a  |  SV-U1 / 10,00 BYN"_s << u"miscellaneous_services"_s;
    }
    void cardShowsCategoryCodeAndPrice()
    {
        QFETCH(CatalogItem, item);
        QFETCH(QString, texts);
        QFETCH(QString, icon);
        serve({ item });
        // Expected messages have to be registered before the app starts and logs them. QtTest also
        // fails the test if one of them never arrives, so this is done for the one row with
        // unknown values.
        if (item.id == u"u1"_s) {
            QTest::ignoreMessage(QtWarningMsg,
                "service-list: ServiceCategory schema drift, unknown value \"cleaning-a\" "
                "(service=u1), "
                "falling back to default rendering");
            QTest::ignoreMessage(QtWarningMsg,
                "service-list: PriceType schema drift, unknown value \"daily\" (service=u1), "
                "falling back to default rendering");
        }
        start(u"/services"_s);
        QVERIFY(loadedList());
        // The size is checked before first() is called, which must not be used on an empty list.
        QCOMPARE(list()->cards().size(), 1);
        const ServiceCard *card = list()->cards().first();
        QCOMPARE(cardTexts(card), texts);
        QCOMPARE(card->iconName(), icon);
        QVERIFY(card->addButton()->isEnabled());
        QCOMPARE(card->addButton()->toolTip(), u"Добавить в заказ"_s);
    }

    // An unknown value is logged once per organisation, however often the list is rebuilt.
    void unknownValueLoggedOnce()
    {
        // Uses another unknown value than the u1 row above, so a message already logged for that
        // one has no bearing on this test.
        serve({ serviceItem(u"u2"_s, u"Мох"_s, u"cleaning-b"_s, 10) });
        QTest::ignoreMessage(QtWarningMsg,
            "service-list: ServiceCategory schema drift, unknown value \"cleaning-b\" "
            "(service=u2), "
            "falling back to default rendering");
        start(u"/services"_s);
        QVERIFY(loadedList());
        // Set after the first load, whose single warning is expected. From here on a further
        // message about schema drift fails the test.
        QTest::failOnWarning(QRegularExpression(u"schema drift"_s));
        // Another filter: a new answer, the list made again.
        requireChild<Chip>(list(), u"service-chip-inactive"_s)->click();
        // The request without the active parameter proves that the chip really caused a new query.
        // Without this wait loadedList could be satisfied at once by the cards of the first
        // answer.
        QVERIFY(waitUntil([&] {
            return !m_app.requests(u"GET"_s, u"/api/catalog/items"_s)
                        .last()
                        .queryValue(u"active"_s);
        }));
        QVERIFY(loadedList());
        QCOMPARE(list()->cards().size(), 1);
    }

    // The category chips narrow the list; the chosen chip again shows every category; the
    // inactive chip asks the server for inactive services too.
    void chips()
    {
        // The start state is active services of every category. The steps build on each other:
        // choose a category, drop it, let inactive services in, and shut them out again.
        start(u"/services"_s);
        QVERIFY(loadedList());
        // The inactive s3 is missing because the first request asks for active=true and the fake
        // server filters by it.
        QCOMPARE(shownNames(), QStringList({ u"Гравировка портрета"_s, u"Доставка по городу"_s }));
        QVERIFY(requireChild<Chip>(list(), u"service-chip-all"_s)->isChecked());

        // The pointer is used again after the list has changed, so the test also relies on the
        // chips staying in place while the cards are replaced.
        auto *delivery = requireChild<Chip>(list(), u"service-chip-delivery"_s);
        delivery->click();
        // The filter changes within the click itself and can be compared at once; the cards follow
        // later and need a wait.
        QCOMPARE(filters().category, std::optional<QString>(u"delivery"_s));
        QVERIFY(waitUntil([&] { return shownNames() == QStringList { u"Доставка по городу"_s }; }));
        QVERIFY(delivery->isChecked());
        QVERIFY(!requireChild<Chip>(list(), u"service-chip-all"_s)->isChecked());

        delivery->click();
        QVERIFY(!filters().category.has_value());
        QVERIFY(waitUntil([&] { return shownNames().size() == 2; }));
        QVERIFY(!delivery->isChecked());
        QVERIFY(requireChild<Chip>(list(), u"service-chip-all"_s)->isChecked());

        auto *inactive = requireChild<Chip>(list(), u"service-chip-inactive"_s);
        // This clears the active filter and does not set it to false: the aim is active and
        // inactive services together, three in all, and not the inactive ones alone.
        inactive->click();
        QVERIFY(!filters().active.has_value());
        QVERIFY(waitUntil([&] { return shownNames().size() == 3; }));
        QVERIFY(!m_app.requests(u"GET"_s, u"/api/catalog/items"_s).last().queryValue(u"active"_s));
        // The inactive service cannot be put on an order.
        ServiceCard *care = list()->cards().last();
        // The title is checked to make sure that the last card is s3. If the order changed, the
        // checks on the button would otherwise look at an active service.
        QCOMPARE(care->titleText(), u"Уход за могилой"_s);
        QVERIFY(!care->addButton()->isEnabled());
        QCOMPARE(care->addButton()->toolTip(), u"Услуга неактивна — добавить в заказ нельзя"_s);

        // A second press brings back active=true, and the list goes from three cards to two.
        inactive->click();
        QCOMPARE(filters().active, std::optional<bool>(true));
        QVERIFY(waitUntil([&] { return shownNames().size() == 2; }));
    }

    // A card opens the service's card, whose menu leads to the form.
    void cardOpensTheServiceAndItsForm()
    {
        // The test checks just the location of the form, so the edit route is given as a bare page
        // and the real form is not needed.
        start(u"/services"_s, { .routes = AppScreenFixture::barePages({ u"services-edit"_s }) });
        QVERIFY(loadedList());
        ServiceCard *card = list()->cards().first();
        // Opened from the keyboard: the card needs the focus first and then reacts to Return.
        card->setFocus();
        QTest::keyClick(card, Qt::Key_Return);
        QCOMPARE(m_app.router->location(), u"/services/s1"_s);
        ServiceDetailScreen *screen = loadedDetail();
        QVERIFY(screen);
        QCOMPARE(screen->serviceId(), u"s1"_s);
        screen->menuButton()->click();
        // The menu entry is looked up in the window and pressed with a real mouse click, so this
        // path also covers the entry's own handling of the mouse.
        auto *edit = requireChild<QWidget>(window(), u"service-detail-actions-edit"_s);
        QTest::mouseClick(edit, Qt::LeftButton);
        QVERIFY(waitUntil([this] { return m_app.router->location() == u"/services/s1/edit"_s; }));
        // There is a page to go back to, so the form was put on top of the service and did not
        // replace the whole history.
        QVERIFY(m_app.router->canPop());
    }

    // The search waits for 400 ms of quiet on the clock and searches the trimmed text.
    void searchAfterQuiet()
    {
        // Time moves just when the test advances the clock, so both sides of the 400 ms limit can
        // be checked exactly, without real waiting.
        start(u"/services"_s);
        QVERIFY(loadedList());
        QLineEdit *field = list()->searchField();
        field->setFocus();
        typeText(field, u"  Дост "_s);
        // One millisecond short of the limit nothing may have happened; the next step reaches
        // exactly 400 ms and sets the filter.
        m_app.clock->advance(399ms);
        QVERIFY(!filters().search.has_value());
        m_app.clock->advance(1ms);
        QCOMPARE(filters().search, std::optional<QString>(u"Дост"_s));
        QVERIFY(waitUntil([&] { return shownNames() == QStringList { u"Доставка по городу"_s }; }));
        // The blanks around the typed text must be gone in the request as well, since the server
        // compares prefixes and "  Дост" would match no name.
        QCOMPARE(m_app.requests(u"GET"_s, u"/api/catalog/items"_s).last().queryValue(u"search"_s),
            std::optional<QString>(u"Дост"_s));

        // Typed and cleared within the wait: no search at all.
        requireChild<QAction>(list(), u"service-search-clear"_s)->trigger();
        // Clearing takes effect at once; no advance of the clock is needed.
        QVERIFY(!filters().search.has_value());
        typeText(field, u"Гра"_s);
        m_app.clock->advance(200ms);
        requireChild<QAction>(list(), u"service-search-clear"_s)->trigger();
        // Far beyond the 400 ms counted from the typing, so a search still pending from "Гра"
        // would have fired by now.
        m_app.clock->advance(1s);
        QVERIFY(!filters().search.has_value());
        QVERIFY(waitUntil([&] { return shownNames().size() == 2; }));
        // The filter could have been set and cleared again unnoticed, so the recorded requests are
        // gone through too. A request without a search parameter counts as different from "Гра".
        for (const RecordedRequest &request : m_app.requests(u"GET"_s, u"/api/catalog/items"_s))
            QVERIFY(request.queryValue(u"search"_s) != u"Гра"_s);
    }

    // Leaving the list and coming back keeps category and search.
    void filtersOutliveTheScreen()
    {
        // The filters have to be kept outside the screen, because the screen is destroyed and
        // built anew here.
        start(u"/services"_s, { .routes = AppScreenFixture::barePages({ u"services-create"_s }) });
        QVERIFY(loadedList());
        requireChild<Chip>(list(), u"service-chip-engraving"_s)->click();
        typeText(list()->searchField(), u"Грав"_s);
        // Lets the search take effect before leaving; text typed less than 400 ms ago would not be
        // in the filters yet.
        m_app.clock->advance(400ms);
        m_app.router->go(u"/services/create"_s);
        // Waits until the old screen is really gone. Otherwise list() could still find it, and the
        // checks below would pass without a new screen.
        QVERIFY(waitUntil([this] { return list() == nullptr; }));
        m_app.router->go(u"/services"_s);
        QVERIFY(loadedList());
        QCOMPARE(list()->searchField()->text(), u"Грав"_s);
        QVERIFY(requireChild<Chip>(list(), u"service-chip-engraving"_s)->isChecked());
        QCOMPARE(shownNames(), QStringList { u"Гравировка портрета"_s });
    }

    // In the buttons column the order matters twice: it must match the order in which the test
    // collects the visible buttons, and the last one named is the one the test presses.
    void emptyStates_data()
    {
        QTest::addColumn<bool>("showInactive");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("active only")
            << false << QString() << u"Нет активных услуг"_s
            << QStringList { u"service-empty-add"_s, u"service-empty-inactive"_s };
        // With inactive services already included, the offer to show them makes no sense, so just
        // the button for adding is left.
        QTest::newRow("with inactive")
            << true << QString() << u"Нет услуг"_s << QStringList { u"service-empty-add"_s };
        QTest::newRow("a category") << false << u"restoration"_s << u"Услуги не найдены"_s
                                    << QStringList { u"service-empty-reset"_s };
    }
    void emptyStates()
    {
        QFETCH(bool, showInactive);
        QFETCH(QString, category);
        QFETCH(QString, text);
        QFETCH(QStringList, buttons);
        // The category row keeps the standard services, none of which is in "restoration", so the
        // list is empty because of the filter and not for lack of data.
        serve(category.isEmpty() ? QList<CatalogItem> {} : standardServices());
        start(u"/services"_s);
        // The filters are set straight on the provider, which is possible only after start, when
        // the container exists.
        if (showInactive)
            m_app.container->read(serviceFiltersProvider.notifier())->setActive(std::nullopt);
        if (!category.isEmpty())
            m_app.container->read(serviceFiltersProvider.notifier())->setCategory(category);
        // Waits for the exact text and not just for an empty list: the app starts with the default
        // filters, so another text can be on screen first.
        QVERIFY(waitUntil([&] { return list() && list()->emptyText() == text; }));
        QStringList shown;
        // The three buttons must exist in each case and differ just in being shown, which is why
        // visibility is tested and not presence.
        for (const char *name :
            { "service-empty-reset", "service-empty-add", "service-empty-inactive" }) {
            auto *button = requireChild<QPushButton>(list(), QString::fromLatin1(name));
            if (button->isVisibleTo(list()))
                shown << button->objectName();
        }
        QCOMPARE(shown, buttons);
        // Each button leads on: back to every active service, or inactive ones too.
        requireChild<QPushButton>(list(), buttons.last())->click();
        // Default filters mean active services of any category, so the two active standard
        // services come back.
        if (buttons.last() == u"service-empty-reset"_s) {
            QCOMPARE(filters(), ServiceFilters {});
            QVERIFY(waitUntil([&] { return shownNames().size() == 2; }));
        } else if (buttons.last() == u"service-empty-inactive"_s) {
            QVERIFY(!filters().active.has_value());
        } else {
            QCOMPARE(m_app.router->location(), u"/services/create"_s);
        }
    }

    // 401 and 403 have texts of their own, while 400 stands for the failures that get the general
    // one.
    void listFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("401") << 401 << u"Сессия истекла — войдите заново"_s;
        QTest::newRow("403") << 403 << u"Нет доступа к каталогу услуг"_s;
        QTest::newRow("400") << 400 << u"Не удалось загрузить услуги, попробуйте позже"_s;
    }
    void listFailure()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        // One failing reply, placed before the general route. After it is used up the general
        // route answers again, which is what lets the retry below succeed.
        m_app.backend->onSequence(u"GET"_s, u"/api/catalog/items"_s,
            { FakeReply::json(Json { { "message", "no" } }, status) });
        start(u"/services"_s);
        // loadedList cannot be used here, since it waits for the state view to be hidden, and an
        // error is shown in that very view.
        QVERIFY(waitUntil(
            [&] { return list() && list()->stateView()->state() == StateView::State::Error; }));
        QCOMPARE(list()->stateView()->title(), text);
        list()->stateView()->retryButton()->click();
        QVERIFY(loadedList());
        QCOMPARE(shownNames().size(), 2);
    }

    void failedReloadKeepsTheCards_data()
    {
        QTest::addColumn<bool>("offline"); // the server cannot be reached, or answers 500
        QTest::newRow("server error") << false;
        QTest::newRow("server unreachable") << true;
    }

    // A reload keeps the cards on screen while it runs, with no progress page; one the server
    // fails is answered from this device's copy: the cards stay, nothing above them.
    void failedReloadKeepsTheCards()
    {
        QFETCH(bool, offline);
        start(u"/services"_s);
        ServiceListScreen *screen = loadedList();
        QVERIFY(screen);
        const QStringList names = shownNames();
        QCOMPARE(names.size(), 2);
        auto *failed = requireChild<ReloadFailureBanner>(screen, u"service-list-reload-failed"_s);

        // The gate holds back the server's answer, so the screen can be examined while the reload
        // is still running.
        auto gate = std::make_shared<FakeGate>();
        if (offline)
            m_app.backend->stopListening();
        else
            m_app.backend->onSequence(u"GET"_s, u"/api/catalog/items"_s,
                { FakeReply::json(Json { { "message", "сбой" } }, 500).heldBy(gate) });
        // Counted before the refresh, so that the new request can be told apart from those of the
        // first load.
        const qsizetype reads = m_app.requests(u"GET"_s, u"/api/catalog/items"_s).size();
        requireChild<QToolButton>(screen, u"service-list-refresh"_s)->click();
        if (!offline) {
            // One waiting reply shows that the request has reached the server. The checks that
            // follow would mean nothing if the reload had not begun.
            QTRY_COMPARE(gate->waiting(), 1);
            QCOMPARE(shownNames(), names);
            QVERIFY(screen->cards().first()->isVisible());
            QVERIFY(!screen->stateView()->isVisible());
            gate->open();
        }
        // Left out when offline: a server that no longer listens records no request, and the wait
        // would run out.
        if (!offline)
            QTRY_VERIFY(m_app.requests(u"GET"_s, u"/api/catalog/items"_s).size() > reads);
        // The end of the reload is read from the provider, because the screen looks the same
        // before and after it and gives nothing to wait for.
        QTRY_VERIFY(!m_app.container->read(catalogServicesProvider).isLoading());
        QCOMPARE(shownNames(), names);
        QVERIFY(!screen->stateView()->isVisible());
        QVERIFY(!failed->isVisible());
    }

    // ---- Card ----

    void cardSections_data()
    {
        // Each row names the price text, the chips and the information cards in the order they are
        // shown.
        QTest::addColumn<CatalogItem>("item");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<QStringList>("infoCards");
        CatalogItem hourly
            = serviceItem(u"d1"_s, u"Установка"_s, u"installation"_s, 150, u"hourly"_s, u"hour"_s);
        (*hourly.attributes)["duration"] = 2;
        (*hourly.attributes)["linkedProductGroups"] = Json::array({ "monuments" });
        // Groups, tags and a description are given to this row alone; the test uses its id, d1, to
        // decide whether those sections must exist.
        hourly.tags = { u"монтаж"_s };
        hourly.description = u"Монтаж стелы"_s;
        // A duration of 2 adds a third chip, "2,0 ч", and a third information card; the rows
        // without a duration have two of each.
        QTest::newRow("hourly with duration, groups, tags")
            << hourly << u"150,00 BYN/ч"_s
            << QStringList { u"Установка"_s, u"Почасовая"_s, u"2,0 ч"_s }
            << QStringList { u"Категория"_s, u"Тип цены"_s, u"Длительность"_s };
        QTest::newRow("fixed") << serviceItem(u"d2"_s, u"Гравировка"_s, u"engraving"_s, 1200)
                               << u"1\u00A0200,00 BYN"_s
                               << QStringList { u"Гравировка"_s, u"Фиксированная"_s }
                               << QStringList { u"Категория"_s, u"Тип цены"_s };
        QTest::newRow("per unit, landscaping")
            << serviceItem(u"d3"_s, u"Плитка"_s, u"landscaping"_s, 35.5, u"perUnit"_s, u"sqm"_s)
            << u"35,50 BYN/м²"_s << QStringList { u"Благоустройство"_s, u"За единицу"_s }
            << QStringList { u"Категория"_s, u"Тип цены"_s };
        QTest::newRow("unknown category shown raw")
            << serviceItem(u"d4"_s, u"Мох"_s, u"moss"_s, 5) << u"5,00 BYN"_s
            << QStringList { u"moss"_s, u"Фиксированная"_s }
            << QStringList { u"Категория"_s, u"Тип цены"_s };
    }
    void cardSections()
    {
        QFETCH(CatalogItem, item);
        QFETCH(QString, price);
        QFETCH(QStringList, chips);
        QFETCH(QStringList, infoCards);
        serve({ item });
        start(u"/services/"_s + item.id);
        ServiceDetailScreen *screen = loadedDetail();
        QVERIFY(screen);
        QCOMPARE(requireChild<QLabel>(screen->body(), u"service-detail-price"_s)->text(), price);
        QStringList shownChips;
        // Pills are collected from the chip row alone, so a pill elsewhere in the body would not
        // disturb the comparison.
        for (const Pill *pill : requireChild<QWidget>(screen->body(), u"service-detail-chips"_s)
                                    ->findChildren<Pill *>())
            shownChips << pill->text();
        QCOMPARE(shownChips, chips);
        QStringList cards;
        // The part of the object name after "service-info-" is the card's title and is what gets
        // compared. The pattern skips names where that part begins with a Latin "v", so they are
        // not counted as cards.
        for (const QWidget *card :
            screen->body()->findChildren<QWidget *>(QRegularExpression(u"^service-info-[^v]"_s)))
            cards << card->objectName().mid(QStringLiteral("service-info-").size());
        QCOMPARE(cards, infoCards);
        // Compares presence, not visibility: a section without content must not be created at all.
        // For d1 the three must exist, for the other rows none of them.
        const bool full = item.id == u"d1"_s;
        for (const char *section :
            { "service-detail-groups", "service-detail-description", "service-detail-tags" })
            QCOMPARE(screen->body()->findChild<QWidget *>(QString::fromLatin1(section)) != nullptr,
                full);
        QVERIFY(labelTexts(screen->body()).contains(u"Активна"_s));
        QVERIFY(labelTexts(screen->body()).contains(u"Код: SV-"_s + item.id.toUpper()));
    }

    void gallery_data()
    {
        QTest::addColumn<int>("images");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
    }
    void gallery()
    {
        QFETCH(int, images);
        CatalogItem item = serviceItem(u"g1"_s, u"Гравировка"_s, u"engraving"_s, 10);
        // The addresses use the fake backend's own origin, so loading the pictures stays within
        // the test.
        for (int i = 0; i < images; ++i)
            item.images << m_app.backend->origin() + u"/img/%1.png"_s.arg(i);
        serve({ item });
        start(u"/services/g1"_s);
        ServiceDetailScreen *screen = loadedDetail();
        QVERIFY(screen);
        // The placeholder and the pager exclude each other: no images gives the placeholder and a
        // null pager, one or more give the pager alone.
        QCOMPARE(
            screen->body()->findChild<QWidget *>(u"service-no-images"_s) != nullptr, images == 0);
        ImagePager *gallery = screen->gallery();
        QCOMPARE(gallery != nullptr, images > 0);
        if (!gallery)
            return;
        QCOMPARE(gallery->count(), images);
        // Marks make sense from two pictures on; with a single one the counter text is still
        // "1/1".
        QCOMPARE(gallery->showsMarks(), images > 1);
        QCOMPARE(gallery->counterText(), u"1/%1"_s.arg(images));
        gallery->setFocus();
        QTest::keyClick(gallery, Qt::Key_Right);
        // With three pictures the key moves from index 0 to 1. With one picture there is nowhere
        // to go and the index stays 0.
        QCOMPARE(gallery->currentIndex(), images > 1 ? 1 : 0);
        if (images > 1) {
            // The literal fits because the one row with several pictures has three; a row with
            // another number would need this text derived from it.
            QCOMPARE(gallery->counterText(), u"2/3"_s);
            // The wide dot moves on to the second picture.
            QVERIFY(waitUntil([gallery] { return gallery->dotPosition() == 1.0; }));
        }
    }

    // A status of 0 means that the server answers normally and the item itself is the reason for
    // the failure.
    void cardLoadFailure_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("403") << u"s1"_s << 403 << u"Нет доступа к этой услуге"_s;
        QTest::newRow("502") << u"s1"_s << 502 << u"Сервис временно недоступен, попробуйте позже"_s;
        QTest::newRow("not a service") << u"p1"_s << 0 << u"Не удалось загрузить услугу"_s;
    }
    void cardLoadFailure()
    {
        QFETCH(QString, id);
        QFETCH(int, status);
        QFETCH(QString, text);
        // The item still carries isService in its attributes and differs from a service by its
        // group alone, so the row shows that the group is enough for it to be refused.
        CatalogItem product = serviceItem(u"p1"_s, u"Стела"_s, u"installation"_s, 500);
        product.group = u"monuments"_s;
        serve({ standardServices().first(), product });
        if (status) {
            m_app.backend->onSequence(u"GET"_s, u"/api/catalog/items/s1"_s,
                { FakeReply::json(Json { { "message", "no" } }, status) });
        } else {
            // The refusal is logged with the item's id. The pattern has to be registered before
            // the app starts, and the parenthesis is escaped because it is meant literally.
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(u"item is not a service \\(item=p1"_s));
        }
        start(u"/services/"_s + id);
        QVERIFY(waitUntil([this] {
            return detail() && detail()->stateView()->state() == StateView::State::Error;
        }));
        QCOMPARE(detail()->stateView()->title(), text);
        // Without a loaded service there is nothing to edit or delete, so the menu must not be
        // offered.
        QVERIFY(!detail()->menuButton()->isVisibleTo(detail()));
        // A retry helps after a failed answer, because that reply was a single one. The product
        // would be refused again, so its row stops here.
        if (status) {
            detail()->stateView()->retryButton()->click();
            QVERIFY(loadedDetail());
        }
    }

    // Deleting: the item is deleted once, the list cache emptied, the card left with a notice;
    // a failure leaves the card open with its text.
    void deleting_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notice");
        QTest::newRow("deleted") << 200 << u"Услуга удалена"_s;
        QTest::newRow("refused") << 403 << u"Нет доступа к этой услуге"_s;
        QTest::newRow("failed") << 500 << u"Не удалось удалить услугу"_s;
    }
    void deleting()
    {
        QFETCH(int, status);
        QFETCH(QString, notice);
        // Success is answered with an empty object, a failure with a message; the notice expected
        // in each row is the app's own text and not the server's "no".
        m_app.backend->on(u"DELETE"_s, u"/api/catalog/items/s1"_s,
            FakeReply::json(status == 200 ? Json::object() : Json { { "message", "no" } }, status));
        // Starts on the list and pushes the service on top, so that a successful deletion has a
        // screen to return to.
        start(u"/services"_s);
        QVERIFY(loadedList());
        // The number of list requests before the deletion, compared at the end to show that the
        // list was fetched again.
        const int listed = m_app.requests(u"GET"_s, u"/api/catalog/items"_s).size();
        m_app.router->push(u"/services/s1"_s);
        ServiceDetailScreen *screen = loadedDetail();
        QVERIFY(screen);
        screen->menuButton()->click();
        auto *menu = window()->findChild<PopupMenu *>(u"service-detail-actions"_s);
        QVERIFY(menu);
        QCOMPARE(menu->texts(), QStringList({ u"Редактировать"_s, u"Удалить"_s }));
        // Checks that the entry exists. The choice itself is then made by emitting the menu's
        // signal and not with the mouse.
        requireChild<QWidget>(menu, u"service-detail-actions-delete"_s);
        QMetaObject::invokeMethod(menu, [menu] { Q_EMIT menu->chosen(u"delete"_s); });
        QVERIFY(waitUntil(
            [this] { return window()->findChild<InWindowDialog *>(u"service-delete-dialog"_s); }));
        auto *dialog = window()->findChild<InWindowDialog *>(u"service-delete-dialog"_s);
        QCOMPARE(dialog->title(), u"Удалить услугу?"_s);
        auto *confirm = requireChild<QPushButton>(dialog, u"service-delete-confirm"_s);
        // The second press comes before the answer to the first, and the count below must still be
        // one DELETE.
        confirm->click();
        confirm->click();
        QVERIFY(waitUntil([&] { return latestSnackText(window()) == notice; }));
        QCOMPARE(m_app.requests(u"DELETE"_s, u"/api/catalog/items/s1"_s).size(), 1);
        // The screen must be gone after a success and still there after a failure.
        QCOMPARE(detail() == nullptr, status == 200);
        if (status == 200) {
            // Back on the list, which asked the catalogue again instead of its cache.
            QVERIFY(waitUntil(
                [&] { return m_app.requests(u"GET"_s, u"/api/catalog/items"_s).size() > listed; }));
        }
    }

    // A deletion that takes longer than 15 s reads the time-out and leaves the card open.
    void deleteTimeOut()
    {
        // The reply is held back by the gate, so the deletion stays unanswered while the test
        // moves the clock past the limit.
        auto gate = std::make_shared<FakeGate>();
        m_app.backend->on(
            u"DELETE"_s, u"/api/catalog/items/s1"_s, FakeReply::json(Json::object()).heldBy(gate));
        start(u"/services/s1"_s);
        ServiceDetailScreen *screen = loadedDetail();
        QVERIFY(screen);
        screen->showDeleteDialog();
        QVERIFY(waitUntil(
            [this] { return window()->findChild<InWindowDialog *>(u"service-delete-dialog"_s); }));
        requireChild<QPushButton>(window(), u"service-delete-confirm"_s)->click();
        // The clock may move just after the request has arrived. Advancing it earlier could pass
        // before the time-out has begun to count.
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        // 14999 ms is still within the limit and the dialog stays; one more millisecond makes
        // 15000 and brings the time-out notice.
        m_app.clock->advance(14999ms);
        QVERIFY(window()->findChild<InWindowDialog *>(u"service-delete-dialog"_s));
        m_app.clock->advance(1ms);
        QVERIFY(waitUntil([&] {
            return latestSnackText(window())
                == u"Не удалось удалить услугу: превышено время ожидания (15 с). Проверьте соединение."_s;
        }));
        // Compares the pointer, so it must be the very same screen and not one built again.
        QCOMPARE(detail(), screen);
        // The deletion goes on after the time-out and ends when the server answers.
        gate->open();
        // The gate has to be opened first, as the waiting deletion would otherwise be listed as a
        // task that is left.
        QCOMPARE(tasksLeftAfterWaiting(5000ms), QStringList());
    }

    // Offline, a service whose item is cached is deleted through the queue.
    void offlineDeleteOfACachedItem()
    {
        const CatalogItem cached = standardServices().first();
        // The item is written to the local cache in the prepare step, because the app is offline
        // and cannot fetch it from the server.
        start(u"/services"_s,
            { .online = false, .prepare = [cached](ProviderContainer &container) {
                 const auto local = container.read(catalogLocalDatasourceProvider);
                 runTask(local->cacheItem(local->wipeGuard(), cached.id, cached.toJson()));
             } });
        m_app.router->push(u"/services/s1"_s);
        ServiceDetailScreen *screen = loadedDetail();
        QVERIFY(screen);
        screen->showDeleteDialog();
        QVERIFY(waitUntil(
            [this] { return window()->findChild<InWindowDialog *>(u"service-delete-dialog"_s); }));
        requireChild<QPushButton>(window(), u"service-delete-confirm"_s)->click();
        QVERIFY(waitUntil([&] { return latestSnackText(window()) == u"Услуга удалена"_s; }));
        // The user is told that the service is deleted, yet the server has not heard of it: the
        // change waits in the local queue and no DELETE was sent.
        const auto local = m_app.container->read(catalogLocalDatasourceProvider);
        QVERIFY(runTask(local->hasQueuedChange(u"s1"_s)));
        QVERIFY(m_app.requests(u"DELETE"_s, u"/api/catalog/items/s1"_s).isEmpty());
    }

    // ---- Adding to an order ----

    void sectionNote_data()
    {
        QTest::addColumn<CatalogItem>("item");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("enabled");
        // Being inactive is the one case among these rows that disables the button; the note tells
        // the user how to get past it.
        QTest::newRow("inactive")
            << serviceItem(u"a1"_s, u"Уход"_s, u"care"_s, 80, u"hourly"_s, u"hour"_s, false)
            << u"Услуга неактивна — добавить её в заказ нельзя. Включите услугу в редактировании."_s
            << false;
        // A price of zero is allowed: the note warns that the line will have no sum, but the
        // button stays usable.
        QTest::newRow("no price")
            << serviceItem(u"a2"_s, u"Мойка"_s, u"care"_s, 0)
            << u"Цена не указана — позиция уйдёт в заказ с нулевой суммой. Уточните "
               u"стоимость до выставления счёта."_s
            << true;
        QTest::newRow("hourly") << serviceItem(
            u"a3"_s, u"Монтаж"_s, u"installation"_s, 45, u"hourly"_s, u"hour"_s)
                                << u"Тариф: 45,00 BYN за ч"_s << true;
        // "box" has no translation and is shown as it is, unlike "hour" and "mtr", which become
        // "ч" and "пог. м".
        QTest::newRow("unit of its own")
            << serviceItem(u"a4"_s, u"Вазы"_s, u"delivery"_s, 12, u"perUnit"_s, u"box"_s)
            << u"Тариф: 12,00 BYN за box"_s << true;
        QTest::newRow("running metres")
            << serviceItem(u"a6"_s, u"Бордюр"_s, u"landscaping"_s, 32, u"perUnit"_s, u"mtr"_s)
            << u"Тариф: 32,00 BYN за пог. м"_s << true;
        // With an empty unit the words after the price are dropped altogether, leaving no dangling
        // "за".
        QTest::newRow("no unit") << serviceItem(
            u"a5"_s, u"Разное"_s, u"delivery"_s, 10, u"fixed"_s, QString())
                                 << u"Тариф: 10,00 BYN"_s << true;
    }
    void sectionNote()
    {
        QFETCH(CatalogItem, item);
        QFETCH(QString, note);
        QFETCH(bool, enabled);
        serve({ item });
        start(u"/services/"_s + item.id);
        ServiceDetailScreen *screen = loadedDetail();
        QVERIFY(screen);
        QCOMPARE(screen->addSection()->noteText(), note);
        QCOMPARE(screen->addSection()->button()->isEnabled(), enabled);
    }

    // From the card screen and from a list card: one line with the chosen quantity and the
    // service's price, unit and code; two quick presses open one dialog.
    void addingFromCardAndList_data()
    {
        QTest::addColumn<bool>("fromList");
        QTest::newRow("card screen") << false;
        QTest::newRow("list card") << true;
    }
    void addingFromCardAndList()
    {
        QFETCH(bool, fromList);
        // Zero price and an untranslated unit are chosen on purpose as edge values: both must
        // arrive in the order line unchanged.
        serve({ serviceItem(u"s9"_s, u"Монтаж"_s, u"installation"_s, 0, u"hourly"_s, u"box"_s) });
        start(fromList ? u"/services"_s : u"/services/s9"_s);
        // The common base class, because the button comes from two different places depending on
        // the row.
        QAbstractButton *button = nullptr;
        if (fromList) {
            QVERIFY(loadedList());
            button = list()->cards().first()->addButton();
        } else {
            QVERIFY(loadedDetail());
            button = detail()->addSection()->button();
        }
        button->click();
        QVERIFY(waitUntil([this] { return quantityDialog() != nullptr; }));
        // The button is disabled while the dialog is open, and click() on a disabled button does
        // nothing. That is how the second press is kept from opening another dialog.
        QVERIFY(!button->isEnabled());
        button->click();
        QCOMPARE(window()->findChildren<ServiceQuantityDialog *>().size(), 1);

        // The quantity is typed with a decimal comma and must arrive as 2.5.
        const QList<AddOrderItemDto> lines = finishAddWithNewOrder(u"2,5"_s);
        QCOMPARE(lines.size(), 1);
        // The whole line is compared at once, so fields not set here must have their default
        // values in the real line too.
        AddOrderItemDto expected;
        expected.catalogItemId = u"s9"_s;
        expected.quantity = 2.5;
        expected.code = u"SV-S9"_s;
        expected.name = u"Монтаж"_s;
        expected.uom = u"box"_s;
        expected.unitPrice = 0;
        QCOMPARE(lines.first(), expected);
    }

    // Cancelling the quantity adds nothing and frees the button.
    void cancelledQuantity()
    {
        start(u"/services/s1"_s);
        QVERIFY(loadedDetail());
        QPushButton *button = detail()->addSection()->button();
        button->click();
        QVERIFY(waitUntil([this] { return quantityDialog() != nullptr; }));
        // Escape closes the dialog without accepting it, so the flow must end here: no sheet opens
        // and no line is left pending.
        QTest::keyClick(quantityDialog(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return button->isEnabled(); }));
        QVERIFY(!openSheet());
        QVERIFY(m_app.container->read(pendingOrderLinesProvider.notifier())->take().isEmpty());
    }

    // Each error has two expected texts, one per origin. They differ in the 403 row alone, where
    // the list speaks of the catalogue and the card of this service.
    void addFailureTexts_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("fromList");
        QTest::addColumn<QString>("fromCard");
        // The exception carries an empty message, so the expected text can come from the status
        // alone.
        const auto api = [](int status) {
            return std::make_exception_ptr(BackendApiException(status, QString()));
        };
        QTest::newRow("403") << api(403) << u"Нет доступа к каталогу услуг"_s
                             << u"Нет доступа к этой услуге"_s;
        QTest::newRow("401") << api(401) << u"Сессия истекла — войдите заново"_s
                             << u"Сессия истекла — войдите заново"_s;
        QTest::newRow("504") << api(504) << u"Сервис временно недоступен, попробуйте позже"_s
                             << u"Сервис временно недоступен, попробуйте позже"_s;
        QTest::newRow("400") << api(400) << u"Не удалось добавить в заказ"_s
                             << u"Не удалось добавить в заказ"_s;
        // Time-out and socket failure are the same exception type with different kinds, and each
        // kind has its own advice for the user.
        const auto network = [](NetworkException::Kind kind) {
            return std::make_exception_ptr(NetworkException(kind, u"x"_s));
        };
        QTest::newRow("time-out") << network(NetworkException::Kind::Timeout)
                                  << u"Нет связи с сервером — повторите попытку"_s
                                  << u"Нет связи с сервером — повторите попытку"_s;
        QTest::newRow("socket") << network(NetworkException::Kind::Socket)
                                << u"Нет связи — проверьте интернет"_s
                                << u"Нет связи — проверьте интернет"_s;
        // An exception of an unrelated type takes the same general text as a 400.
        QTest::newRow("other") << std::make_exception_ptr(std::runtime_error("x"))
                               << u"Не удалось добавить в заказ"_s
                               << u"Не удалось добавить в заказ"_s;
    }
    void addFailureTexts()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, fromList);
        QFETCH(QString, fromCard);
        // Each call of failureText logs one warning, and one ignoreMessage covers one message, so
        // two calls need two lines. No app is started, as the function is static.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"service screen failure"_s));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"service screen failure"_s));
        QCOMPARE(
            ServiceOrderAdder::failureText(error, ServiceOrderAdder::Origin::ListCard), fromList);
        QCOMPARE(
            ServiceOrderAdder::failureText(error, ServiceOrderAdder::Origin::CardScreen), fromCard);
    }
};

// The class uses Q_OBJECT inside a .cpp, so the file made by moc has to be included here for its
// slots to be found. That include comes after the namespace is closed, because moc writes the
// qualified class name itself.
LAPIDOR_TEST_MAIN(TestServiceScreens)
} // namespace tst_service_screens
#include "tst_service_screens.moc"
