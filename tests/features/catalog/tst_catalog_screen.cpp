/*
 * Drives a real catalogue screen with simulated clicks, keys and time against a fake backend, and
 * checks both what the user sees and what the navigation and filter providers hold. init()
 * prepares the backend replies, open() builds the container, the router and the screen on top of
 * them, and cleanup() lets running reads finish before it takes them down. The tests act through
 * the widgets or write a provider directly, then read back the page name, tiles, crumbs, filters
 * and router location. Whatever the first load has to see, such as an extra group, must be set
 * before open().
 */
#include "core/app/feature_entries.h"
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/router/app_router.h"
#include "core/router/app_screens.h"
#include "core/router/screen_registry.h"
#include "core/storage/secure_storage_keys.h"
#include "core/widgets/badge.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/popup_menu.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/suggestion_popup.h"
#include "features/catalog/data/catalog_meta_providers.h"
#include "features/catalog/presentation/catalog_breadcrumbs.h"
#include "features/catalog/presentation/catalog_screen.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/catalog_tile_grid.h"
#include "features/catalog/presentation/comparison_providers.h"
#include "features/catalog/presentation/taxonomy_card.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/widget_helpers.h"
#include "support/qtest_catalog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tst_catalog_screen {

namespace {

// init() makes the backend demand this token and open() puts it in the secure store, so both have
// to use the same constant.
const QString token = u"token-1"_s;

// Stands in for the real auth notifier: its state is handed in ready-made, so no sign-in has to
// run before the screen can load.
class FixedAuth : public AuthNotifier
{
public:
    explicit FixedAuth(AuthState state)
        : m_state(std::move(state))
    { }
    // Ignores the Ref and returns a copy of the stored state, so a rebuild gives the same
    // signed-in user again.
    AuthState build(Ref &) override { return m_state; }

private:
    AuthState m_state;
};

// Starts from the cleared state and fills in what a signed-in manager has. The user's last field
// repeats the tenant id of the state; keep the two equal.
AuthState signedIn()
{
    AuthState state = AuthState::cleared();
    state.authenticated = true;
    state.tenantId = u"t-1"_s;
    state.user = User { u"u-1"_s, u"anna@example.com"_s, u"Анна Петрова"_s, u"MANAGER"_s, u"t-1"_s };
    return state;
}

// The id doubles as the name, so Russian titles such as "Памятники" in the tests cannot come from
// the backend reply.
Json group(const char *id, int count)
{
    return Json { { "id", id }, { "name", id }, { "count", count } };
}

// Items differ in id and stone name alone; the stone names are what the suggestion test searches.
Json item(const char *id, const char *stone)
{
    return Json { { "id", id }, { "code", id }, { "group", "monuments-single" }, { "name", id },
        { "uom", "шт" }, { "basePrice", 100 }, { "stoneName", stone },
        { "createdAt", "2024-01-01T00:00:00Z" }, { "updatedAt", "2024-01-01T00:00:00Z" } };
}

// Tappable crumbs in brackets: "[Категории]", the current one bare.
QStringList crumbsOf(const QWidget *screen)
{
    // Stays empty when the bar is missing or hidden, so an empty list stands for "no breadcrumbs
    // shown".
    QStringList crumbs;
    const auto *bar = screen->findChild<CatalogBreadcrumbs *>(u"catalog-breadcrumbs"_s);
    // isHidden() asks about the bar itself, where isVisible() would also be false whenever a
    // parent is not on screen.
    if (!bar || bar->isHidden())
        return crumbs;
    // findChildren() follows the order of the child list, so the result reads from left to right
    // as long as the bar adds its crumbs in that order.
    for (const QWidget *crumb : bar->findChildren<QWidget *>(u"catalog-crumb"_s)) {
        if (const auto *button = qobject_cast<const QPushButton *>(crumb))
            crumbs << u"["_s + button->text() + u"]"_s;
        else if (const auto *label = qobject_cast<const QLabel *>(crumb))
            crumbs << label->text();
    }
    return crumbs;
}

// Counts the snack bars shown on a widget.
class SnackBarCounter final : public QObject
{
public:
    int shown = 0;
    // Text at the moment of the last polish; a later change of the same bar's text is not noticed
    // here.
    QString lastText;

protected:
    // Has to be installed on the widget that is the direct parent of the snack bars, since child
    // events go to the parent.
    bool eventFilter(QObject *, QEvent *event) override
    {
        // ChildAdded would come too early: it is sent while the child's QObject base is being
        // constructed, when qobject_cast cannot yet see a SnackBar. By ChildPolished the child is
        // complete and has its text.
        if (event->type() == QEvent::ChildPolished) {
            auto *child = static_cast<QChildEvent *>(event)->child();
            if (auto *bar = qobject_cast<SnackBar *>(child)) {
                ++shown;
                lastText = bar->text();
            }
        }
        // The event is only watched, so it goes on to the widget as usual.
        return false;
    }
};

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so no state
// passes from one row to the next. Only the tests that need a screen call open().
class TestCatalogScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Has to outlive the container, whose API client sends its requests to this backend's address.
    std::unique_ptr<FakeBackend> m_backend;
    // One clock shared by the API client, the database and clockProvider, so a single advance()
    // moves time for all of them and the tests need no real waiting for the search delay.
    std::shared_ptr<FakeClock> m_clock;
    // Empty after init(); a test fills in entries before open() to make optional menu items
    // appear.
    std::shared_ptr<FeatureEntries> m_entries;
    std::unique_ptr<ProviderContainer> m_container;
    std::shared_ptr<AppRouter> m_router;
    std::unique_ptr<CatalogScreen> m_screen;
    // Read anew for each groups request, so a test that edits it changes the next reply without
    // registering a handler again.
    Json m_groups;

    // Location is where the router starts; the catalogue screen is created directly and shown
    // whatever the location is. m_screen keeps ownership of the returned pointer, which is valid
    // until cleanup().
    CatalogScreen *open(const QString &location = u"/catalog"_s)
    {
        auto store = std::make_shared<FakeSecureStore>();
        // Stored before the client exists, so that its first request can already carry the token.
        store->set(storagekeys::backendAccessToken, token);
        auto client = std::make_shared<BackendApiClient>(m_backend->baseUrl(), store, m_clock);
        // The file lies in the temporary directory of this run, so nothing cached by an earlier
        // test or row can be read here.
        auto database = std::make_shared<AppDatabase>(
            createDatabaseConnection(m_dir->filePath(u"lapidor.db"_s)), m_clock);
        // Points to the same object as m_entries but as const: the test can still change the
        // entries, while users of the provider can only read them.
        std::shared_ptr<const FeatureEntries> entries = m_entries;
        // The overrides replace whatever depends on the outside world: time, sign-in, network,
        // database and connectivity. Being online is a fixed value, so no test depends on the
        // network state of the machine.
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            authProvider.overrideWith([] { return std::make_shared<FixedAuth>(signedIn()); }),
            backendApiClientProvider.overrideWithValue(client),
            appDatabaseProvider.overrideWithValue(database),
            isOnlineProvider.overrideWithValue(true),
            featureEntriesProvider.overrideWithValue(entries),
        });
        // The registry is empty on purpose of these tests: they compare the router's location and
        // stack, and need no pages built for the other routes.
        m_router = std::make_shared<AppRouter>(
            *m_container, std::make_shared<ScreenRegistry>(), location);
        // Container, router and screen are made in this order because each one takes references to
        // those before it.
        m_screen = std::make_unique<CatalogScreen>(*m_container, *m_router);
        m_screen->resize(1000, 800);
        m_screen->show();
        // Without this wait a test could read the tiles before their counts have arrived. QVERIFY
        // cannot be used here, as it returns without a value and open() has to return a pointer.
        if (!waitUntil([this] { return m_container->read(catalogGroupCountsProvider).hasValue(); }))
            qFatal("the group counts did not load");
        // Lets updates queued by the loaded counts reach the widgets before the first check.
        QCoreApplication::processEvents();
        return m_screen.get();
    }

    // The object name of the visible page tells which mode the screen is in: "catalog-categories",
    // "catalog-subcategories" or "catalog-items".
    QString currentPage() const
    {
        return m_screen->findChild<QStackedWidget *>()->currentWidget()->objectName();
    }

    // Titles in grid order. A page without a grid gives an empty list, just like a grid without
    // tiles.
    QStringList tileTitles() const
    {
        QStringList titles;
        auto *page = m_screen->findChild<QStackedWidget *>()->currentWidget();
        if (auto *grid = page->findChild<CatalogTileGrid *>()) {
            // The static_cast relies on the catalogue's grids holding nothing but TaxonomyCard
            // tiles.
            for (QWidget *tile : grid->tiles())
                titles << static_cast<TaxonomyCard *>(tile)->title();
        }
        return titles;
    }

    // Searches the current page alone, so a card with the same title on a hidden page of the stack
    // cannot be picked by mistake.
    TaxonomyCard *tile(const QString &title) const
    {
        auto *page = m_screen->findChild<QStackedWidget *>()->currentWidget();
        for (auto *card : page->findChildren<TaxonomyCard *>()) {
            if (card->title() == title)
                return card;
        }
        // Aborts the run, so callers can use the result without a null check.
        qFatal("no tile %s", qPrintable(title));
    }

    // The event pass after the click delivers queued updates, so the next line of a test sees
    // their result.
    void tap(QAbstractButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // Presses the screen's own back button. What that does depends on the navigation and filters;
    // m_router->pop() would skip those inner steps.
    void back() { tap(requireChild<QToolButton>(m_screen.get(), u"catalog-back"_s)); }

    // Returns a copy of the present state, so call it again after each action instead of keeping
    // the result.
    CatalogFilters filters() const { return m_container->read(catalogFiltersProvider); }
    CatalogNav nav() const { return m_container->read(catalogNavProvider); }

    // Replaces the whole filter state and bypasses the widgets: a field not set in the argument is
    // reset, and passing CatalogFilters {} clears everything.
    void setFilters(const CatalogFilters &filters)
    {
        m_container->read(catalogFiltersProvider.notifier())->setState(filters);
        QCoreApplication::processEvents();
    }

    // Puts the screen at a place without tapping the way there. It writes no filter itself, unlike
    // a tap on a subcategory, after which the tests also expect a group filter.
    void setNav(const CatalogNav &nav)
    {
        m_container->read(catalogNavProvider.notifier())->setState(nav);
        QCoreApplication::processEvents();
    }

    // Lets every read under way answer: a read cut off by the teardown leaves its work behind.
    void settle()
    {
        // A failure here returns from settle() alone, so cleanup() still takes everything down.
        QVERIFY(waitUntil([this] {
            // Checked with exists() first, so that a test which never opened the item list does
            // not create its provider, and with it a load, during teardown.
            const bool listLoading = m_container->exists(catalogLoadMoreProvider)
                && m_container->read(catalogLoadMoreProvider).isLoading();
            return !listLoading && !m_container->read(catalogMetaProvider).isLoading()
                && !m_container->read(catalogGroupCountsProvider).isLoading();
        }));
        // Hands the last results to the widgets while they still exist.
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_backend = std::make_unique<FakeBackend>();
        m_backend->requireBearerToken(token);
        m_clock = std::make_shared<FakeClock>();
        m_entries = std::make_shared<FeatureEntries>();
        // These counts explain the numbers in the tests: the monuments add up to 21 + 12 + 3 = 36.
        // There is no entry for "monuments-complex" or for accessories, which covers tiles without
        // a count.
        m_groups = Json::array({ group("monuments-single", 21), group("monuments-double", 12),
            group("monuments-exclusive", 3), group("fences-granite", 1),
            group("bronze-letters", 5) });
        // A handler and not a fixed reply, so that m_groups is read when the request comes in.
        m_backend->on(u"GET"_s, u"/api/catalog/groups"_s,
            [this](const RecordedRequest &) { return FakeReply::json(m_groups); });
        // The reply is fixed whatever filters are set, so the tests check the filter state and not
        // the list's contents. Both stone names contain "габб", which gives the suggestion test
        // two candidates.
        m_backend->on(u"GET"_s, u"/api/catalog/items"_s,
            FakeReply::json(Json { { "items",
                                       Json::array({ item("a", "Габбро"), item("b", "Габбро светлый") }) },
                { "pages", 1 } }));
        // No test looks at favourites, but requests for them would otherwise count as unexpected
        // and fail cleanup().
        m_backend->on(u"GET"_s, u"/api/favorites"_s, FakeReply::json(Json::array()));
        m_backend->on(u"GET"_s, u"/api/favorites/check"_s,
            FakeReply::json(Json { { "favorite", false } }));
    }

    void cleanup()
    {
        // Tests that never call open(), such as pluralForms(), have no container to wait for. The
        // wait comes first because the backend must still be there to answer.
        if (m_container)
            settle();
        // Reverse order of creation: the screen refers to the router and the container, the router
        // to the container.
        m_screen.reset();
        m_router.reset();
        m_container.reset();
        // Checked after the container is gone, so requests sent right up to the teardown count as
        // well. If it fails, the two resets below are skipped and the next init() replaces both
        // objects.
        if (m_backend)
            QCOMPARE(m_backend->unexpectedRequests(), QStringList());
        m_backend.reset();
        m_dir.reset();
    }

    void categoryGridShowsCountsAndPictures()
    {
        open();
        QCOMPARE(currentPage(), u"catalog-categories"_s);
        QCOMPARE(tileTitles(),
            (QStringList { u"Памятники"_s, u"Ограды"_s, u"Аксессуары"_s, u"Бронзовые буквы"_s }));
        // The sum over the groups of the category: 21 + 12 + 3 = 36.
        QCOMPARE(tile(u"Памятники"_s)->countText(), u"36 товаров"_s);
        QCOMPARE(tile(u"Ограды"_s)->countText(), u"1 товар"_s);
        // No items: no count line.
        QCOMPARE(tile(u"Аксессуары"_s)->countText(), QString());
        // At the top level there is nothing to step back to and nothing to filter, so both the
        // crumbs and the chip bar are hidden.
        QVERIFY(crumbsOf(m_screen.get()).isEmpty());
        QVERIFY(m_screen->findChild<QWidget *>(u"catalog-chip-bar"_s)->isHidden());
    }

    // Checks the link from the "catalog" route to the screen class, using the filled registry that
    // open() leaves out.
    void routeShowsTheScreen()
    {
        auto registry = std::make_shared<ScreenRegistry>();
        registerAppScreens(*registry);
        QVERIFY(registry->hasScreen(u"catalog"_s));
        open();
        // A second router over the container that open() made. It is declared before the page, so
        // the page that refers to it is destroyed first.
        AppRouter router(*m_container, registry, u"/catalog"_s);
        const PageContext context { *m_container, router, router.current() };
        // The created widget has no parent here, so the unique_ptr owns it.
        std::unique_ptr<QWidget> page(registry->createScreen(context));
        QVERIFY(qobject_cast<CatalogScreen *>(page.get()));
    }

    // The form follows the last digit, 1 for "товар" and 2 to 4 for "товара", unless the last two
    // digits are 11 to 14. So 21 gives "товар" but 111 ends in 11 and gives "товаров", while 104
    // ends in 04 and gives "товара".
    void pluralForms_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << qint64(1) << u"1 товар"_s;
        QTest::newRow("21") << qint64(21) << u"21 товар"_s;
        QTest::newRow("3") << qint64(3) << u"3 товара"_s;
        QTest::newRow("22") << qint64(22) << u"22 товара"_s;
        QTest::newRow("5") << qint64(5) << u"5 товаров"_s;
        QTest::newRow("11") << qint64(11) << u"11 товаров"_s;
        QTest::newRow("12") << qint64(12) << u"12 товаров"_s;
        QTest::newRow("14") << qint64(14) << u"14 товаров"_s;
        QTest::newRow("111") << qint64(111) << u"111 товаров"_s;
        QTest::newRow("104") << qint64(104) << u"104 товара"_s;
        QTest::newRow("1001") << qint64(1001) << u"1001 товар"_s;
    }

    // Calls the text function directly, with no screen behind it.
    void pluralForms()
    {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(catalogItemCountText(count), text);
    }

    // A category with a single subcategory skips the subcategory grid, since there would be just
    // one tile to choose from.
    void oneSubcategoryCategoryOpensItsItems()
    {
        open();
        tap(tile(u"Бронзовые буквы"_s));
        // The three fields are the category slug, the title of the chosen subcategory if there is
        // one, and whether all items of the category are shown.
        QCOMPARE(nav(), (CatalogNav { u"bronze-letters"_s, u"Бронзовые буквы"_s, false }));
        QCOMPARE(filters().groupSlugs, QStringList { u"bronze-letters"_s });
        QCOMPARE(currentPage(), u"catalog-items"_s);
        QVERIFY(!m_screen->findChild<QWidget *>(u"catalog-chip-bar"_s)->isHidden());
        // Category and subcategory share a title, so it appears twice: first as a tappable crumb,
        // then as the current place.
        QCOMPARE(crumbsOf(m_screen.get()),
            (QStringList { u"[Категории]"_s, u"[Бронзовые буквы]"_s, u"Бронзовые буквы"_s }));

        // One step leads straight to the categories, because no subcategory grid was passed on the
        // way in.
        back();
        QCOMPARE(nav(), CatalogNav {});
        QCOMPARE(filters().groupSlugs, QStringList());
        QCOMPARE(currentPage(), u"catalog-categories"_s);
    }

    // Focus follows the user into the item list, and when the list goes with a back step it
    // stays on the screen, on its search, instead of wandering off to the navigation.
    void focusStaysOnTheScreenWhenItsPageChanges()
    {
        open();
        // Qt reports a focus widget only for the active window, so the focus checks below would
        // fail without these two lines.
        QApplication::setActiveWindow(m_screen.get());
        QVERIFY(QTest::qWaitForWindowActive(m_screen.get()));
        TaxonomyCard *card = tile(u"Бронзовые буквы"_s);
        card->setFocus(Qt::TabFocusReason);
        // Opens the card by keyboard, the case in which losing the focus would hurt most.
        QTest::keyClick(card, Qt::Key_Space);
        QCoreApplication::processEvents();
        QCOMPARE(currentPage(), u"catalog-items"_s);
        auto *list = requireChild<QWidget>(m_screen.get(), u"catalog-items"_s);
        // Either the list itself or something inside it may hold the focus.
        QVERIFY(list == QApplication::focusWidget() || list->isAncestorOf(QApplication::focusWidget()));

        back();
        QCOMPARE(currentPage(), u"catalog-categories"_s);
        // Guards the next line, which would otherwise dereference null if the focus were lost.
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), u"search-input"_s);
    }

    void backStepsThroughTheGrids_data()
    {
        QTest::addColumn<QString>("below"); // the page under the catalogue, or none
        QTest::addColumn<QString>("after");
        // Once the inner steps are used up, back pops the router if there is a page below and
        // otherwise goes to /home.
        QTest::newRow("nothing to pop") << QString() << u"/home"_s;
        QTest::newRow("a page below") << u"/settings"_s << u"/settings"_s;
    }

    void backStepsThroughTheGrids()
    {
        QFETCH(QString, below);
        QFETCH(QString, after);
        // With a page below, the router starts there and /catalog is pushed on top, giving a stack
        // of two; otherwise /catalog is its sole entry.
        open(below.isEmpty() ? u"/catalog"_s : below);
        if (!below.isEmpty())
            m_router->push(u"/catalog"_s);

        tap(tile(u"Памятники"_s));
        QCOMPARE(nav(), (CatalogNav { u"monuments"_s, std::nullopt, false }));
        QCOMPARE(currentPage(), u"catalog-subcategories"_s);
        // "Комплексы" is listed although the backend sends no count for it, so the tiles do not
        // depend on the counts.
        QCOMPARE(tileTitles(), (QStringList { u"Одиночные"_s, u"Двойные"_s, u"Эксклюзивные"_s,
                                   u"Комплексы"_s }));
        QCOMPARE(tile(u"Двойные"_s)->countText(), u"12 товаров"_s);
        QCOMPARE(tile(u"Эксклюзивные"_s)->countText(), u"3 товара"_s);
        // Looked up inside its own page. The pointer is used again further down after a trip to
        // the item list, so the page has to keep this button alive while hidden.
        auto *all = requireChild<QPushButton>(
            requireChild<QWidget>(m_screen.get(), u"catalog-subcategories"_s), u"catalog-all-items"_s);
        QCOMPARE(all->text(), u"Все товары (36)"_s);

        tap(tile(u"Двойные"_s));
        QCOMPARE(nav(), (CatalogNav { u"monuments"_s, u"Двойные"_s, false }));
        QCOMPARE(filters().groupSlugs, QStringList { u"monuments-double"_s });
        QCOMPARE(currentPage(), u"catalog-items"_s);

        back();
        // Leaving the items drops the subcategory title and its group filter but keeps the
        // category.
        QCOMPARE(nav(), (CatalogNav { u"monuments"_s, std::nullopt, false }));
        QCOMPARE(filters().groupSlugs, QStringList());
        QCOMPARE(currentPage(), u"catalog-subcategories"_s);

        tap(all);
        QCOMPARE(nav(), (CatalogNav { u"monuments"_s, std::nullopt, true }));
        // All four slugs of the category are filtered, including "monuments-complex", which has no
        // count.
        QCOMPARE(filters().groupSlugs, (QStringList { u"monuments-single"_s,
                                           u"monuments-double"_s, u"monuments-exclusive"_s,
                                           u"monuments-complex"_s }));
        back();
        QCOMPARE(currentPage(), u"catalog-subcategories"_s);

        back();
        QCOMPARE(nav(), CatalogNav {});
        QCOMPARE(currentPage(), u"catalog-categories"_s);
        // The steps so far changed only the screen's own state; the router has not moved.
        QCOMPARE(m_router->location(), u"/catalog"_s);

        back();
        QCOMPARE(m_router->location(), after);
        // One entry in both rows: either the catalogue was popped off the page below, or /home
        // took its place.
        QCOMPARE(m_router->stack().size(), 1);
    }

    void breadcrumbs_data()
    {
        QTest::addColumn<CatalogNav>("nav");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("stones");
        QTest::addColumn<QStringList>("crumbs");
        // A category with neither a subcategory nor "all items" chosen, which is the subcategory
        // grid.
        const CatalogNav monuments { u"monuments"_s, std::nullopt, false };
        QTest::newRow("category grid") << CatalogNav {} << QString() << QStringList()
                                       << QStringList();
        QTest::newRow("subcategory grid")
            << monuments << QString() << QStringList()
            << QStringList { u"[Категории]"_s, u"Памятники"_s };
        QTest::newRow("subcategory")
            << CatalogNav { u"monuments"_s, u"Двойные"_s, false } << QString() << QStringList()
            << QStringList { u"[Категории]"_s, u"[Памятники]"_s, u"Двойные"_s };
        QTest::newRow("all items")
            << CatalogNav { u"monuments"_s, std::nullopt, true } << QString() << QStringList()
            << QStringList { u"[Категории]"_s, u"[Памятники]"_s, u"Все товары"_s };
        // A search takes the last place in the trail, so the category, otherwise the current
        // crumb, becomes tappable.
        QTest::newRow("search in a category")
            << monuments << u"гран"_s << QStringList()
            << QStringList { u"[Категории]"_s, u"[Памятники]"_s, u"Поиск"_s };
        QTest::newRow("search alone") << CatalogNav {} << u"гран"_s << QStringList()
                                      << QStringList { u"[Категории]"_s, u"Поиск"_s };
        // A stone filter adds no crumb of its own, which leaves the root alone and tappable as the
        // way out.
        QTest::newRow("stone filter alone") << CatalogNav {} << QString()
                                            << QStringList { u"Габбро"_s }
                                            << QStringList { u"[Категории]"_s };
    }

    void breadcrumbs()
    {
        QFETCH(CatalogNav, nav);
        QFETCH(QString, search);
        QFETCH(QStringList, stones);
        QFETCH(QStringList, crumbs);
        open();
        CatalogFilters next;
        // An empty column means "no search", which is an unset optional and not an empty string.
        if (!search.isEmpty())
            next.search = search;
        next.stoneNames = stones;
        setFilters(next);
        setNav(nav);
        QCOMPARE(crumbsOf(m_screen.get()), crumbs);
    }

    void breadcrumbTaps()
    {
        open();
        // Sets three kinds of filter at once to show which of them each crumb clears.
        CatalogFilters searching;
        searching.search = u"гран"_s;
        searching.material = u"Гранит"_s;
        searching.priceMax = 5000.0;
        setFilters(searching);
        setNav(CatalogNav { u"monuments"_s, u"Двойные"_s, false });

        // Finds the button anew for each tap, since the trail changes with the navigation. The
        // current crumb is a label and cannot be found here.
        auto crumb = [this](const QString &text) {
            for (auto *button : m_screen->findChildren<QPushButton *>(u"catalog-crumb"_s)) {
                if (button->text() == text)
                    return button;
            }
            qFatal("no crumb %s", qPrintable(text));
        };
        tap(crumb(u"Памятники"_s));
        QCoreApplication::processEvents();
        QCOMPARE(nav(), (CatalogNav { u"monuments"_s, std::nullopt, false }));
        QCOMPARE(filters().search, u"гран"_s); // the search stays: still product mode

        tap(crumb(u"Категории"_s));
        QCoreApplication::processEvents();
        // The root crumb clears the place, the search and the material, and leaves the price
        // alone.
        QCOMPARE(nav(), CatalogNav {});
        QCOMPARE(filters().search, std::nullopt);
        QCOMPARE(filters().material, std::nullopt);
        QCOMPARE(filters().priceMax, 5000.0); // price stays
        // A price limit by itself does not bring up the item list: 5000 is still set and the
        // categories are shown.
        QCOMPARE(currentPage(), u"catalog-categories"_s);
        QCOMPARE(requireChild<QLineEdit>(m_screen.get(), u"search-input"_s)->text(), QString());
    }

    void searchIsAppliedAfterAPause()
    {
        open();
        QStringList applied; // every search the filters took
        // The callback writes to "applied", which is declared first and so outlives the
        // subscription.
        auto subscription = m_container->listen(catalogFiltersProvider,
            [&applied](const CatalogFilters *, const CatalogFilters &next) {
                applied << next.search.value_or(u"<none>"_s);
            });
        auto *input = requireChild<QLineEdit>(m_screen.get(), u"search-input"_s);
        input->setFocus();
        typeText(input, u"гр"_s);
        // Each edit starts the 400 ms wait again: "а" comes at 300 ms, so the search is due at 700
        // ms. At 699 ms nothing has been applied, though 400 ms have long passed since "гр".
        m_clock->advance(300ms);
        typeText(input, u"а"_s);
        m_clock->advance(399ms);
        QCOMPARE(applied, QStringList());
        m_clock->advance(1ms);
        // Compared before any event pass: the filter is set inside advance() itself, and only the
        // page change needs the event loop.
        QCOMPARE(applied, QStringList { u"гра"_s });
        QCoreApplication::processEvents();
        QCOMPARE(currentPage(), u"catalog-items"_s);

        // Erasing the text clears the search; a half-typed text is never applied.
        QTest::keyClick(input, Qt::Key_Backspace);
        // "гр" is left in the field for just 100 ms, so it must not show up in the list; the one
        // new entry comes from the emptied field.
        m_clock->advance(100ms);
        input->selectAll();
        QTest::keyClick(input, Qt::Key_Backspace);
        m_clock->advance(400ms);
        QCOMPARE(applied, (QStringList { u"гра"_s, u"<none>"_s }));
        QCoreApplication::processEvents();
        QCOMPARE(currentPage(), u"catalog-categories"_s);

        // Opening a category drops a search still waiting.
        typeText(input, u"плит"_s);
        m_clock->advance(200ms);
        // The wait for "плит" has 200 ms to go at this point; the full second that follows would
        // let it fire if the tap had not cancelled it.
        tap(tile(u"Памятники"_s));
        m_clock->advance(1s);
        QCOMPARE(filters().search, std::nullopt);
        QCOMPARE(currentPage(), u"catalog-subcategories"_s);
    }

    void stoneSuggestionBecomesAFilterOnce()
    {
        open();
        auto *input = requireChild<QLineEdit>(m_screen.get(), u"search-input"_s);
        // Types part of a stone name and takes the first suggestion by keyboard. A failed check in
        // here returns from the lambda only.
        auto chooseGabbro = [&] {
            input->setFocus();
            typeText(input, u"габб"_s);
            // Long enough for the suggestions to appear, but short of the 400 ms after which the
            // text would become a search.
            m_clock->advance(300ms);
            QCoreApplication::processEvents();
            SuggestionPopup *list = m_screen->findChild<SearchAutocompleteField *>()->popup();
            QVERIFY(list && list->isShown());
            QCOMPARE(list->items().first().title, u"Габбро"_s);
            list->setCurrentIndex(0);
            QTest::keyClick(input, Qt::Key_Return);
            QCoreApplication::processEvents();
        };
        chooseGabbro();
        // The choice becomes a stone filter, and the typed text goes from both the field and the
        // search.
        QCOMPARE(filters().stoneNames, QStringList { u"Габбро"_s });
        QCOMPARE(filters().search, std::nullopt);
        QCOMPARE(input->text(), QString());
        // Product mode, with "Категории" alone above it.
        QCOMPARE(currentPage(), u"catalog-items"_s);
        QCOMPARE(crumbsOf(m_screen.get()), QStringList { u"[Категории]"_s });

        // Choosing the same stone again must not add it a second time.
        chooseGabbro();
        m_clock->advance(1s); // the search typed on the way is dropped
        QCOMPARE(filters().stoneNames, QStringList { u"Габбро"_s });
        QCOMPARE(filters().search, std::nullopt);

        // With no category open, back removes the stone filter and so returns to the categories.
        back();
        QCOMPARE(filters().stoneNames, QStringList());
        QCOMPARE(currentPage(), u"catalog-categories"_s);
    }

    void chipOpensItsSheet()
    {
        open();
        // Goes to the item list first, because the chip bar is hidden on the category grid.
        setNav(CatalogNav { u"bronze-letters"_s, u"Бронзовые буквы"_s, false });
        tap(requireChild<QAbstractButton>(m_screen.get(), u"chip-sort"_s));
        auto *sheet = m_screen->window()->findChild<BottomSheet *>();
        QVERIFY(sheet);
        QVERIFY(sheet->isOpen());
        tap(requireChild<QAbstractButton>(sheet, u"sort-newest"_s));
        QCOMPARE(filters().sortBy, CatalogSortMode::newest);
        // Closed at once after the choice, although the object itself lives a little longer.
        QVERIFY(!sheet->isOpen());
        // QPointer turns null when the sheet is deleted, which lets the next line wait for that
        // without touching a dangling pointer.
        QPointer<BottomSheet> closed(sheet);
        QTRY_VERIFY(!closed); // gone before the window goes
    }

    void compareButtonFromTwoItems()
    {
        open();
        auto *compare = requireChild<QPushButton>(m_screen.get(), u"catalog-compare"_s);
        auto *add = requireChild<QPushButton>(m_screen.get(), u"catalog-add"_s);
        auto *badge = requireChild<Badge>(m_screen.get(), u"catalog-compare-badge"_s);
        // Items are toggled through the notifier, so the test does not depend on how the item list
        // offers comparison.
        auto comparison = m_container->read(comparisonProvider.notifier());
        QVERIFY(!compare->isVisible());
        QVERIFY(add->isVisible());
        comparison->toggleItem(u"a"_s);
        QCoreApplication::processEvents();
        // One item has nothing to be compared with, so the button stays hidden until the second.
        QVERIFY(!compare->isVisible());
        comparison->toggleItem(u"b"_s);
        QCoreApplication::processEvents();
        QVERIFY(compare->isVisible());
        QCOMPARE(badge->text(), u"2"_s);

        tap(compare);
        QCOMPARE(m_router->location(), u"/catalog/compare"_s);
        // Returns to /catalog directly through the router. The screen stays up all along, as the
        // router builds no pages in this setup, so "add" can still be tapped.
        m_router->pop();
        tap(add);
        QCOMPARE(m_router->location(), u"/catalog/create"_s);
    }

    void missingCategoryIsResetOncePerSlug()
    {
        // Added before open() so that the first load sees it. The slug belongs to none of the
        // known categories and therefore turns up under "other".
        m_groups.push_back(group("garden-benches", 2));
        open();
        SnackBarCounter counter;
        // Installed after open(), so a snack bar shown during loading would not be counted.
        m_screen->installEventFilter(&counter);
        setNav(CatalogNav { u"other"_s, std::nullopt, false });
        QCOMPARE(currentPage(), u"catalog-subcategories"_s);
        // The title is made from the slug: "garden-benches" becomes "Garden benches".
        QCOMPARE(tileTitles(), QStringList { u"Garden benches"_s });

        // The group goes away: the category no longer resolves.
        m_groups.erase(m_groups.end() - 1);
        m_container->invalidate(catalogMetaProvider);
        // The empty grid is the sign that the new groups have arrived and "other" has nothing left
        // to show.
        QVERIFY(waitUntil([this] { return tileTitles().isEmpty(); }));
        // Another change before the reset runs schedules nothing more.
        setFilters(CatalogFilters {});
        CatalogFilters priced;
        priced.priceMin = 10.0;
        // Written without an event pass, so this change and the one before it are two separate
        // triggers for the check.
        m_container->read(catalogFiltersProvider.notifier())->setState(priced);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(nav(), CatalogNav {});
        QCOMPARE(currentPage(), u"catalog-categories"_s);
        // The reset touches the navigation and leaves the filters as they were.
        QCOMPARE(filters().priceMin, 10.0);
        // Several changes while the category was missing, yet a single notice.
        QCOMPARE(counter.shown, 1);
        QCOMPARE(counter.lastText, u"Категория больше недоступна — открыт список категорий"_s);

        // The same slug later is reset again, and told again once the first notice has gone
        // (the same text while it is up only gives it its time again).
        SnackBar::current(m_screen.get())->dismiss();
        setNav(CatalogNav { u"other"_s, std::nullopt, false });
        QCoreApplication::processEvents();
        QCOMPARE(nav(), CatalogNav {});
        QCOMPARE(counter.shown, 2);
    }

    void menuEntries_data()
    {
        QTest::addColumn<bool>("supplier");
        QTest::addColumn<bool>("forms");
        QTest::addColumn<QStringList>("texts");
        // "Конфигуратор" and "Обновить" are fixed entries; the other two appear only if their
        // screen is set, each at its own place in the order.
        QTest::newRow("none set") << false << false
                                  << QStringList { u"Конфигуратор"_s, u"Обновить"_s };
        QTest::newRow("supplier documents")
            << true << false
            << QStringList { u"Вессан: материалы производителя"_s, u"Конфигуратор"_s,
                   u"Обновить"_s };
        QTest::newRow("both")
            << true << true
            << QStringList { u"Вессан: материалы производителя"_s, u"Конфигуратор"_s,
                   u"Формы памятников"_s, u"Обновить"_s };
    }

    void menuEntries()
    {
        QFETCH(bool, supplier);
        QFETCH(bool, forms);
        QFETCH(QStringList, texts);
        // Here it matters only that a function is set, as the menu is opened but no entry is
        // chosen.
        if (supplier)
            m_entries->supplierDocumentsScreen = [](ProviderContainer &) { return new QWidget; };
        if (forms)
            m_entries->stelaFormsScreen = [](ProviderContainer &) { return new QWidget; };
        open();
        tap(requireChild<QToolButton>(m_screen.get(), u"catalog-menu-button"_s));
        PopupMenu *menu = m_screen->menu();
        QVERIFY(menu);
        QCOMPARE(menu->texts(), texts);
    }

    void menuActions()
    {
        m_entries->stelaFormsScreen = [](ProviderContainer &) {
            // The object name lets the test recognise the page once the screen shows it.
            auto *page = new QWidget;
            page->setObjectName(u"forms-page"_s);
            return page;
        };
        open();
        // Opens the menu afresh each time, because choosing an entry closes it. Entries are named
        // "catalog-menu-" plus their value.
        auto choose = [this](const QString &value) {
            tap(requireChild<QToolButton>(m_screen.get(), u"catalog-menu-button"_s));
            auto *entry = requireChild<QWidget>(m_screen->window(), u"catalog-menu-"_s + value);
            QTest::mouseClick(entry, Qt::LeftButton);
            QCoreApplication::processEvents();
        };

        choose(u"forms"_s);
        QVERIFY(requireChild<QWidget>(m_screen.get(), u"forms-page"_s)->isVisible());
        QVERIFY(!m_screen->menu());

        // open() has already read the groups, so the checks below count from here and not from
        // zero.
        const int groupReads = m_backend->requests(u"GET"_s, u"/api/catalog/groups"_s).size();
        choose(u"refresh"_s);
        QVERIFY(waitUntil([&] {
            // Compares for equality, so a refresh that sends two requests at once does not pass as
            // one.
            return m_backend->requests(u"GET"_s, u"/api/catalog/groups"_s).size() == groupReads + 1;
        }));
        // F5 refreshes the same way.
        m_screen->activateWindow();
        // The key press needs an active window to reach the refresh shortcut.
        QVERIFY(QTest::qWaitForWindowActive(m_screen.get()));
        // The search field has the focus on purpose: F5 must work while the user is typing there.
        requireChild<QWidget>(m_screen.get(), u"search-input"_s)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        QVERIFY(waitUntil([&] {
            return m_backend->requests(u"GET"_s, u"/api/catalog/groups"_s).size() == groupReads + 2;
        }));

        // Comes last because it moves the router away from the catalogue.
        choose(u"configurator"_s);
        QCOMPARE(m_router->location(), u"/configurator"_s);
    }
};

LAPIDOR_TEST_MAIN(TestCatalogScreen)
} // namespace tst_catalog_screen
#include "tst_catalog_screen.moc"
