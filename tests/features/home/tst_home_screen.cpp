/*
 * Runs HomeScreen on a real provider container in which sign-in, locale, clock, database, sync
 * service and notification feeds are replaced. open builds the container, router and screen from
 * the members init has just made; the tests then click, complete fetches, change the sign-in state
 * or advance the clock, and read what the screen shows. Widgets are looked up by object name, a
 * tile's being its route. shiftOpensOverHome runs the application fixture instead of open. cleanup
 * takes things down in dependency order, because the screen and the router are built on references
 * into the container.
 */
#include "core/async/shared_future.h"
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/network_exception.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/providers/locale_provider.h"
#include "core/router/app_router.h"
#include "core/router/screen_registry.h"
#include "core/storage/secure_storage_keys.h"
#include "core/theme/app_theme.h"
#include "core/utils/app_assets.h"
#include "core/widgets/badge.h"
#include "core/widgets/snack_bar.h"
#include "features/home/presentation/home_account_bar.h"
#include "features/home/presentation/home_screen.h"
#include "features/home/presentation/home_tile.h"
#include "features/notifications/data/staff_notifications_providers.h"
#include "features/shifts/presentation/shift_screen.h"
#include "support/app_screen_fixture.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/widget_helpers.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtMath>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Makes the type known to Qt's meta type system, through which the unread column of
// badgeShowsUnread travels from addColumn to QFETCH.
Q_DECLARE_METATYPE(std::optional<int>)

namespace tst_home_screen {

namespace {

// Provides a ready sign-in state from build, so no test has to go through a login. The state is
// only the starting point: setAuth replaces it later through the same notifier.
class FixedAuth : public AuthNotifier
{
public:
    explicit FixedAuth(AuthState state)
        : m_state(std::move(state))
    { }
    AuthState build(Ref &) override { return m_state; }

private:
    AuthState m_state;
};

// Builds a signed-in state that differs from the cleared one only in the fields set here. A
// missing tenant stays missing in state.tenantId but becomes an empty string in the user. The
// e-mail is fixed, and showsTheDisplayName_data depends on it: two of its rows pass the same
// address as the full name.
AuthState signedIn(const QString &role, const QString &fullName = u"Анна Петрова"_s,
    const std::optional<QString> &tenantId = u"t-1"_s, const QString &userId = u"u-1"_s)
{
    AuthState state = AuthState::cleared();
    state.authenticated = true;
    state.tenantId = tenantId;
    state.user
        = User { userId, u"anna@example.com"_s, fullName, role, tenantId.value_or(QString()) };
    return state;
}

// The expected tiles in display order. tilesAndActionsByRoleAndWidth compares the whole list for
// each role, so adding, removing or moving a tile means changing it here too.
const QStringList routesInOrder { u"/orders"_s, u"/catalog"_s, u"/scheduler"_s, u"/customers"_s,
    u"/tasks"_s, u"/inventory"_s, u"/audit"_s, u"/dashboard"_s, u"/payments"_s, u"/epitaph"_s,
    u"/services"_s, u"/bundles"_s, u"/favorites"_s, u"/calculator"_s, u"/configurator"_s,
    u"/templates"_s, u"/documents"_s, u"/settings"_s };

// The notices the screen sees: loading until the test completes the current fetch.
struct NoticesFeed
{
    // The provider override asks this member for its future each time it builds. A test can
    // therefore put a new completer here and invalidate the provider to play a second fetch.
    Completer<StaffNotificationsList> fetch;
};

} // namespace

class TestHomeScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<NoticesFeed> m_notices;
    // Number of live realtime subscriptions: the override adds one when the provider is built and
    // takes one off when it is disposed. It is shared with those callbacks, so a late disposal
    // still finds the counter.
    std::shared_ptr<int> m_realtimeWatched;
    std::unique_ptr<ProviderContainer> m_container;
    std::shared_ptr<AppRouter> m_router;
    std::unique_ptr<HomeScreen> m_screen;

    // Builds a new container, router and screen for the given sign-in state. A test has to set the
    // members used here before the call, and may use child, tile, accountBar and setAuth only
    // after it.
    HomeScreen *open(
        const AuthState &auth, int width = 800, const QLocale &locale = QLocale(QLocale::Russian))
    {
        const QString dbPath = m_dir->filePath(u"lapidor.db"_s);
        const QString baseUrl = m_backend->baseUrl();
        // The overrides capture copies of these pointers rather than this, so the objects live as
        // long as the container needs them, while the test goes on steering the same objects
        // through its members.
        auto notices = m_notices;
        auto watched = m_realtimeWatched;
        auto clock = m_clock;
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            clockProvider.overrideWithValue(clock),
            authProvider.overrideWith([auth] { return std::make_shared<FixedAuth>(auth); }),
            localeProvider.overrideWith(
                [locale] { return std::make_shared<LocaleNotifier>(locale); }),
            appDatabaseProvider.overrideWith([dbPath](Ref &ref) {
                return std::make_shared<AppDatabase>(
                    createDatabaseConnection(dbPath), ref.read(clockProvider));
            }),
            syncServiceProvider.overrideWith([baseUrl](Ref &ref) {
                // The store holds the token that syncRunsTheTenantsFullSync makes the backend
                // demand. The API client runs on the system clock, so advancing the fake clock
                // does not move its time.
                auto store = std::make_shared<FakeSecureStore>();
                store->set(storagekeys::backendAccessToken, u"token-1"_s);
                auto api = std::make_shared<BackendApiClient>(baseUrl, store, Clock::system());
                // The tenant is watched, not just read, so a sign-in state with another tenant
                // leads to a new service for it. A missing tenant reaches the service as an empty
                // string.
                return std::make_shared<SyncService>(ref.watch(appDatabaseProvider),
                    ref.watch(currentTenantIdProvider).value_or(QString()), api);
            }),
            staffNotificationsProvider.overrideWith(
                [notices](Ref &) { return notices->fetch.future().wait(); }),
            realtimeNotificationsProvider.overrideWith([watched](Ref &ref) {
                // The count is taken back in onDispose, so it returns to 0 only when the provider
                // is really disposed, not merely when nobody reads it.
                ++*watched;
                ref.onDispose([watched] { --*watched; });
                return std::monostate {};
            }),
        });
        m_router = std::make_shared<AppRouter>(*m_container, std::make_shared<ScreenRegistry>());
        m_screen = std::make_unique<HomeScreen>(*m_container, *m_router);
        m_screen->resize(width, 900);
        m_screen->show();
        // Lets pending layout and provider events run, so that tests can read geometry and texts
        // straight after open.
        QCoreApplication::processEvents();
        return m_screen.get();
    }

    // Changes the sign-in state under a screen that is already shown, then runs the event loop
    // once so that the screen has reacted before the caller looks at it.
    void setAuth(const AuthState &state)
    {
        m_container->read(authProvider.notifier())->setState(state);
        QCoreApplication::processEvents();
    }

    template <class T> T *child(const QString &name)
    {
        return requireChild<T>(m_screen.get(), name);
    }

    HomeTile *tile(const QString &route) { return child<HomeTile>(route); }
    HomeAccountBar *accountBar() { return m_screen->accountBar(); }
    QString syncStatus()
    {
        return requireChild<QLabel>(accountBar(), u"home-sync-status"_s)->text();
    }

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(AppTheme::light()); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_backend = std::make_unique<FakeBackend>();
        m_clock = std::make_shared<FakeClock>(DateTime::local(2026, 3, 2, 7, 5, 0));
        m_notices = std::make_shared<NoticesFeed>();
        m_realtimeWatched = std::make_shared<int>(0);
    }

    void cleanup()
    {
        // Ends a fetch that the test left open, as the "loading" row does, so that nothing keeps
        // waiting for it during teardown. If the test has completed it already, this is a second
        // completion.
        m_notices->fetch.complete(StaffNotificationsList {});
        // The screen goes before the router and the router before the container, the reverse of
        // the order in open, since each was built with a reference to what is destroyed after it.
        m_screen.reset();
        m_router.reset();
        // The container is null in tests that never call open, such as
        // accountBarHeightFollowsTextSize. exists is asked before read because reading a provider
        // nobody has used would build it only to tear it down. A count still loading is waited
        // for, so that the container does not go in the middle of it.
        if (m_container && m_container->exists(pendingSyncCountProvider))
            QVERIFY(waitUntil(
                [this] { return !m_container->read(pendingSyncCountProvider).isLoading(); }));
        m_container.reset();
        // The backend and the directory go last: the container's sync service talks to the one and
        // its database file lies in the other.
        m_backend.reset();
        m_dir.reset();
    }

    void tilesAndActionsByRoleAndWidth_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("morningSummary");

        // The widths lie on both sides of each limit: up to 600 gives 2 columns, 601 to 1024 gives
        // 3, and 1025 or more gives 4. The morning summary appears for the exact code ADMIN only;
        // lower-case admin does not get it.
        QTest::newRow("ADMIN, 600: 2 columns") << u"ADMIN"_s << 600 << 2 << true;
        QTest::newRow("WORKER, 601: 3 columns") << u"WORKER"_s << 601 << 3 << false;
        QTest::newRow("MANAGER, 1024: 3 columns") << u"MANAGER"_s << 1024 << 3 << false;
        QTest::newRow("ADMIN, 1025: 4 columns") << u"ADMIN"_s << 1025 << 4 << true;
        QTest::newRow("no role, 360: 2 columns") << u""_s << 360 << 2 << false;
        QTest::newRow("lower-case admin, 1440: 4 columns") << u"admin"_s << 1440 << 4 << false;
    }

    void tilesAndActionsByRoleAndWidth()
    {
        QFETCH(QString, role);
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(bool, morningSummary);
        AuthState auth = signedIn(role);
        // An empty role stands for a signed-in state with no user at all, not for a user whose
        // role is blank.
        if (role.isEmpty())
            auth.user.reset();
        open(auth, width);

        QCOMPARE(m_screen->columns(), columns);
        QStringList routes;
        for (HomeTile *t : m_screen->tiles()) {
            routes.append(t->objectName());
            QVERIFY(t->isVisible());
            QVERIFY2(t->hasArtwork(), qPrintable(t->route()));
        }
        QCOMPARE(routes, routesInOrder);

        // Row by row in table order; a width-to-height ratio of 1.1; 16 px around and between.
        const auto &tiles = m_screen->tiles();
        // For a viewport 600 px wide and 2 columns, a tile is (600 - 3 * 16) / 2 = 276 px wide and
        // 276 / 1.1, about 251 px, high. The second tile starts at 16 + 276 + 16 = 308.
        // QRect::right() is the last pixel inside, 583 here, so 583 + 1 + 16 gives back 600. The
        // tolerance of one pixel takes up rounding when the width does not divide evenly.
        const QRect first = tiles[0]->geometry();
        QCOMPARE(first.topLeft(), QPoint(16, 16));
        // Index columns - 1 is the last tile of the first row and index columns the first tile of
        // the second, so these lines also prove where the row breaks.
        QCOMPARE(tiles[columns - 1]->geometry().top(), first.top());
        QVERIFY(tiles[columns]->geometry().top() >= first.bottom() + 16);
        QCOMPARE(tiles[columns]->geometry().left(), 16);
        QVERIFY(qAbs(first.width() / 1.1 - first.height()) <= 1.0);
        const QWidget *viewport = child<QScrollArea>(u"home-grid"_s)->viewport();
        QVERIFY(qAbs(tiles[columns - 1]->geometry().right() + 1 + 16 - viewport->width()) <= 1);

        QVERIFY(child<QToolButton>(u"home-notifications"_s)->isVisible());
        QVERIFY(child<QToolButton>(u"home-conversations"_s)->isVisible());
        QVERIFY(child<QToolButton>(u"home-shift"_s)->isVisible());
        QCOMPARE(child<QToolButton>(u"morning-summary"_s)->isVisible(), morningSummary);
        QCOMPARE(child<QLabel>(u"home-title"_s)->text(), u"LAPIDOR"_s);

        // Only with this variable set is a picture written, such as home-600.png for the first
        // row. The widths of the rows all differ, so no picture overwrites another.
        if (const QByteArray dir = qgetenv("LAPIDOR_RENDER_DIR"); !dir.isEmpty()) {
            renderToPng(m_screen.get(),
                QDir(QString::fromLocal8Bit(dir)).filePath(u"home-%1.png"_s.arg(width)));
        }
    }

    void tileTextsFollowTheLanguage_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hint");
        QTest::newRow("ru") << QLocale(QLocale::Russian) << u"Календарь монтажей"_s
                            << u"Открыть раздел «Календарь монтажей»"_s;
        QTest::newRow("nl") << QLocale(QLocale::Dutch) << u"Plaatsingskalender"_s
                            << u"Open sectie “Plaatsingskalender”"_s;
        QTest::newRow("en") << QLocale(QLocale::English) << u"Installation calendar"_s
                            << u"Open “Installation calendar” section"_s;
    }

    // One tile stands for the table. The title serves as tool tip and accessible name as well,
    // while the longer hint goes only into the accessible description; the quotation marks around
    // the section name change with the language too.
    void tileTextsFollowTheLanguage()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, title);
        QFETCH(QString, hint);
        open(signedIn(u"ADMIN"_s), 800, locale);
        HomeTile *scheduler = tile(u"/scheduler"_s);
        QCOMPARE(scheduler->title(), title);
        QCOMPARE(scheduler->toolTip(), title);
        QCOMPARE(scheduler->accessibleName(), title);
        QCOMPARE(scheduler->accessibleDescription(), hint);
    }

    // Time moves only through advance, so the limit can be hit exactly. The spy counts every
    // change of location, including the test's own go to /home: 1 after the first click, 2 after
    // going home, 3 after the dashboard tile, 4 once the orders tile opens again.
    void tapGuardAllowsOneNavigationPer600ms()
    {
        open(signedIn(u"WORKER"_s));
        QSignalSpy navigations(m_router.get(), &AppRouter::changed);
        HomeTile *orders = tile(u"/orders"_s);

        QTest::mouseClick(orders, Qt::LeftButton);
        QCOMPARE(m_router->location(), u"/orders"_s);
        QVERIFY(orders->isCoolingDown());
        QTest::mouseClick(orders, Qt::LeftButton);
        QCOMPARE(navigations.size(), 1);

        m_router->go(u"/home"_s);
        // At 599 ms the click is still refused and the count stays at 2. One more millisecond is
        // enough below, so a refused click does not start the 600 ms over again.
        m_clock->advance(599ms);
        QTest::mouseClick(orders, Qt::LeftButton);
        QCOMPARE(navigations.size(), 2);
        // Each tile guards only itself.
        QTest::mouseClick(tile(u"/dashboard"_s), Qt::LeftButton);
        QCOMPARE(m_router->location(), u"/dashboard"_s);
        QCOMPARE(navigations.size(), 3);

        m_clock->advance(1ms);
        QVERIFY(!orders->isCoolingDown());
        QTest::mouseClick(orders, Qt::LeftButton);
        QCOMPARE(m_router->location(), u"/orders"_s);
        QCOMPARE(navigations.size(), 4);
    }

    void tileWithoutArtworkStaysUsable()
    {
        open(signedIn(u"ADMIN"_s));
        // The picture path leads to no file, which leaves the tile without artwork. It must still
        // paint, which grab forces, and still report its route when clicked.
        const HomeTileSpec missing { "settings", "/settings", 0xFF455A64,
            "assets/home/tiles/missing.png", &S::tileSettings };
        HomeTile fallback(missing, m_clock);
        fallback.setTexts(u"Настройки"_s, u"Открыть раздел «Настройки»"_s);
        fallback.resize(300, 272);
        // This tile stands outside the home screen, so its click reaches no router and has to be
        // seen through the signal.
        QSignalSpy opened(&fallback, &HomeTile::opened);
        QVERIFY(!fallback.hasArtwork());
        QVERIFY(!fallback.grab().isNull());
        QTest::mouseClick(&fallback, Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), u"/settings"_s);
    }

    void tilePicturesAreDecodedOncePerRun()
    {
        open(signedIn(u"ADMIN"_s));
        QVERIFY(m_screen->grab().width() > 0);
        // Copies of a QPixmap share one cacheKey and a separate decode gets a new one, so
        // comparing keys tells a shared picture from an equal-looking second decode.
        const QPixmap first = tile(u"/orders"_s)->artwork();
        QVERIFY(!first.isNull());
        // A second home screen shows the picture the first one decoded, not a new decode.
        HomeScreen second(*m_container, *m_router);
        second.resize(800, 900);
        QVERIFY(second.grab().width() > 0);
        const QPixmap again = requireChild<HomeTile>(&second, u"/orders"_s)->artwork();
        QCOMPARE(again.cacheKey(), first.cacheKey());
        // A different tile must have a different key; otherwise the equality above would prove
        // nothing.
        QVERIFY(tile(u"/catalog"_s)->artwork().cacheKey() != first.cacheKey());
    }

    void tileArtworkIsDecodedAtTheSizeItIsDrawn()
    {
        // A file of its own, so that no other tile of the run has decoded it already.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"orders.png"_s);
        // copy returns false when the source is missing, so the test stops here if the
        // application's assets are not in place.
        QVERIFY(QFile::copy(QDir(appDataDir()).filePath(u"assets/home/tiles/orders.png"_s), path));
        const QSize file = QImageReader(path).size();
        // The spec keeps a bare pointer to these bytes, so the array has to outlive the spec and
        // both tiles.
        const QByteArray artwork = path.toUtf8();
        const HomeTileSpec spec { "receipt_long", "/orders", 0xFF455A64, artwork.constData(),
            &S::tileOrders };

        // A card smaller than the file: the picture covers the card in device pixels and no
        // more, its aspect ratio kept.
        HomeTile small(spec, m_clock);
        small.resize(150, 137);
        const qreal ratio = small.devicePixelRatioF();
        // The picture area is the tile without its margin on both sides, turned into device pixels
        // and rounded up so that no edge stays uncovered.
        const QSize card(qCeil((150 - 2 * HomeTile::cardMargin) * ratio),
            qCeil((137 - 2 * HomeTile::cardMargin) * ratio));
        const QPixmap shrunk = small.artwork();
        QVERIFY(!shrunk.isNull());
        // Covering means that neither side is too short, and being no larger than needed means
        // that one side fits exactly. For example, a 300 x 200 file on a 100 x 80 card scales by
        // the larger of 0.33 and 0.4, which gives 120 x 80: the height fits and the width runs
        // over.
        QVERIFY2(shrunk.width() >= card.width() && shrunk.height() >= card.height(),
            qPrintable(u"%1x%2"_s.arg(shrunk.width()).arg(shrunk.height())));
        QVERIFY(shrunk.width() == card.width() || shrunk.height() == card.height());
        QVERIFY(shrunk.width() < file.width() && shrunk.height() < file.height());
        QVERIFY(!small.grab().isNull());

        // A card larger than the file: the file's own size, never more; the smaller card is
        // then served by that picture rather than by a decode of its own.
        HomeTile large(spec, m_clock);
        large.resize(file.width() * 2, file.height() * 2);
        const QPixmap full = large.artwork();
        QCOMPARE(full.size(), file);
        // The small tile is asked again and now answers with the full picture, although it
        // returned the shrunk one before. What artwork gives therefore depends on the best decode
        // available at the time, not on the tile's first answer.
        QCOMPARE(small.artwork().cacheKey(), full.cacheKey());
    }

    // The name is trimmed before it is judged. If nothing is left, or what is left equals the
    // user's e-mail, a general word for a user in the screen's language takes its place.
    void showsTheDisplayName_data()
    {
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("shown");
        QTest::newRow("trimmed") << u"  Анна Петрова \n"_s << QLocale(QLocale::Russian)
                                 << u"Анна Петрова"_s;
        QTest::newRow("empty") << u"  "_s << QLocale(QLocale::Russian) << u"Пользователь"_s;
        QTest::newRow("the e-mail")
            << u"anna@example.com"_s << QLocale(QLocale::Russian) << u"Пользователь"_s;
        QTest::newRow("the e-mail, padded")
            << u" anna@example.com "_s << QLocale(QLocale::Russian) << u"Пользователь"_s;
        QTest::newRow("nl") << u""_s << QLocale(QLocale::Dutch) << u"Gebruiker"_s;
        QTest::newRow("en") << u""_s << QLocale(QLocale::English) << u"User"_s;
    }

    // The role label is compared with the same Russian text in the Dutch and English rows as well:
    // the language changes the substitute name but not the role.
    void showsTheDisplayName()
    {
        QFETCH(QString, fullName);
        QFETCH(QLocale, locale);
        QFETCH(QString, shown);
        open(signedIn(u"FOREMAN"_s, fullName), 800, locale);
        QCOMPARE(requireChild<QLabel>(accountBar(), u"home-user-name"_s)->text(), shown);
        QCOMPARE(requireChild<QLabel>(accountBar(), u"home-user-role"_s)->text(),
            u"Бригадир — производство и монтаж"_s);
    }

    void badgeShowsUnread_data()
    {
        QTest::addColumn<std::optional<int>>("unread"); // none: the fetch fails
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("badge"); // empty: hidden
        // The 5 is never delivered, because complete is false; the badge has to stay hidden while
        // the fetch is open.
        QTest::newRow("loading") << std::optional(5) << false << u""_s;
        QTest::newRow("0") << std::optional(0) << true << u""_s;
        QTest::newRow("12") << std::optional(12) << true << u"12"_s;
        QTest::newRow("failed") << std::optional<int>() << true << u""_s;
    }

    void badgeShowsUnread()
    {
        QFETCH(std::optional<int>, unread);
        QFETCH(bool, complete);
        QFETCH(QString, badge);
        open(signedIn(u"WORKER"_s));
        if (complete) {
            if (unread)
                m_notices->fetch.complete(StaffNotificationsList { *unread, {} });
            else
                m_notices->fetch.completeError(std::make_exception_ptr(std::runtime_error("x")));
        }
        QCoreApplication::processEvents();
        Badge *label = child<Badge>(u"home-notifications-badge"_s);
        QTRY_COMPARE(label->isVisible(), !badge.isEmpty());
        if (!badge.isEmpty())
            QCOMPARE(label->text(), badge);
        // The button works in every row: neither a running nor a failed fetch may block the way to
        // the notifications.
        QVERIFY(child<QToolButton>(u"home-notifications"_s)->isEnabled());
    }

    // A count that cannot be fetched again stays as the last one known, marked as not current,
    // also on a home screen made anew; another organisation starts with none.
    void unreadCountOutlivesAFailedFetch()
    {
        open(signedIn(u"WORKER"_s));
        m_notices->fetch.complete(StaffNotificationsList { 7, {} });
        Badge *badge = child<Badge>(u"home-notifications-badge"_s);
        QTRY_VERIFY(badge->isVisible());
        QCOMPARE(badge->text(), u"7"_s);
        QVERIFY(!badge->isStale());

        // The new completer has to be in place before invalidate. The provider takes its future
        // when it is built again, and from the old completer it would get the 7 once more instead
        // of the failure.
        m_notices->fetch = Completer<StaffNotificationsList>();
        m_notices->fetch.completeError(std::make_exception_ptr(
            NetworkException(NetworkException::Kind::Socket, u"refused"_s)));
        m_container->invalidate(staffNotificationsProvider);
        QTRY_VERIFY(badge->isStale());
        QVERIFY(badge->isVisible());
        QCOMPARE(badge->text(), u"7"_s);
        QVERIFY(child<QToolButton>(u"home-notifications"_s)->toolTip().contains(u"не обновлено"_s));

        // The user comes back to home: a new screen, the fetch still failing.
        m_screen = std::make_unique<HomeScreen>(*m_container, *m_router);
        m_screen->show();
        // The old badge went with the old screen, so the pointer has to be fetched anew. The new
        // badge never saw a successful fetch, so its 7 must come from something that outlives the
        // screen.
        badge = child<Badge>(u"home-notifications-badge"_s);
        QTRY_VERIFY(badge->isStale());
        QCOMPARE(badge->text(), u"7"_s);

        // The server answers again.
        m_notices->fetch = Completer<StaffNotificationsList>();
        m_notices->fetch.complete(StaffNotificationsList { 2, {} });
        m_container->invalidate(staffNotificationsProvider);
        QTRY_VERIFY(!badge->isStale());
        QCOMPARE(badge->text(), u"2"_s);
    }

    // Exactly one subscription exists while the screen is shown. After the screen is destroyed the
    // count is polled, because the disposal need not happen within the reset itself.
    void watchesRealtimeWhileShown()
    {
        open(signedIn(u"WORKER"_s));
        QCOMPARE(*m_realtimeWatched, 1);
        m_screen.reset();
        QTRY_COMPARE(*m_realtimeWatched, 0);
    }

    // The clicks follow the order of the names, and the requested pages must come out in the same
    // order. ADMIN is needed because morning-summary is hidden for other roles. The location stays
    // at /home: the screen only asks for these pages and does not navigate to them.
    void actionsAskForTheirPages()
    {
        open(signedIn(u"ADMIN"_s));
        QSignalSpy pages(m_screen.get(), &HomeScreen::pageRequested);
        for (const char *name :
            { "home-notifications", "home-conversations", "morning-summary", "home-shift" })
            QTest::mouseClick(child<QToolButton>(QLatin1String(name)), Qt::LeftButton);
        QList<HomeScreen::Page> asked;
        for (const auto &call : pages)
            asked.append(call.at(0).value<HomeScreen::Page>());
        QCOMPARE(asked,
            (QList { HomeScreen::Page::Notifications, HomeScreen::Page::Conversations,
                HomeScreen::Page::MorningSummary, HomeScreen::Page::Shift }));
        QCOMPARE(m_router->location(), u"/home"_s);
    }

    // "Смена" opens the shift page over the home page, and its back arrow closes it.
    void shiftOpensOverHome()
    {
        // The plain HomeScreen only emits a request, so seeing the page open takes the application
        // fixture. It has its own backend, clock and router; the members made by init play no part
        // here.
        AppScreenFixture app;
        app.init(DateTime::local(2026, 3, 2, 9, 0, 0));
        // Both timesheet replies are empty lists, which leaves the shift page with nothing to show
        // but the state "Не на смене" awaited below.
        app.backend->on(u"GET"_s, u"/api/timesheet/days"_s,
            FakeReply::json(
                nlohmann::ordered_json { { "days", nlohmann::ordered_json::array() } }));
        app.backend->on(u"GET"_s, u"/api/timesheet/approvals"_s,
            FakeReply::json(
                nlohmann::ordered_json { { "approvals", nlohmann::ordered_json::array() } }));
        app.start(u"/home"_s, AppScreenFixture::Options {});
        QToolButton *button = nullptr;
        // The button is looked up anew on each attempt, and waiting for it to be visible matters
        // because a click on a hidden widget would not open anything.
        QVERIFY(waitUntil([&] {
            button = app.view->findChild<QToolButton *>(u"home-shift"_s);
            return button && button->isVisible();
        }));
        QTest::mouseClick(button, Qt::LeftButton);
        ShiftScreen *shift = nullptr;
        QVERIFY(
            waitUntil([&] { return (shift = app.view->findChild<ShiftScreen *>()) != nullptr; }));
        QVERIFY(waitUntil([&] {
            auto *state = shift->findChild<QLabel *>(u"shift-state"_s);
            return state && state->text() == u"Не на смене"_s;
        }));
        QCOMPARE(app.router->location(), u"/home"_s);
        // The guarded pointer turns null when the page is destroyed. That is polled, since the
        // page may be deleted only after the signal handler has returned.
        QPointer<ShiftScreen> page = shift;
        Q_EMIT shift->backRequested();
        QTRY_VERIFY(!page);
        app.stop();
    }

    // The bar's status belongs to one tenant and one user. Changing the name or the role keeps the
    // bar and its status, while a new tenant or a new user brings back the initial status. Both
    // kinds of change are made under a screen that stays open.
    void accountBarStartsAfreshForAnotherTenantOrUser()
    {
        // Without a tenant the synchronisation fails at once, which gives the bar a status that
        // differs from the initial one and can be followed through the changes below.
        open(signedIn(u"ADMIN"_s, u"Анна"_s, std::nullopt));
        QTest::mouseClick(
            requireChild<QToolButton>(accountBar(), u"home-server-sync"_s), Qt::LeftButton);
        QTRY_COMPARE(syncStatus(), u"Не удалось синхронизировать"_s);

        // The same tenant and user renamed: the status stays.
        QPointer<HomeAccountBar> before = accountBar();
        setAuth(signedIn(u"MANAGER"_s, u"Анна К."_s, std::nullopt));
        QCOMPARE(accountBar(), before.data());
        QCOMPARE(syncStatus(), u"Не удалось синхронизировать"_s);
        QCOMPARE(requireChild<QLabel>(accountBar(), u"home-user-name"_s)->text(), u"Анна К."_s);
        QVERIFY(!child<QToolButton>(u"morning-summary"_s)->isVisible());

        setAuth(signedIn(u"MANAGER"_s, u"Анна К."_s, u"t-2"_s));
        QCOMPARE(syncStatus(), u"Синхронизировать"_s);
        QTest::mouseClick(
            requireChild<QToolButton>(accountBar(), u"home-server-sync"_s), Qt::LeftButton);
        // With a tenant the run gets as far as the backend, where nothing is set up to answer, so
        // it ends with errors instead of failing outright.
        QTRY_VERIFY(!accountBar()->isSyncing());
        QCOMPARE(syncStatus(), u"Есть ошибки синхронизации"_s);
        before = accountBar();
        setAuth(signedIn(u"MANAGER"_s, u"Анна К."_s, u"t-2"_s, u"u-2"_s));
        // The other user has a different bar object, not the old one with its text reset. The old
        // bar may be deleted a little later, which is why its end is polled below.
        QVERIFY(accountBar() != before.data());
        QCOMPARE(syncStatus(), u"Синхронизировать"_s);
        QTRY_VERIFY(!before);
    }

    // A missing tenant and an empty one must behave alike, although only the first is an empty
    // optional.
    void syncWithoutTenantFails_data()
    {
        QTest::addColumn<std::optional<QString>>("tenantId");
        QTest::newRow("none") << std::optional<QString>();
        QTest::newRow("empty") << std::optional(u""_s);
    }

    void syncWithoutTenantFails()
    {
        QFETCH(std::optional<QString>, tenantId);
        open(signedIn(u"ADMIN"_s, u"Анна"_s, tenantId));
        QTest::mouseClick(
            requireChild<QToolButton>(accountBar(), u"home-server-sync"_s), Qt::LeftButton);
        QTRY_VERIFY(!accountBar()->isSyncing());
        QCOMPARE(syncStatus(), u"Не удалось синхронизировать"_s);
        QVERIFY(!SnackBar::current(m_screen.get()));
        // The run is given up before any request is sent, so the backend must not have been
        // contacted.
        QCOMPARE(m_backend->requestCount(), 0);
    }

    void syncRunsTheTenantsFullSync()
    {
        // The run passes only if requests carry the token that open puts into the store. Two
        // patterns answer the feeds and the id lists; each reply is empty and has hasMore set to
        // false, so one page per list is enough.
        m_backend->requireBearerToken(u"token-1"_s);
        m_backend->on(u"GET"_s, QRegularExpression(u"/api/.*/sync.*"_s),
            FakeReply::json(Json { { "items", Json::array() }, { "deletedIds", Json::array() },
                { "hasMore", false } }));
        m_backend->on(u"GET"_s, QRegularExpression(u"/api/.*/ids"_s),
            FakeReply::json(Json { { "ids", Json::array() }, { "hasMore", false } }));
        open(signedIn(u"ADMIN"_s));

        QTest::mouseClick(
            requireChild<QToolButton>(accountBar(), u"home-server-sync"_s), Qt::LeftButton);
        // Checked without waiting: the click itself has to switch the status, before any reply can
        // arrive.
        QCOMPARE(syncStatus(), u"Синхронизация…"_s);
        QTRY_VERIFY(!accountBar()->isSyncing());
        // The time comes from the fake clock, which init sets to 07:05:00.
        QCOMPARE(syncStatus(), u"Последний обмен: 07:05"_s);
        QVERIFY(m_backend->requestCount() > 0);
        // Shows that the two patterns above cover all that a full run asks of the backend; a
        // request to any other address would be listed here.
        QCOMPARE(m_backend->unexpectedRequests(), QStringList());
        QVERIFY(!SnackBar::current(m_screen.get()));
    }

    void syncErrorsShowANotice()
    {
        // Nothing answers the feeds: every pull fails.
        open(signedIn(u"ADMIN"_s));
        QTest::mouseClick(
            requireChild<QToolButton>(accountBar(), u"home-server-sync"_s), Qt::LeftButton);
        QTRY_VERIFY(!accountBar()->isSyncing());
        QCOMPARE(syncStatus(), u"Есть ошибки синхронизации"_s);
        QVERIFY(accountBar()->hasErrorMark());
        // The notice is looked up on the screen, not on the bar, so it belongs to the whole page.
        SnackBar *notice = SnackBar::current(m_screen.get());
        QVERIFY(notice);
        QCOMPARE(notice->text(),
            u"Часть данных не синхронизирована. Проверьте соединение и повторите попытку."_s);
        // The notice's time runs on the fake clock too, so 4 seconds pass without waiting. Its
        // removal is polled, as it may need a turn of the event loop.
        m_clock->advance(4s);
        QTRY_VERIFY(!SnackBar::current(m_screen.get()));
    }

    // The rows fit a height of 16 + 56 * scale kept between 72 and 200. A scale of 1.5 gives 16 +
    // 84 = 100 and 3 gives 16 + 168 = 184; 0.5 would give 44 and is raised to 72, and 4 would give
    // 240 and is cut to 200.
    void accountBarHeightFollowsTextSize_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<int>("height");
        QTest::newRow("0.5") << 0.5 << 72;
        QTest::newRow("1") << 1.0 << 72;
        QTest::newRow("1.5") << 1.5 << 100;
        QTest::newRow("3") << 3.0 << 184;
        QTest::newRow("4") << 4.0 << 200;
    }

    // The height is a static function of the scale, so this test needs neither open nor a screen.
    void accountBarHeightFollowsTextSize()
    {
        QFETCH(qreal, scale);
        QFETCH(int, height);
        QCOMPARE(HomeScreen::accountBarHeight(scale), height);
    }
};

LAPIDOR_TEST_MAIN(TestHomeScreen)
} // namespace tst_home_screen
#include "tst_home_screen.moc"
