/*
 * Checks how a location and the state of the session together decide which pages exist and which
 * one is shown. Most tests build a router with makeRouter() over a scripted session, move it with
 * go(), push() and pop(), and compare its location and stack; where widgets matter, a RouterView
 * is put on the router and its pages and shell are inspected. Session changes go through the auth
 * notifier of the shared container, and the router follows them by itself, so their effects are
 * awaited with the QTRY macros. The container has to outlive the router made from it, and the
 * temporary folder has to outlive the container, whose database file lies in it.
 */
#include "core/auth/auth_providers.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/providers/locale_provider.h"
#include "core/router/app_router.h"
#include "core/router/leave_guard.h"
#include "core/router/missing_route_param_screen.h"
#include "core/router/route_table.h"
#include "core/router/router_view.h"
#include "core/router/screen_registry.h"
#include "core/widgets/adaptive_scaffold.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;

// Lets the type be a column of a test's data table. The macro works only at global scope, which is
// also why the test's namespace is closed and reopened further down for its own enums.
Q_DECLARE_METATYPE(lapidor::RouteArguments)

namespace tst_app_router {

namespace {

enum class Session { SignedOut, Loading, SignedIn };

// Loading and SignedOut are both unauthenticated and differ only in isLoading. Only SignedIn gets
// an organisation, and no user is set here; tests that compare users call signedInAs().
AuthState sessionState(Session session)
{
    AuthState state = AuthState::cleared();
    state.isLoading = session == Session::Loading;
    state.authenticated = session == Session::SignedIn;
    if (state.authenticated)
        state.tenantId = QStringLiteral("t-1");
    return state;
}

// The session as the test sets it; nothing is restored from storage.
class ScriptedAuth : public AuthNotifier
{
public:
    explicit ScriptedAuth(AuthState initial)
        : m_initial(std::move(initial))
    { }
    // Gives only the first state; later ones come from setState() on the notifier.
    AuthState build(Ref &) override { return m_initial; }

private:
    AuthState m_initial;
};

// A screen that shows what its route handed it.
class ProbeScreen : public QLabel
{
public:
    // Keeps a copy of the arguments for the test to compare. The object name carries the route's
    // name, so the page of the route "login" is found as "probe-login".
    explicit ProbeScreen(const RouteMatch &match)
        : arguments(match.arguments)
    {
        setObjectName(QStringLiteral("probe-") + match.name);
    }
    RouteArguments arguments;
};

// A page whose input leaving would lose, as the test sets it.
class GuardedScreen : public QLabel, public LeaveGuard
{
public:
    // Registers itself as the guard of its own page key, so the router can ask this page about
    // unsaved input when the session ends.
    GuardedScreen(const PageContext &context, bool unsaved)
        : m_router(&context.router)
        , m_key(context.match.pageKey)
        , m_unsaved(unsaved)
    {
        setObjectName(QStringLiteral("guarded-") + context.match.name);
        context.router.setLeaveGuard(m_key, this);
    }
    // Takes the guard back so that the router is not left with a pointer to a dead page. The
    // QPointer is null if the router was destroyed first, and then there is nothing to take back.
    ~GuardedScreen() override
    {
        if (m_router)
            m_router->setLeaveGuard(m_key, nullptr);
    }
    // Does not object to leaving, so what the router does with the page depends on
    // holdsUnsavedInput() alone.
    bool mayLeave() override { return true; }
    bool holdsUnsavedInput() const override { return m_unsaved; }

private:
    QPointer<AppRouter> m_router;
    QString m_key;
    bool m_unsaved;
};

// Puts the organisation both in the user and in the state itself, so the two agree. Different ids
// give the sign-in of another person or another organisation.
AuthState signedInAs(const QString &userId, const QString &tenantId)
{
    AuthState state = sessionState(Session::SignedIn);
    state.user = User { userId, userId + QStringLiteral("@acme.by"), userId, "ADMIN", tenantId };
    state.tenantId = tenantId;
    return state;
}

// How a signed-in session ends.
enum class SessionEnd { Refused, SignedOut, AccessEnded };

} // namespace

} // namespace tst_app_router
Q_DECLARE_METATYPE(tst_app_router::Session)
Q_DECLARE_METATYPE(tst_app_router::SessionEnd)
namespace tst_app_router {

class TestAppRouter : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The router gets a reference to this container, so it must stay alive as long as a router
    // from makeRouter() is in use.
    std::unique_ptr<ProviderContainer> m_container;
    // Handed to the routers as a shared pointer, so a test can add its own screens before a view
    // asks for them.
    std::shared_ptr<ScreenRegistry> m_screens;

    // Replaces the container of an earlier call, which ends the life of everything an older router
    // refers to. Use one router at a time: let the old one go before calling this again.
    std::shared_ptr<AppRouter> makeRouter(Session session, const QString &initial = QString(),
        const QLocale &locale = QLocale(QLocale::Russian))
    {
        const QString dbPath = m_dir->filePath(QStringLiteral("lapidor.db"));
        // Replaces the session, the language and the database, so that nothing depends on the
        // machine's own state. The factories capture by value because they may run after this
        // function has returned.
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            authProvider.overrideWith(
                [session] { return std::make_shared<ScriptedAuth>(sessionState(session)); }),
            localeProvider.overrideWith(
                [locale] { return std::make_shared<LocaleNotifier>(locale); }),
            appDatabaseProvider.overrideWith([dbPath](Ref &ref) {
                return std::make_shared<AppDatabase>(
                    createDatabaseConnection(dbPath), ref.read(clockProvider));
            }),
        });
        return std::make_shared<AppRouter>(*m_container, m_screens, initial);
    }

    // Changes the session of the running container, as a sign-in or sign-out would. The router may
    // react only once the event loop runs, so wait for the result with QTRY.
    void setSession(Session session)
    {
        m_container->read(authProvider.notifier())->setState(sessionState(session));
    }

private Q_SLOTS:
    // Runs before each row of a data table, so every row starts with an empty folder and a fresh
    // registry. Only two screens are registered; other routes show page-not-found unless a test
    // adds theirs, and some tests count on that.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_screens = std::make_shared<ScreenRegistry>();
        m_screens->registerScreen(QStringLiteral("order-detail"),
            [](const PageContext &c) { return new ProbeScreen(c.match); });
        m_screens->registerScreen(QStringLiteral("configurator"),
            [](const PageContext &c) { return new ProbeScreen(c.match); });
    }

    void cleanup()
    {
        // A shell asked the database for its first count: let it arrive before the end.
        if (m_container && m_container->exists(pendingSyncCountProvider))
            QVERIFY(waitUntil(
                [this] { return !m_container->read(pendingSyncCountProvider).isLoading(); }));
        // The container goes before the folder, because the database it may hold open is a file in
        // that folder.
        m_container.reset();
        m_dir.reset();
    }

    // The rule by session: signed out, only the sign-in and registration pages are reachable;
    // while loading, nothing is redirected; signed in, those two pages lead to home and any other
    // location is kept, known or not.
    void redirects_data()
    {
        QTest::addColumn<Session>("session");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expected");

        const Session out = Session::SignedOut, loading = Session::Loading, in = Session::SignedIn;
        QTest::newRow("out /login") << out << "/login"
                                    << "/login";
        // The query must survive, since it carries the invite code to the registration page.
        QTest::newRow("out /register?code") << out << "/register?code=X"
                                            << "/register?code=X";
        QTest::newRow("out /home") << out << "/home"
                                   << "/login";
        QTest::newRow("out record") << out << "/orders/o-1"
                                    << "/login";
        QTest::newRow("out unknown") << out << "/nowhere"
                                     << "/login";
        // The public pages are matched by the whole path. A test on the prefix "/login" would let
        // this location through.
        QTest::newRow("out /loginx") << out << "/loginx"
                                     << "/login";
        QTest::newRow("loading /home") << loading << "/home"
                                       << "/home";
        QTest::newRow("loading /login") << loading << "/login"
                                        << "/login";
        QTest::newRow("loading unknown") << loading << "/nowhere"
                                         << "/nowhere";
        // The query is no return address: the user lands at home and not at /orders.
        QTest::newRow("in /login with query") << in << "/login?next=%2Forders"
                                              << "/home";
        QTest::newRow("in /register") << in << "/register?code=LP-AAAA-BBBB"
                                      << "/home";
        QTest::newRow("in /home") << in << "/home"
                                  << "/home";
        QTest::newRow("in record") << in << "/orders/o-1"
                                   << "/orders/o-1";
        // An unknown location is no matter for the redirect; it stays, and the view shows
        // page-not-found for it.
        QTest::newRow("in unknown") << in << "/nowhere"
                                    << "/nowhere";
    }

    void redirects()
    {
        QFETCH(Session, session);
        QFETCH(QString, location);
        QFETCH(QString, expected);

        auto router = makeRouter(session);
        router->go(location);
        QCOMPARE(router->location(), expected);
        // go() replaces the stack, and a redirect must not leave the refused page below the one it
        // leads to.
        QCOMPARE(router->stack().size(), 1);
        // push passes the same rule.
        router->go(QStringLiteral("/login"));
        // For a signed-in row the go() before this has itself ended at /home, so the push starts
        // from there.
        router->push(location);
        QCOMPARE(router->location(), expected);
    }

    // An empty start and "/" both mean home.
    void startsAtHomeUnlessGivenAnotherRoute_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << ""
                              << "/home";
        QTest::newRow("root") << "/"
                              << "/home";
        QTest::newRow("given") << "/orders"
                               << "/orders";
    }

    void startsAtHomeUnlessGivenAnotherRoute()
    {
        QFETCH(QString, initial);
        QFETCH(QString, expected);
        // The router is a temporary that dies at the end of this statement, before the next
        // makeRouter() call replaces the container.
        QCOMPARE(makeRouter(Session::SignedIn, initial)->location(), expected);
        // Signed out, the start is sent on to the sign-in page.
        QCOMPARE(makeRouter(Session::SignedOut, initial)->location(), QStringLiteral("/login"));
    }

    void sessionChangesRerunTheRule()
    {
        // While loading a signed-out user stays where they asked to be.
        auto router = makeRouter(Session::Loading, QStringLiteral("/orders"));
        QCOMPARE(router->location(), QStringLiteral("/orders"));
        setSession(Session::SignedOut);
        QTRY_COMPARE(router->location(), QStringLiteral("/login"));

        // Signing in from the login page leads home, not back to the /orders asked for at the
        // start.
        setSession(Session::SignedIn);
        QTRY_COMPARE(router->location(), QStringLiteral("/home"));

        router->go(QStringLiteral("/orders/o-7"));
        setSession(Session::SignedOut);
        QTRY_COMPARE(router->location(), QStringLiteral("/login"));
    }

    // When the server refuses a session, pages with unsaved input wait under the sign-in page.
    // They come back only for the same user in the same organisation; for anyone else they are
    // dropped. "held" says whether the pages should wait, and "landing" is the location after the
    // next sign-in.
    void refusedSessionHoldsPagesWithUnsavedInput_data()
    {
        QTest::addColumn<bool>("unsaved");
        QTest::addColumn<SessionEnd>("end");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("tenantId");
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("landing"); // empty: the held pages are back

        QTest::newRow("same user and organisation") << true << SessionEnd::Refused << "u-1"
                                                    << "t-1" << true << "";
        QTest::newRow("another user") << true << SessionEnd::Refused << "u-2"
                                      << "t-1" << true << "/orders";
        QTest::newRow("another organisation") << true << SessionEnd::Refused << "u-1"
                                              << "t-2" << true << "/orders";
        // Nothing to lose: the sign-in page as always, and its sign-in lands at home.
        QTest::newRow("nothing unsaved") << false << SessionEnd::Refused << "u-1"
                                         << "t-1" << false << "/home";
        // The local data is wiped on these ends: nothing waits for the next sign-in.
        QTest::newRow("deliberate sign-out") << true << SessionEnd::SignedOut << "u-1"
                                             << "t-1" << false << "/home";
        QTest::newRow("access period over") << true << SessionEnd::AccessEnded << "u-1"
                                            << "t-1" << false << "/home";
    }

    void refusedSessionHoldsPagesWithUnsavedInput()
    {
        QFETCH(bool, unsaved);
        QFETCH(SessionEnd, end);
        QFETCH(QString, userId);
        QFETCH(QString, tenantId);
        QFETCH(bool, held);
        QFETCH(QString, landing);
        // Registered here and not in init(), because each row decides whether the form holds
        // unsaved input.
        m_screens->registerScreen(QStringLiteral("orders-create"),
            [unsaved](const PageContext &c) { return new GuardedScreen(c, unsaved); });
        m_screens->registerScreen(
            QStringLiteral("login"), [](const PageContext &c) { return new ProbeScreen(c.match); });
        auto router = makeRouter(Session::SignedIn, QStringLiteral("/orders/o-1"));
        auto auth = m_container->read(authProvider.notifier());
        // The session from makeRouter() has no user. This sets the identity, u-1 in t-1, with
        // which the later sign-in is compared.
        auth->setState(signedInAs(QStringLiteral("u-1"), QStringLiteral("t-1")));
        RouterView view(router);
        view.resize(800, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        router->push(QStringLiteral("/orders/create"));
        // Tracked by QPointer so that the test can tell a page that was kept from one that was
        // deleted. The record page is at index 0, below the form, and stays null if the push did
        // not give a stack of two.
        QPointer<QWidget> detail = router->stack().size() == 2 ? view.widget(0) : nullptr;
        QPointer<QWidget> form = view.currentPage();
        QCOMPARE(form->objectName(), QStringLiteral("guarded-orders-create"));

        AuthState ended = AuthState::cleared();
        // Error and accessExpired arrive together in one state change, which marks a refusal. A
        // deliberate sign-out is the cleared state with neither of them.
        if (end == SessionEnd::Refused) {
            ended.error = QStringLiteral("Сессия истекла — войдите заново");
            ended.accessExpired = true;
        }
        auth->setState(ended);
        // The plain cleared state has already been set by now, so this end must be treated like a
        // sign-out even though its last state looks like a refusal.
        if (end == SessionEnd::AccessEnded) {
            // The access watch signs out first, then names the reason.
            auth->setState(
                ended.copyWith({ .error = QStringLiteral("Срок доступа истёк 05.03.2026. "
                                                         "Обратитесь к руководителю организации"),
                    .accessExpired = true }));
        }
        if (held) {
            // The sign-in page covers the stack; every page of it waits unchanged, hidden.
            QTRY_VERIFY(view.currentWidget()
                && view.currentWidget()->objectName() == QStringLiteral("probe-login"));
            QVERIFY(router->holdsPages());
            // While pages are held, the router's location and the view's currentPage() still name
            // the form; only currentWidget() is the sign-in page.
            QCOMPARE(router->location(), QStringLiteral("/orders/create"));
            QCOMPARE(router->stack().size(), 2);
            QVERIFY(form && !form->isVisible());
            QVERIFY(detail);
            QCOMPARE(view.currentPage(), form.data());
        } else {
            // Without a hold the usual redirect applies and the form is destroyed, not merely
            // hidden.
            QTRY_COMPARE(router->location(), QStringLiteral("/login"));
            QVERIFY(!router->holdsPages());
            QTRY_VERIFY(!form);
        }

        auth->setState(signedInAs(userId, tenantId));
        // The same user is back: the sign-in page goes away and the very same widgets are shown
        // again, so the typed input is still there. Comparing pointers proves that the form was
        // not rebuilt.
        if (landing.isEmpty()) {
            QTRY_VERIFY(!router->holdsPages());
            QCOMPARE(view.currentWidget(), view.widget(view.count() - 1));
            QCOMPARE(view.currentPage(), form.data());
            QVERIFY(form->isVisible());
            QCOMPARE(router->stack().size(), 2);
            QTRY_VERIFY(!view.findChild<QWidget *>(QStringLiteral("probe-login")));
        } else {
            // Nothing of the old stack may reach this session. After a hold for someone else the
            // location is /orders, not the held /orders/create; without a hold it is home.
            QTRY_COMPARE(router->location(), landing);
            QVERIFY(!router->holdsPages());
            QTRY_VERIFY(!form);
            QTRY_VERIFY(!detail);
        }
    }

    // A session that cannot be read is not the same as being signed out: the router must log a
    // warning and stay where it is. The test needs its own container because makeRouter() always
    // scripts a readable session.
    void unreadableSessionDoesNotRedirect()
    {
        class BrokenAuth : public AuthNotifier
        {
        public:
            AuthState build(Ref &) override { throw std::runtime_error("keyring locked"); }
        };
        ProviderContainer container(
            { authProvider.overrideWith([] { return std::make_shared<BrokenAuth>(); }) });
        // Has to come before the router is built, since the warning is expected during its
        // construction. QTest fails the test if the message never comes.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("Session unreadable.*keyring locked"));
        AppRouter router(container, m_screens, QStringLiteral("/orders"));
        QCOMPARE(router.location(), QStringLiteral("/orders"));
    }

    // Tells three outcomes apart: a route with its arguments, a route whose id in the path was
    // rejected (name kept, missingParameter true, no arguments), and no route at all (empty name).
    void routeTable_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("missingParameter");
        QTest::addColumn<RouteArguments>("arguments");

        // The longest id that is accepted; the row with one more character must be rejected.
        const QString max = QString(128, u'a');
        const auto id = [](const QString &v) {
            RouteArguments a;
            a.id = v;
            return a;
        };
        QTest::newRow("plain id") << "/orders/o-1"
                                  << "order-detail" << false << id("o-1");
        // Decoding gives a space, o_1 and a tab; the blanks at both ends are cut off before the id
        // is checked.
        QTest::newRow("id trimmed") << "/orders/%20o_1%09"
                                    << "order-detail" << false << id("o_1");
        QTest::newRow("128 chars") << "/orders/" + max << "order-detail" << false << id(max);
        QTest::newRow("129 chars") << "/orders/" + max + "b"
                                   << "order-detail" << true << RouteArguments {};
        QTest::newRow("full stop") << "/orders/a.b"
                                   << "order-detail" << true << RouteArguments {};
        // The path must be split before it is decoded. Decoded first, this would be /orders/a/b,
        // with one segment more and no match for the order page; here the slash stays within the
        // id and makes it invalid.
        QTest::newRow("encoded slash") << "/orders/a%2Fb"
                                       << "order-detail" << true << RouteArguments {};
        // The bytes D0 B0 are the Cyrillic letter that looks like a Latin "a". Ids take ASCII
        // letters only.
        QTest::newRow("non-ascii letter") << "/orders/%D0%B0"
                                          << "order-detail" << true << RouteArguments {};
        // Two spaces are trimmed to nothing, which counts as a missing id.
        QTest::newRow("blank") << "/orders/%20%20"
                               << "order-detail" << true << RouteArguments {};
        QTest::newRow("edit") << "/orders/O-9/edit"
                              << "order-edit" << false << id("O-9");

        RouteArguments withCustomer;
        withCustomer.customerId = QStringLiteral("c-1");
        // In a query "+" stands for a space, so the value is read as " c-1 " and trimmed to "c-1".
        QTest::newRow("order for customer") << "/orders/create?customerId=+c-1+"
                                            << "orders-create" << false << withCustomer;
        // A bad optional value in the query is dropped and the page still opens, unlike a bad id
        // in the path, which makes the page not found.
        QTest::newRow("bad customer dropped") << "/orders/create?customerId=c!1"
                                              << "orders-create" << false << RouteArguments {};
        // The id in the path belongs to the customer and not to the record being created, so it
        // fills customerId and leaves id empty.
        QTest::newRow("new deceased") << "/customers/c-1/deceased/create"
                                      << "deceased-create" << false << withCustomer;
        // The word "deceased" would itself pass as a customer id, so the fixed segment has to win
        // over the parameter.
        QTest::newRow("deceased is not a customer") << "/customers/deceased/d-1"
                                                    << "deceased-detail" << false << id("d-1");
        QTest::newRow("customer") << "/customers/c-1"
                                  << "customer-detail" << false << id("c-1");
        QTest::newRow("customer trailing slash") << "/customers/c-1/"
                                                 << "customer-detail" << false << id("c-1");

        RouteArguments forOrder;
        forOrder.orderId = QStringLiteral("o-2");
        QTest::newRow("task for order") << "/tasks/create?orderId=o-2"
                                        << "tasks-create" << false << forOrder;
        // An empty value counts as absent.
        QTest::newRow("task without order") << "/tasks/create?orderId="
                                            << "tasks-create" << false << RouteArguments {};

        RouteArguments code;
        // Kept as it came, blanks included, unlike the ids.
        code.inviteCode = QStringLiteral(" LP-AB12-CD34 ");
        QTest::newRow("invite code untrimmed") << "/register?code=%20LP-AB12-CD34%20"
                                               << "register" << false << code;
        QTest::newRow("register without code") << "/register"
                                               << "register" << false << RouteArguments {};

        // "compare" has the form of a valid id, so the fixed route must be tried before the one
        // with a parameter.
        QTest::newRow("compare before detail") << "/catalog/compare"
                                               << "catalog-compare" << false << RouteArguments {};
        QTest::newRow("shell child") << "/tasks/kanban"
                                     << "kanban" << false << RouteArguments {};
        QTest::newRow("case matters") << "/Orders"
                                      << "" << false << RouteArguments {};
        // A route has to match the whole path; a known beginning with something left over is no
        // match.
        QTest::newRow("unknown") << "/orders/o-1/items"
                                 << "" << false << RouteArguments {};
    }

    void routeTable()
    {
        QFETCH(QString, location);
        QFETCH(QString, name);
        QFETCH(bool, missingParameter);
        QFETCH(RouteArguments, arguments);

        // Matching needs neither a router nor a session, so the redirect rule plays no part in
        // these rows.
        const RouteMatch match = matchLocation(location);
        QCOMPARE(match.name, name);
        QCOMPARE(match.missingParameter, missingParameter);
        // Both failures count as not found, but only an unmatched location is kept in the error.
        // For /orders/a.b the error is empty, which is why its page has no detail line.
        QCOMPARE(match.notFound(), name.isEmpty() || missingParameter);
        QVERIFY(match.arguments == arguments);
        QCOMPARE(match.error, name.isEmpty() ? location : QString());
    }

    void pagesShowTheirScreensOrPageNotFound()
    {
        auto router = makeRouter(Session::SignedIn);
        RouterView view(router);
        view.resize(800, 600);

        // A registered screen gets the checked id.
        router->go(QStringLiteral("/orders/%20abc%20"));
        // ProbeScreen has no Q_OBJECT macro, so qobject_cast cannot be used on it.
        auto *probe = dynamic_cast<ProbeScreen *>(view.currentPage());
        QVERIFY(probe);
        QCOMPARE(probe->arguments.id, std::optional<QString>(QStringLiteral("abc")));
        QVERIFY(!view.currentShell());

        // A malformed id: page-not-found without a detail line.
        router->go(QStringLiteral("/orders/a.b"));
        QVERIFY(qobject_cast<MissingRouteParamScreen *>(view.currentPage()));
        QVERIFY(!view.currentPage()->findChild<QLabel *>(QStringLiteral("page-not-found-detail")));

        // No route: the location is the detail line, and no shell is around it.
        router->go(QStringLiteral("/nowhere?x=1"));
        QVERIFY(!view.currentShell());
        // The detail line shows the whole location with its query.
        QCOMPARE(requireChild<QLabel>(view.currentPage(), QStringLiteral("page-not-found-detail"))
                     ->text(),
            QStringLiteral("/nowhere?x=1"));

        // A section without its screen yet: page-not-found inside the shell.
        router->go(QStringLiteral("/orders"));
        QVERIFY(view.currentShell());
        QVERIFY(qobject_cast<MissingRouteParamScreen *>(view.currentPage()));
        QCOMPARE(requireChild<QLabel>(view.currentPage(), QStringLiteral("page-not-found-detail"))
                     ->text(),
            QStringLiteral("/orders"));

        // Its button goes home.
        router->go(QStringLiteral("/nowhere"));
        requireChild<QPushButton>(view.currentPage(), QStringLiteral("page-not-found-home"))
            ->click();
        QCOMPARE(router->location(), QStringLiteral("/home"));
    }

    void pageNotFoundTexts_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("button");
        QTest::newRow("ru")
            << QLocale(QLocale::Russian) << "Страница не найдена"
            << "Не удалось открыть страницу: отсутствует обязательный параметр в адресе."
            << "На главную";
        // The locale names Belgium, so the texts must be chosen by language and not only for the
        // Netherlands.
        QTest::newRow("nl") << QLocale(QLocale::Dutch, QLocale::Belgium) << "Pagina niet gevonden"
                            << "De pagina kan niet worden geopend: er ontbreekt een verplichte "
                               "parameter in het adres."
                            << "Naar startpagina";
        QTest::newRow("en")
            << QLocale(QLocale::English) << "Page not found"
            << "Could not open the page: a required parameter is missing from the address."
            << "Go to home";
    }

    void pageNotFoundTexts()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, button);
        // The malformed id leads straight to the page under test, and the locale is fixed in the
        // container before the view builds it.
        auto router = makeRouter(Session::SignedIn, QStringLiteral("/orders/a.b"), locale);
        RouterView view(router);
        QWidget *page = view.currentPage();
        QCOMPARE(requireChild<QLabel>(page, QStringLiteral("page-not-found-title"))->text(), title);
        QCOMPARE(
            requireChild<QLabel>(page, QStringLiteral("page-not-found-message"))->text(), message);
        QCOMPARE(
            requireChild<QPushButton>(page, QStringLiteral("page-not-found-home"))->text(), button);
    }

    void nothingIsBuiltUntilTheSessionIsKnown_data()
    {
        QTest::addColumn<Session>("session");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("shell");
        QTest::newRow("signed out: the sign-in page") << Session::SignedOut << "/login"
                                                      << "probe-login" << false;
        QTest::newRow("signed in: home in the shell") << Session::SignedIn << "/home"
                                                      << "probe-home" << true;
    }

    // Pages must wait until the redirect is settled. Otherwise a signed-out user's start would
    // build the home page and its shell only to throw them away for the sign-in page.
    void nothingIsBuiltUntilTheSessionIsKnown()
    {
        QFETCH(Session, session);
        QFETCH(QString, location);
        QFETCH(QString, page);
        QFETCH(bool, shell);
        // Shared, so that the copies of the lambda in the registry add to the same list the test
        // reads.
        auto built = std::make_shared<QStringList>();
        for (const QString &name : { QStringLiteral("login"), QStringLiteral("home") }) {
            m_screens->registerScreen(name, [built](const PageContext &c) {
                built->append(c.match.name);
                return new ProbeScreen(c.match);
            });
        }
        auto router = makeRouter(Session::Loading);
        RouterView view(router);
        view.resize(800, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Navigation while loading changes the stack but still builds nothing.
        router->go(QStringLiteral("/home"));
        QCoreApplication::processEvents();
        QVERIFY(!router->sessionKnown());
        QCOMPARE(view.count(), 0);
        // Only the view's own offline notice: no page.
        const auto children = view.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        QVERIFY(std::all_of(children.begin(), children.end(), [](const QWidget *child) {
            return child->objectName() == QStringLiteral("offline-chip");
        }));
        QVERIFY(!view.currentPage());
        QVERIFY(built->isEmpty());

        // From here the view may build. Signed out, the stack moves from /home to /login first, so
        // the list must hold "login" alone.
        setSession(session);
        QTRY_VERIFY(view.currentPage());
        QVERIFY(router->sessionKnown());
        QCOMPARE(router->location(), location);
        QCOMPARE(view.currentPage()->objectName(), page);
        QCOMPARE(view.currentShell() != nullptr, shell);
        // Counts the shells in the whole widget tree, so one that was built and left hidden is
        // noticed as well.
        QCOMPARE(view.findChildren<AdaptiveScaffold *>().size(), shell ? 1 : 0);
        // Each page is built once: none was thrown away for a redirect.
        QCOMPARE(*built, QStringList { location.mid(1) });

        // A later loading state (a sign-in under way) keeps what is shown.
        AuthState busy = sessionState(session);
        // For the signed-in row this state is authenticated and loading at once; for the
        // signed-out row it equals the loading state of the start. In both cases the session stays
        // known and the page stays up.
        busy.isLoading = true;
        m_container->read(authProvider.notifier())->setState(busy);
        QCoreApplication::processEvents();
        QCOMPARE(view.currentPage()->objectName(), page);
    }

    void stackKeepsPagesAndTheShell()
    {
        auto router = makeRouter(Session::SignedIn);
        RouterView view(router);
        AdaptiveScaffold *shell = view.currentShell();
        QVERIFY(shell);
        QCOMPARE(shell->location(), QStringLiteral("/home"));

        // Moving between sections keeps the frame and replaces the page in it.
        QPointer<QWidget> homePage = view.currentPage();
        // The second argument travels beside the location. On this route a text becomes
        // preselectedItemId, checked below.
        router->go(QStringLiteral("/configurator"), QStringLiteral("item-1"));
        QCOMPARE(view.currentShell(), shell);
        QCOMPARE(shell->currentIndex(), 2);
        auto *configurator = dynamic_cast<ProbeScreen *>(view.currentPage());
        QVERIFY(configurator);
        QCOMPARE(configurator->arguments.preselectedItemId,
            std::optional<QString>(QStringLiteral("item-1")));
        // The replaced page is really destroyed, though perhaps only after the event loop has run.
        QTRY_VERIFY(!homePage);

        // A record page covers the shell; popping it shows the same shell and page again.
        router->push(QStringLiteral("/orders/o-1"));
        QVERIFY(!view.currentShell());
        QCOMPARE(router->stack().size(), 2);
        router->pop();
        QCOMPARE(view.currentShell(), shell);
        // The same widget as before the push: a covered page is kept alive, with whatever state it
        // has, and is not built anew.
        QCOMPARE(view.currentPage(), configurator);
        router->pop(); // the last page stays
        QCOMPARE(router->location(), QStringLiteral("/configurator"));

        // A pushed section stays in the same shell, above the one before.
        router->push(QStringLiteral("/configurator"), 42); // not a text: no preselection
        QCOMPARE(view.currentShell(), shell);
        // The same location pushed twice gives two separate pages, so the first keeps its
        // preselected item while the second has none.
        QVERIFY(view.currentPage() != configurator);
        QCOMPARE(dynamic_cast<ProbeScreen *>(view.currentPage())->arguments.preselectedItemId,
            std::optional<QString>());
        router->pop();
        QCOMPARE(view.currentPage(), configurator);
    }
};

LAPIDOR_TEST_MAIN(TestAppRouter)
} // namespace tst_app_router
#include "tst_app_router.moc"
