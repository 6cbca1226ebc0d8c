/*
 * Drives the application's navigation shell through a real router, provider container and database
 * file, with sign-in, secure storage and the backend replaced by fakes. openShell() builds
 * container, router and view in that order, showAt() gives the window a size, and cleanup() takes
 * them down in reverse. The tests then click, navigate, queue operations or change the connection,
 * and look at widgets found by object name. Layout and navigation are mostly checked at once,
 * while what comes through providers or deferred deletion is waited for with QTRY macros.
 */
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/providers/locale_provider.h"
#include "core/router/app_router.h"
#include "core/router/router_view.h"
#include "core/router/screen_registry.h"
#include "core/storage/secure_storage_keys.h"
#include "core/theme/app_theme.h"
#include "core/theme/kit_style.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/adaptive_scaffold.h"
#include "core/widgets/content_width.h"
#include "core/widgets/nav_art_frame.h"
#include "core/widgets/nav_destination.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/pending_sync_chip.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/widget_helpers.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "support/fake_backend.h"
#include "support/fake_connectivity.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
namespace tst_adaptive_scaffold {

using Json = nlohmann::ordered_json;

namespace {

// Reports a signed-in user from the first build, with no login step. The tenant t-1 is the same
// one openShell() gives to the sync service.
class SignedInAuth : public AuthNotifier
{
public:
    AuthState build(Ref &) override
    {
        // Starting from the cleared state leaves the other fields as they are for a signed-out
        // user.
        AuthState state = AuthState::cleared();
        state.authenticated = true;
        state.tenantId = QStringLiteral("t-1");
        return state;
    }
};

// The order must match AdaptiveScaffold::sections(), because tests use one index for both. Each
// key is also the tail of an object name: nav-rail- plus orders finds the rail's entry.
const QStringList sectionKeys { "home", "catalog", "configurator", "orders", "settings" };

// A page over another that keeps its input: it does not close when asked.
class KeepingPage : public QWidget
{
protected:
    // Ignoring the event makes QWidget::close() fail and leaves the page shown, as a form with
    // unsaved input would.
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

} // namespace

// The fixture's members live for one test: init() makes the directory and the backend, openShell()
// the rest, and cleanup() drops them all.
class TestAdaptiveScaffold : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Must exist before openShell(), which takes its base URL for the sync service.
    std::unique_ptr<FakeBackend> m_backend;
    // Stays null in a test that opens no shell, such as missingPictureShowsACircle(), so cleanup()
    // checks it before use.
    std::unique_ptr<ProviderContainer> m_container;
    // Built on the container and shared with the view, so it is released after the view and before
    // the container.
    std::shared_ptr<AppRouter> m_router;
    std::unique_ptr<RouterView> m_view;

    // A signed-in shell over a real database file; the sync talks to the fake backend.
    AdaptiveScaffold *openShell(
        const QLocale &locale = QLocale(QLocale::Russian), std::vector<Override> extra = {})
    {
        // The path and the URL are copied into the factories below, which can run after this
        // function has returned.
        const QString dbPath = m_dir->filePath(QStringLiteral("lapidor.db"));
        const QString baseUrl = m_backend->baseUrl();
        std::vector<Override> overrides {
            authProvider.overrideWith([] { return std::make_shared<SignedInAuth>(); }),
            localeProvider.overrideWith(
                [locale] { return std::make_shared<LocaleNotifier>(locale); }),
            appDatabaseProvider.overrideWith([dbPath](Ref &ref) {
                // The clock comes from the container, so the database runs on the same one as the
                // code that reads clockProvider.
                return std::make_shared<AppDatabase>(
                    createDatabaseConnection(dbPath), ref.read(clockProvider));
            }),
            syncServiceProvider.overrideWith([baseUrl](Ref &ref) {
                // The token must equal the one chipClickSynchronises() makes the backend require.
                auto store = std::make_shared<FakeSecureStore>();
                store->set(storagekeys::backendAccessToken, QStringLiteral("token-1"));
                auto api = std::make_shared<BackendApiClient>(baseUrl, store, Clock::system());
                return std::make_shared<SyncService>(
                    ref.watch(appDatabaseProvider), QStringLiteral("t-1"), api);
            }),
        };
        // A test's own replacements join the defaults; those passed in this class name providers
        // that are not in the list above.
        for (Override &o : extra)
            overrides.push_back(std::move(o));
        m_container = std::make_unique<ProviderContainer>(std::move(overrides));
        m_router = std::make_shared<AppRouter>(*m_container, std::make_shared<ScreenRegistry>());
        m_view = std::make_unique<RouterView>(m_router);
        // The shell belongs to the view. Tests borrow the pointer and must not keep it past
        // cleanup().
        return m_view->currentShell();
    }

    // Waits until the window is exposed, since visibility and geometry mean little before that. A
    // failed QVERIFY returns from this helper alone, but the running test is still marked as
    // failed.
    void showAt(int width, int height = 720)
    {
        m_view->resize(width, height);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    // The same database the shell's providers use, so an operation queued through it shows up in
    // the chip's count.
    std::shared_ptr<AppDatabase> database() { return m_container->read(appDatabaseProvider); }

    // Finds the shell's own chip. The view has a second one named offline-chip for full-screen
    // pages, so the type alone would not tell them apart.
    PendingSyncChip *chip()
    {
        return requireChild<PendingSyncChip>(m_view.get(), QStringLiteral("pending-sync-chip"));
    }

    // True once the count has a value or an error. A hidden chip proves something only after that,
    // as it is hidden while loading too.
    bool countSettled() { return !m_container->read(pendingSyncCountProvider).isLoading(); }

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(AppTheme::light()); }

    // Fresh storage and a fresh backend for each test and each data row, so queued operations and
    // recorded requests do not carry over.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_backend = std::make_unique<FakeBackend>();
    }

    void cleanup()
    {
        // Lets a running count finish before its database goes away. The exists() check keeps
        // tests that never made the provider from waiting on it.
        if (m_container && m_container->exists(pendingSyncCountProvider))
            QVERIFY(waitUntil([this] { return countSettled(); }));
        // The order runs from user to used: the view needs the router, the router the container,
        // and the container's services the backend and the database file in the directory.
        m_view.reset();
        m_router.reset();
        m_container.reset();
        m_backend.reset();
        m_dir.reset();
    }

    // The widths stand on both sides of each switch: 600 is the first with the rail and 1024 the
    // first with the drawer.
    void layoutFollowsTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("navigation");
        QTest::newRow("599") << 599 << "nav-bottom-bar";
        QTest::newRow("600") << 600 << "nav-rail";
        QTest::newRow("1023") << 1023 << "nav-rail";
        QTest::newRow("1024") << 1024 << "nav-drawer";
    }

    void layoutFollowsTheWidth()
    {
        QFETCH(int, width);
        QFETCH(QString, navigation);
        AdaptiveScaffold *shell = openShell();
        showAt(width);
        // Drawer and rail exist at any width and differ just in visibility, so requireChild may
        // ask for both.
        for (const QString &name : { u"nav-drawer"_qs, u"nav-rail"_qs })
            QCOMPARE(requireChild<QWidget>(shell, name)->isVisible(), name == navigation);
        // The bottom bar and its icons are made only once a width shows them.
        const auto *bar = shell->findChild<QWidget *>(u"nav-bottom-bar"_qs);
        QCOMPARE(bar != nullptr, navigation == u"nav-bottom-bar");
        QVERIFY(!bar || bar->isVisible());
        // The page takes what the navigation leaves.
        const QWidget *pages = shell->pages();
        // The bottom bar lies under the pages and leaves them the full width. Beside a rail or
        // drawer they get the window's width less the navigation's and one pixel more.
        if (navigation == u"nav-bottom-bar")
            QCOMPARE(pages->width(), width);
        else
            QCOMPARE(pages->width(), width - requireChild<QWidget>(shell, navigation)->width() - 1);

        // Growing or shrinking the window switches at once.
        m_view->resize(width < 1024 ? 1024 : 599, 720);
        // Starts of 599, 600 and 1023 jump to the drawer; 1024 falls to the bottom bar.
        QCOMPARE(shell->currentLayout(),
            width < 1024 ? AdaptiveScaffold::Layout::Drawer : AdaptiveScaffold::Layout::BottomBar);
        // Looked up again because the first pointer may be null: from 1024 the bar is made by this
        // very resize.
        bar = shell->findChild<QWidget *>(u"nav-bottom-bar"_qs);
        // Started at 599 the bar exists but is hidden now; started at 600 or 1023 it was never
        // made. Both count as not shown.
        QCOMPARE(bar && bar->isVisible(), width >= 1024);
    }

    // A query does not disturb the match, and a location outside the five sections falls back to
    // index 0, home.
    void currentSection_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("index");
        QTest::newRow("home") << "/home" << 0;
        QTest::newRow("catalog") << "/catalog" << 1;
        QTest::newRow("configurator") << "/configurator" << 2;
        QTest::newRow("orders with query") << "/orders?status=new" << 3;
        QTest::newRow("settings") << "/settings" << 4;
        QTest::newRow("no section") << "/dashboard" << 0;
        QTest::newRow("customers") << "/customers" << 0;
    }

    void currentSection()
    {
        QFETCH(QString, location);
        QFETCH(int, index);
        AdaptiveScaffold *shell = openShell();
        m_router->go(location);
        // Moving between these locations keeps the same shell object, which the widget pointers
        // held by tests rely on.
        QCOMPARE(m_view->currentShell(), shell);
        QCOMPARE(shell->currentIndex(), index);
        // The bottom bar, made later by a narrow width, takes the section chosen before.
        showAt(400);
        // Checks the entries of the hidden navigations as well, so switching layout can never
        // reveal a stale selection: of the five in each, just the one at index is selected.
        for (int i = 0; i < sectionKeys.size(); ++i) {
            for (const QString &prefix : { u"nav-drawer-"_qs, u"nav-rail-"_qs, u"nav-bottom-"_qs })
                QCOMPARE(requireChild<NavDestination>(shell, prefix + sectionKeys[i])->isSelected(),
                    i == index);
        }
    }

    void choosingASectionGoesThere()
    {
        AdaptiveScaffold *shell = openShell();
        showAt(800);
        auto catalogNav = m_container->read(catalogNavProvider.notifier());
        // A state away from the default, deep inside a group, so that a reset to CatalogNav {} can
        // be told from nothing having happened.
        const CatalogNav insideGroup { u"monuments"_qs, u"Вертикальные"_qs, false };
        catalogNav->setState(insideGroup);

        QTest::mouseClick(
            requireChild<NavDestination>(shell, u"nav-rail-orders"_qs), Qt::LeftButton);
        QCOMPARE(m_router->location(), u"/orders"_qs);
        QCOMPARE(shell->currentIndex(), 3);
        QCOMPARE(catalogNav->state(), insideGroup); // only the catalogue starts over

        QTest::mouseClick(
            requireChild<NavDestination>(shell, u"nav-rail-catalog"_qs), Qt::LeftButton);
        QCOMPARE(m_router->location(), u"/catalog"_qs);
        QCOMPARE(catalogNav->state(), CatalogNav {});

        // Choosing the catalogue while it is shown takes it back to its top; the shell stays.
        catalogNav->setState(insideGroup);
        // At 1200 the drawer takes over, so the second choice of the catalogue goes through
        // another navigation than the first.
        m_view->resize(1200, 720);
        QTest::mouseClick(
            requireChild<NavDestination>(shell, u"nav-drawer-catalog"_qs), Qt::LeftButton);
        QCOMPARE(catalogNav->state(), CatalogNav {});
        QCOMPARE(m_router->location(), u"/catalog"_qs);
        QCOMPARE(m_view->currentShell(), shell);

        // The drawer's minimum width holds the first step at the rail; the bar comes with the
        // second.
        m_view->resize(400, 720);
        QTRY_COMPARE(shell->currentLayout(), AdaptiveScaffold::Layout::Rail);
        // The second resize can take hold only after the window's minimum width has dropped;
        // before that Qt would keep the window wider than 400.
        QTRY_VERIFY(m_view->minimumWidth() <= 400);
        m_view->resize(400, 720);
        // The bar is made late, so the test waits first for it to exist and then for it to be
        // visible.
        QTRY_VERIFY(shell->findChild<QWidget *>(u"nav-bottom-bar"_qs)
            && shell->findChild<QWidget *>(u"nav-bottom-bar"_qs)->isVisible());
        QTest::mouseClick(
            requireChild<NavDestination>(shell, u"nav-bottom-settings"_qs), Qt::LeftButton);
        QCOMPARE(m_router->location(), u"/settings"_qs);
    }

    // Navigating with the mouse leaves no focus ring in the navigation, even when the page that
    // held the focus gives way and Qt moves the focus on "by Tab"; Tab itself shows one.
    void focusRingOnlyFromTheKeyboard()
    {
        ThemeController theme(ThemeMode::Light);
        AdaptiveScaffold *shell = openShell();
        showAt(800);
        // Keyboard focus is given only within the active window, so without this step hasFocus()
        // below would not come true.
        QApplication::setActiveWindow(m_view.get());
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        // A ring can come from two places: the style's current target, or a navigation entry that
        // draws its own. Either one counts.
        const auto ringShown = [shell] {
            const auto destinations = shell->findChildren<NavDestination *>();
            return KitStyle::focusRingTarget() != nullptr
                || std::any_of(destinations.begin(), destinations.end(),
                    [](NavDestination *d) { return d->focusRingShown(); });
        };
        for (const QString &section : { u"catalog"_qs, u"orders"_qs }) {
            // The button is a child of the current page, so it loses its focus when the click on
            // the next section hides that page.
            auto *action = new QPushButton(u"Действие"_qs, shell->pages()->currentWidget());
            action->show();
            QTest::mouseClick(action, Qt::LeftButton);
            QTRY_VERIFY(action->hasFocus());
            QTest::mouseClick(
                requireChild<NavDestination>(shell, u"nav-rail-"_qs + section), Qt::LeftButton);
            QCOMPARE(m_router->location(), u"/"_qs + section);
            // Lets queued focus changes happen first, or the check could run before a ring had a
            // chance to appear.
            QCoreApplication::processEvents();
            QVERIFY2(!ringShown(),
                qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                       : u"(none)"_qs));
        }
        // The key goes to the focused widget, or to the view when nothing has the focus.
        QTest::keyClick(
            QApplication::focusWidget() ? QApplication::focusWidget() : m_view.get(), Qt::Key_Tab);
        // The counter-check: it shows that ringShown() does notice a ring, so the negative results
        // above mean something.
        QTRY_VERIFY(ringShown());
    }

    // The line break in the configurator's label is part of the text and is compared with it.
    void labelsFollowTheLanguage_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("ru") << QLocale(QLocale::Russian)
                            << QStringList { "Главная", "Каталог", "Подбор\nпамятника", "Заказы",
                                   "Настройки" };
        QTest::newRow("nl") << QLocale(QLocale::Dutch)
                            << QStringList { "Home", "Catalogus", "Monument\nsamenstellen",
                                   "Orders", "Instellingen" };
        QTest::newRow("en") << QLocale(QLocale::English)
                            << QStringList { "Home", "Catalog", "Monument\nconfigurator", "Orders",
                                   "Settings" };
    }

    void labelsFollowTheLanguage()
    {
        QFETCH(QLocale, locale);
        QFETCH(QStringList, labels);
        AdaptiveScaffold *shell = openShell(locale);
        showAt(400); // the bottom bar, made late, takes the texts too
        for (int i = 0; i < sectionKeys.size(); ++i) {
            for (const QString &prefix :
                { u"nav-drawer-"_qs, u"nav-rail-"_qs, u"nav-bottom-"_qs }) {
                const auto *destination
                    = requireChild<NavDestination>(shell, prefix + sectionKeys[i]);
                QCOMPARE(destination->label(), labels[i]);
                // Plain text keeps Qt from guessing at markup in a label, so characters such as
                // angle brackets would be shown as they are.
                QCOMPARE(destination->findChild<QLabel *>()->textFormat(), Qt::PlainText);
            }
        }
    }

    void pendingChipFollowsTheQueue()
    {
        openShell();
        showAt(800);
        // The chip is hidden while the count loads as well, so the empty queue is tested only once
        // the count has settled.
        QVERIFY(waitUntil([this] { return countSettled(); }));
        QVERIFY(!chip()->isVisible());

        auto db = database();
        runTask(db->enqueueOperation(u"i-1"_qs, u"catalog_item"_qs, u"UPDATE"_qs, u"{}"_qs));
        QTRY_VERIFY(chip()->isVisible());
        QCOMPARE(chip()->count(), 1);
        QCOMPARE(chip()->text(), u"1"_qs);
        // A second operation with another id adds to the count, and the chip follows without being
        // asked to refresh.
        runTask(db->enqueueOperation(u"i-2"_qs, u"catalog_item"_qs, u"UPDATE"_qs, u"{}"_qs));
        QTRY_COMPARE(chip()->count(), 2);

        // 16 from the right and 80 from the bottom, measured on the pill.
        const QRect pill
            = chip()->geometry().adjusted(PendingSyncChip::shadowRoom, PendingSyncChip::shadowRoom,
                -PendingSyncChip::shadowRoom, -PendingSyncChip::shadowRoom);
        // QRect::right() is the last pixel inside, hence the 1: in a window 800 wide the pill ends
        // at 783, and 799 - 783 = 16.
        QCOMPARE(m_view->width() - 1 - pill.right(), 16);
        QCOMPARE(m_view->height() - 1 - pill.bottom(), 80);
        m_view->resize(500, 640);
        // The chip moves along with the window at once: its right edge without the shadow is now
        // 500 - 1 - 16 = 483.
        QCOMPARE(chip()->geometry().right() - PendingSyncChip::shadowRoom, 500 - 1 - 16);
    }

    void failingCountHidesTheChip()
    {
        // Replaces the database count with a stream the test feeds by hand. The factory holds a
        // copy of the controller, and values added here still reach the shell through it.
        StreamController<int> counts;
        openShell(QLocale(QLocale::Russian),
            { pendingSyncCountProvider.overrideWith([counts](Ref &) { return counts.stream(); }) });
        showAt(800);
        counts.add(3);
        QTRY_VERIFY(chip()->isVisible());
        QCOMPARE(chip()->count(), 3);
        // After an error the last known number is not kept on show: the chip with its 3
        // disappears.
        counts.addError(std::make_exception_ptr(std::runtime_error("database gone")));
        QTRY_VERIFY(!chip()->isVisible());
    }

    void chipClickSynchronises()
    {
        // Requests have to carry the token that openShell() put into the fake store.
        m_backend->requireBearerToken(u"token-1"_qs);
        // Downloads answer with an empty last page: no items, no deletions, hasMore false. The
        // sync therefore ends after the upload with nothing to merge.
        m_backend->on("GET", QRegularExpression("/api/.*/sync.*"),
            FakeReply::json(Json { { "items", Json::array() }, { "deletedIds", Json::array() },
                { "hasMore", false } }));
        m_backend->on("GET", QRegularExpression("/api/.*/ids"),
            FakeReply::json(Json { { "ids", Json::array() }, { "hasMore", false } }));
        // The server's answer to the upload is a full item, although the request carries just the
        // changed name.
        const Json saved { { "id", "i-1" }, { "code", "ST-1" }, { "group", "monuments" },
            { "name", "Стела" }, { "uom", "шт" }, { "basePrice", 100.0 },
            { "createdAt", "2026-01-01T00:00:00.000Z" },
            { "updatedAt", "2026-01-02T00:00:00.000Z" } };
        m_backend->on("PUT", "/api/catalog/items/i-1", FakeReply::json(saved));

        openShell();
        showAt(800);
        runTask(database()->enqueueOperation(
            u"i-1"_qs, u"catalog_item"_qs, u"UPDATE"_qs, QStringLiteral(R"({"name":"Стела"})")));
        QTRY_VERIFY(chip()->isVisible());

        QTest::mouseClick(chip(), Qt::LeftButton, {}, chip()->rect().center());
        // Exactly one request is expected; its body, checked next, is the queued payload and
        // nothing added.
        QTRY_COMPARE(m_backend->requests("PUT", "/api/catalog/items/i-1").size(), 1);
        QCOMPARE(m_backend->requests("PUT", "/api/catalog/items/i-1").first().json(),
            (Json { { "name", "Стела" } }));
        // The queue empties and the chip goes by itself.
        QTRY_VERIFY(!chip()->isVisible());
        // Shows that the replies registered above cover what the sync asked for.
        QVERIFY(m_backend->unexpectedRequests().isEmpty());
    }

    // "Нет связи": no link, or the server out of reach since its last failure. The chip says so
    // with what waits, on section pages and on full-screen pages alike, and goes by itself.
    void chipSaysWhenTheServerCannotBeReached()
    {
        // Shared between the test and the container, so changeLinks() here is seen by the shell's
        // connectivity provider.
        auto links = std::make_shared<FakeConnectivity>();
        const QString baseUrl = m_backend->baseUrl();
        openShell(QLocale(QLocale::Russian),
            { connectivityServiceProvider.overrideWith(
                  [links](Ref &) -> std::shared_ptr<ConnectivityService> { return links; }),
                backendBaseUrlProvider.overrideWith([baseUrl](Ref &) { return baseUrl; }) });
        showAt(1280);
        QVERIFY(waitUntil([this] { return countSettled(); }));
        // Waits for a known connection state; otherwise a hidden chip could simply mean that
        // nothing had been reported yet.
        QTRY_VERIFY(m_container->read(isOnlineProvider).hasValue());
        QVERIFY(!chip()->isVisible());

        links->changeLinks({ LinkKind::None });
        QTRY_VERIFY(chip()->isVisible());
        QVERIFY(chip()->isOffline());
        QCOMPARE(chip()->text(), u"Нет связи с сервером"_qs);
        runTask(database()->enqueueOperation(u"i-1"_qs, u"catalog_item"_qs, u"UPDATE"_qs, u"{}"_qs));
        // The offline notice and the count share one chip, and the count joins the text as soon as
        // something is queued.
        QTRY_COMPARE(chip()->text(), u"Нет связи с сервером · ждут отправки: 1"_qs);
        // The chip grows to the left: with the long text its right edge still keeps 16 from the
        // window's side.
        QCOMPARE(m_view->width() - 1 - (chip()->geometry().right() - PendingSyncChip::shadowRoom), 16);

        // A full-screen page covers the shell: the view shows the same notice over it.
        auto *overFullScreen
            = requireChild<PendingSyncChip>(m_view.get(), u"offline-chip"_qs);
        // While the shell is shown its own chip speaks, and this one stays hidden so that the
        // notice does not appear twice.
        QVERIFY(!overFullScreen->isVisible());
        m_router->push(u"/orders/o-1"_qs);
        // A null shell shows that the order page is drawn outside it, where the shell's chip
        // cannot be seen.
        QVERIFY(m_view->currentShell() == nullptr);
        QTRY_VERIFY(overFullScreen->isVisible());
        QCOMPARE(overFullScreen->text(), u"Нет связи с сервером · ждут отправки: 1"_qs);
        m_router->pop();
        QVERIFY(!overFullScreen->isVisible());

        // The link is back: the notice goes by itself, the count stays.
        links->changeLinks({ LinkKind::Wifi });
        QTRY_VERIFY(!chip()->isOffline());
        // The operation queued while offline is still waiting, so the chip falls back to the bare
        // number instead of vanishing.
        QCOMPARE(chip()->text(), u"1"_qs);

        // A link but no answer: the last request failed, no probe has succeeded since.
        auto reachability = m_container->read(backendReachabilityProvider);
        // The link stays up here; the report of a failed request alone must bring the notice back.
        reachability->reportUnreachable(u"test"_qs);
        QTRY_VERIFY(chip()->isOffline());
        reachability->reportReachable();
        QTRY_VERIFY(!chip()->isOffline());
        // Still visible for the one queued operation, though no longer as an offline notice.
        QVERIFY(chip()->isVisible());
    }

    // The rail's "Главная" (and every section) always shows the section itself, also while a
    // page without a route of its own lies over it.
    void sectionChosenAgainClosesThePagesOverIt_data()
    {
        // One run per section, so the rule is shown to hold for the whole navigation and not for
        // home alone.
        QTest::addColumn<int>("section");
        for (int i = 0; i < AdaptiveScaffold::sectionCount; ++i)
            QTest::newRow(qPrintable(sectionKeys[i])) << i;
    }

    void sectionChosenAgainClosesThePagesOverIt()
    {
        QFETCH(int, section);
        AdaptiveScaffold *shell = openShell();
        showAt(800);
        const QString route = QLatin1String(AdaptiveScaffold::sections()[section].route);
        m_router->go(route);
        // Kept to check at the end that the section's page is the same object and was not built
        // anew.
        QWidget *page = shell->pages()->currentWidget();
        // Home's header opens the shift, the shift the timesheet, the timesheet payroll.
        QPointer<QWidget> shift = new QWidget;
        openPageOver(page, shift);
        QPointer<QWidget> timesheet = new QWidget;
        openPageOver(shift, timesheet);
        QPointer<QWidget> payroll = new QWidget;
        openPageOver(timesheet, payroll);
        // Each page was opened over the one before, so three now lie over the section and the
        // topmost is the one in view.
        QVERIFY(payroll->isVisible());

        QTest::mouseClick(requireChild<NavDestination>(shell, u"nav-rail-"_qs + sectionKeys[section]),
            Qt::LeftButton);
        // The QPointers turn null when the widgets are destroyed. Deletion may wait for the event
        // loop, so the test retries instead of checking at once.
        QTRY_VERIFY(!shift && !timesheet && !payroll);
        QCOMPARE(m_router->location(), route);
        QCOMPARE(shell->pages()->currentWidget(), page); // the page itself is kept
        QVERIFY(page->isVisible());
    }

    void pageThatKeepsItsInputStays()
    {
        AdaptiveScaffold *shell = openShell();
        showAt(800);
        QWidget *home = shell->pages()->currentWidget();
        // The order matters: the page that refuses lies below and a plain one above it, so closing
        // has to start at the top and stop at the refusal.
        QPointer<QWidget> keeping = new KeepingPage;
        openPageOver(home, keeping);
        QPointer<QWidget> above = new QWidget;
        openPageOver(keeping, above);
        QTest::mouseClick(requireChild<NavDestination>(shell, u"nav-rail-home"_qs), Qt::LeftButton);
        QTRY_VERIFY(!above);
        // Gives a deferred deletion time to happen, so that the page still being there afterwards
        // is a real result.
        QTest::qWait(50);
        QVERIFY(keeping && keeping->isVisible());
        // The page will not close by itself, so the test destroys it before the view is taken
        // down.
        delete keeping.data();
    }

    void goFromAPageAboveShowsTheKeptPageBare()
    {
        AdaptiveScaffold *shell = openShell();
        showAt(800);
        QWidget *home = shell->pages()->currentWidget();
        QPointer<QWidget> over = new QWidget;
        openPageOver(home, over);
        // A push puts a route above and must leave the stack below untouched; go() further down is
        // the call that clears it.
        m_router->push(u"/customers"_qs);
        QVERIFY(over); // a page pushed above keeps what lies below
        m_router->pop();
        QVERIFY(over && over->isVisible());
        // The location is /home already, so going there changes no section, yet the page over it
        // must still close.
        m_router->go(u"/home"_qs);
        QTRY_VERIFY(!over);
        QCOMPARE(shell->pages()->currentWidget(), home);
    }

    void missingPictureShowsACircle()
    {
        const QColor gold(0xE8, 0xC9, 0x5A);
        // The path leads nowhere, which forces the drawn fallback in both states.
        NavArtFrame selected(u"/nonexistent/picture.png"_qs, 40, 40, true);
        NavArtFrame unselected(u"/nonexistent/picture.png"_qs, 40, 40, false);
        QVERIFY(!selected.hasPicture());
        // grab() paints the widget into a pixmap without a window having to be shown.
        const QImage on = selected.grab().toImage();
        const QImage off = unselected.grab().toImage();
        const QPoint centre = on.rect().center();
        // Selected: a filled gold circle; unselected: an outline with nothing at its centre.
        QCOMPARE(on.pixelColor(centre).rgb(), gold.rgb());
        // The point (1, 1) lies in the corner outside the circle, so equal colours mean that the
        // centre is bare background.
        QCOMPARE(off.pixelColor(centre), off.pixelColor(1, 1));
        QVERIFY(off.pixelColor(centre) != on.pixelColor(centre));
    }

    // The chip floats over the pages: a notice keeps above it and above the bottom bar, and a
    // long list scrolled to its end shows its last row above it; the room goes with the chip.
    void floatingChipCoversNothing_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("offline");
        QTest::newRow("bottom bar") << 480 << false;
        QTest::newRow("bottom bar, offline") << 480 << true;
        QTest::newRow("rail") << 800 << false;
        QTest::newRow("drawer") << 1280 << false;
        // The wide chip reaches under the notice's place: the notice moves beside it.
        QTest::newRow("drawer, offline") << 1280 << true;
    }

    void floatingChipCoversNothing()
    {
        QFETCH(int, width);
        QFETCH(bool, offline);
        // Count and connection are both driven by hand, so the chip can be made to appear, widen
        // and vanish at chosen moments.
        StreamController<int> counts;
        auto links = std::make_shared<FakeConnectivity>();
        const QString baseUrl = m_backend->baseUrl();
        AdaptiveScaffold *shell = openShell(QLocale(QLocale::Russian),
            { pendingSyncCountProvider.overrideWith([counts](Ref &) { return counts.stream(); }),
                connectivityServiceProvider.overrideWith(
                    [links](Ref &) -> std::shared_ptr<ConnectivityService> { return links; }),
                backendBaseUrlProvider.overrideWith([baseUrl](Ref &) { return baseUrl; }) });
        auto *rows = new QWidget;
        auto *column = new QVBoxLayout(rows);
        // The page's own bottom margin of 8. The room made for the chip must not be added to it or
        // wipe it out; the last check compares it again.
        column->setContentsMargins(0, 0, 0, 8);
        QLabel *last = nullptr;
        // The assignment inside the call leaves last on row 40, the one whose position is
        // measured.
        for (int i = 1; i <= 40; ++i)
            column->addWidget(last = new QLabel(QStringLiteral("Строка %1").arg(i)));
        // In the kit's column, which lays out only its sides.
        QScrollArea *list
            = pageScrollArea(contentColumn(rows, ContentWidth::Text), u"long-list"_qs, nullptr);
        // The list goes in as an extra page of the shell, in place of a section's own content.
        shell->pages()->addWidget(list);
        shell->pages()->setCurrentWidget(list);
        showAt(width);
        counts.add(2);
        QTRY_VERIFY(chip()->isVisible());
        if (offline) {
            QTRY_VERIFY(m_container->read(isOnlineProvider).hasValue());
            links->changeLinks({ LinkKind::None });
            QTRY_VERIFY(chip()->isOffline());
        }
        // Measured after the chip has its final text, since the offline notice makes it much
        // wider.
        const QRect pill = chip()->geometry().adjusted(PendingSyncChip::shadowRoom,
            PendingSyncChip::shadowRoom, -PendingSyncChip::shadowRoom, -PendingSyncChip::shadowRoom);

        // Scrolls to the end on each call, because the maximum grows when room for the chip is
        // added, then gives the row's last pixel in the view's coordinates to compare with the
        // pill.
        const auto lastRowBottom = [&] {
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
            return last->mapTo(m_view.get(), QPoint(0, last->height() - 1)).y();
        };
        QTRY_VERIFY2(lastRowBottom() < pill.top(), "the last row scrolls clear of the chip");

        SnackBar *notice
            = SnackBar::show(m_view.get(), u"Файл сохранён"_qs, *m_container->read(clockProvider));
        QTRY_VERIFY(notice->isVisible());
        QVERIFY(!notice->geometry().intersects(pill));
        // Null at the wide sizes, where the bar was never made, so both existence and visibility
        // are tested.
        auto *bar = m_view->findChild<QWidget *>(u"nav-bottom-bar"_qs);
        if (bar && bar->isVisible())
            QVERIFY(notice->geometry().bottom() < bar->mapTo(m_view.get(), QPoint(0, 0)).y());
        else
            QCOMPARE(m_view->height() - 1 - notice->geometry().bottom(), 16);

        // Nothing waits: the chip goes, and so does the room under the list.
        if (offline)
            links->changeLinks({ LinkKind::Wifi });
        // In the offline rows the link has to be back as well: either reason alone keeps the chip
        // on show.
        counts.add(0);
        QTRY_VERIFY(!chip()->isVisible());
        // The room was added to the outer column's layout and returns to 0 there, while the page's
        // inner margin is still 8.
        QTRY_COMPARE(list->widget()->layout()->contentsMargins().bottom(), 0);
        QCOMPARE(column->contentsMargins(), QMargins(0, 0, 0, 8));
    }

    // Writes one picture per layout for a person to look at. It checks that the files are written
    // but compares no pixels.
    void rendersAtThreeWidths()
    {
        openShell();
        // Three queued operations put the chip into each picture.
        auto db = database();
        for (int i = 0; i < 3; ++i)
            runTask(db->enqueueOperation(
                QString::number(i), u"catalog_item"_qs, u"UPDATE"_qs, u"{}"_qs));
        m_router->go(u"/configurator"_qs);
        // Lies in the system's temporary folder and not in m_dir, which cleanup() removes, so the
        // pictures remain after the run.
        const QDir out(QDir::temp().filePath(u"lapidor-test-output/adaptive_scaffold"_qs));
        QVERIFY(out.mkpath(u"."_qs));
        // 390 shows the bottom bar, 800 the rail and 1280 the drawer. The sizes grow, so the
        // drawer's minimum width, which slows shrinking in choosingASectionGoesThere(), does not
        // get in the way.
        for (const QSize size : { QSize(390, 760), QSize(800, 720), QSize(1280, 800) }) {
            showAt(size.width(), size.height());
            QTRY_VERIFY(chip()->isVisible());
            QTest::qWait(250); // the selection's picture ring settles
            const QString file = out.filePath(QStringLiteral("shell-%1.png").arg(size.width()));
            QVERIFY(renderToPng(m_view.get(), file));
            qInfo().noquote() << "rendered" << file;
        }
    }
};

LAPIDOR_TEST_MAIN(TestAdaptiveScaffold)
} // namespace tst_adaptive_scaffold
#include "tst_adaptive_scaffold.moc"
