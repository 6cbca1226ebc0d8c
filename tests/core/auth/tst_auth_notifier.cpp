/*
 * Runs the sign-in state behind authProvider through start-up restore, login, registration, logout
 * and forced session end, with the server, secure store, clock and connectivity replaced by fakes
 * and the database kept in a temporary directory. A typical test scripts the backend and the
 * store, builds the container, waits in settle() for the restore, runs an operation and then
 * compares the state, the stored keys, the recorded requests and the queued rows. The order
 * matters: the first read of authProvider starts the restore, so whatever the restore should find
 * must be in place before it. init() gives each run fresh fakes, and cleanup() takes the container
 * down before the server.
 */
#include "core/auth/auth_providers.h"
#include "core/auth/backend_profile_stream.h"
#include "core/config/backend_config_provider.h"
#include "core/network/backend_api_client_provider.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/offline/database/database_thread.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/utils/errors.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>
#include <SQLiteCpp/Database.h>

#include <chrono>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;

namespace tst_auth_notifier {

namespace {

// The expected texts are compared literally with the state's error, so rewording one in the
// notifier must be repeated here and in the data tables that spell it out.
const QString textSessionExpired = QStringLiteral("Сессия истекла — войдите заново");
const QString textStoreUnavailable
    = QStringLiteral("Защищённое хранилище системы недоступно — сеанс не сохранён");
const QString textLogoutIncomplete = QStringLiteral(
    "Предыдущий выход не завершён: локальные данные не очищены. Повторите очистку перед входом");

// The first and third parts are fixed and the payload is the claims as unpadded base64url, so
// equal claims give the same token text. onlyTheLastLoginCounts() relies on that to tell whose
// token was stored.
QString jwt(const Json &claims)
{
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.")
        + QString::fromLatin1(jsonDump(claims).toBase64(
            QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        + QStringLiteral(".c2ln");
}

Json claimsFor(const QString &email, std::optional<QString> role = std::nullopt)
{
    Json claims { { "sub", "u-" + email.section(u'@', 0, 0).toStdString() }, { "tenantId", "t-1" },
        { "email", email.toStdString() } };
    // Without a role the claim is left out altogether instead of being empty, which is the case
    // where the session falls back to "USER".
    if (role)
        claims["role"] = role->toStdString();
    return claims;
}

// With a profile, the answer carries it as its "user", as the server's sign-in answers do.
FakeReply tokenReply(const Json &claims, std::optional<QString> slug = std::nullopt,
    std::optional<Json> profile = std::nullopt)
{
    // The refresh token is "r-new", while storeSession() leaves "r-old", so the stored value shows
    // whether an answer was written.
    Json body { { "accessToken", jwt(claims).toStdString() }, { "refreshToken", "r-new" } };
    // Leaving the key out makes the session take its slug from elsewhere: the stored one after a
    // refresh, or the one passed to login().
    if (slug)
        body["tenantSlug"] = slug->toStdString();
    if (profile)
        body["user"] = *profile;
    return FakeReply::json(body);
}

// The four keys that make up a stored session. The two marker keys are kept out of the list
// because they follow other rules and are checked on their own.
const QStringList sessionKeys { storagekeys::backendAccessToken, storagekeys::backendRefreshToken,
    storagekeys::authTenantSlug, storagekeys::authTenantId };

// A base URL where nothing listens.
QString deadBaseUrl()
{
    return unreachableBaseUrl();
}

} // namespace

// Qt Test runs the private slots as tests; a slot with the "_data" suffix fills the table for the
// slot of the same name, which then runs once per row. Q_OBJECT in a .cpp file is why the .moc is
// included at the end.
class TestAuthNotifier : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<FakeBackend> backend;
    // Shared, since the container's overrides hold the same objects: a test can change the store,
    // clock or links while the session is running.
    std::shared_ptr<FakeSecureStore> store;
    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<FakeConnectivity> connectivity;
    // Declared last, so that even without cleanup() it would be destroyed before the fakes and the
    // directory it works with.
    std::unique_ptr<ProviderContainer> container;

    // An empty baseUrl means the fake backend; a test passes another address to cut the session
    // off from the server. Building the container does not start the restore, the first read of
    // authProvider does.
    void makeContainer(const QString &baseUrl = {})
    {
        const QString url = baseUrl.isEmpty() ? backend->baseUrl() : baseUrl;
        const QString path = dir->filePath(QStringLiteral("lapidor.db"));
        // A local copy lets the factory below hold the clock itself instead of capturing this.
        auto fakeClock = clock;
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(url),
            secureStorageProvider.overrideWithValue(store),
            clockProvider.overrideWithValue(clock),
            connectivityServiceProvider.overrideWithValue(connectivity),
            appDatabaseProvider.overrideWith([path, fakeClock](Ref &) {
                // A factory and not a fixed value: logout replaces the database object, and the
                // new one has to open the same file. With a fixed value
                // logoutResetsTenantScopedState() would get the old object back.
                return std::make_shared<AppDatabase>(createDatabaseConnection(path), fakeClock);
            }),
        });
    }

    // Returns a copy, so a state kept in a local stays as it was at that moment; polling lambdas
    // have to call this again.
    AuthState state() { return container->read(authProvider); }
    std::shared_ptr<AuthNotifier> notifier() { return container->read(authProvider.notifier()); }

    // Builds the session and waits for the start-up restore to end.
    AuthState settle()
    {
        // The value is dropped on purpose: this read creates the notifier and so starts the
        // restore.
        container->read(authProvider);
        // qFail() is called directly because QFAIL contains a plain return, which does not compile
        // in a function returning a value. The failure is recorded, but the calling test runs on
        // with the state as it is.
        if (!waitUntil([&] { return !state().isLoading; }))
            QTest::qFail("the start-up restore did not end", __FILE__, __LINE__);
        return state();
    }

    // Puts a session straight into the store, as an earlier run would have left it. Has to come
    // before settle(), or the restore finds nothing.
    void storeSession(const Json &claims)
    {
        store->set(storagekeys::backendAccessToken, jwt(claims));
        store->set(storagekeys::backendRefreshToken, QStringLiteral("r-old"));
        store->set(storagekeys::authTenantSlug, QStringLiteral("acme"));
        store->set(storagekeys::authTenantId, QStringLiteral("t-1"));
    }

    // The scripted answer stays in place afterwards, so a later login with the same address would
    // succeed if it reached the server. A failed check here returns from this helper alone, not
    // from the test that called it.
    void signIn(const QString &email = QStringLiteral("anna@acme.by"))
    {
        backend->on("POST", "/api/auth/login", tokenReply(claimsFor(email, "ADMIN"), "acme"));
        runTask(notifier()->login(email, QStringLiteral("pw")));
        QVERIFY(state().authenticated);
    }

    // Counts what reached the server, which tells a login refused locally from one the server
    // refused.
    int loginRequests() const { return backend->requests("POST", "/api/auth/login").size(); }

    int pendingRows()
    {
        // The database is read from the container at each call, so after a logout this looks at
        // the replacement, not at the closed-over old object.
        return runTask(container->read(appDatabaseProvider)->getPendingOperations()).size();
    }

    // Leaves one unsent change in the queue, the row whose survival or removal the session tests
    // check.
    void enqueueChange()
    {
        runTask(container->read(appDatabaseProvider)
                    ->enqueueOperation(QStringLiteral("x"), QStringLiteral("catalog_item"),
                        QStringLiteral("DELETE")));
    }

    // A REST call answered 401 whose refresh the server refuses with refreshStatus (0: the
    // refresh token is already gone); waits for the session to end.
    void refuseSession(int refreshStatus = 401)
    {
        backend->on(
            "GET", "/api/catalog", FakeReply::json(Json { { "message", "Unauthorized" } }, 401));
        // With 0 no refresh answer is scripted; the session has to end because there is no token
        // left to send.
        if (refreshStatus == 0)
            runTask(store->remove(storagekeys::backendRefreshToken));
        else
            backend->on("POST", "/api/auth/refresh",
                FakeReply::json(Json { { "message", "Invalid refresh token" } }, refreshStatus));
        auto api = container->read(backendApiClientProvider);
        // The failed call and the end of the session are separate events: the exception reaches
        // the caller first or last, so the state is polled afterwards. The error text may still
        // come later than this wait, and a test that needs it must wait for it too.
        QVERIFY_THROWS_EXCEPTION(BackendApiException, runTask(api->getJson("/catalog")));
        QVERIFY(waitUntil([&] { return !state().authenticated; }));
    }

    // Goes through the session's own connection, and runTask() waits for the end, so the caller's
    // pointer stays valid while the statement runs.
    void runSql(const char *sql)
    {
        auto database = container->read(appDatabaseProvider);
        runTask(database->connection()->run([sql](SQLite::Database &db) { db.exec(sql); }));
    }

private Q_SLOTS:
    // Runs before each test and each data row. The container is left to the test, which may first
    // have to fill the store, set the links or choose a base URL.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        backend = std::make_unique<FakeBackend>();
        // The access watch reads the profile of every signed-in session.
        backend->on("GET", "/api/users/me", FakeReply::json(Json { { "active", true } }));
        store = std::make_shared<FakeSecureStore>();
        clock = std::make_shared<FakeClock>();
        connectivity = std::make_shared<FakeConnectivity>();
    }

    void cleanup()
    {
        // The container goes first because its providers still use the server. The temporary
        // directory stays until the next init() replaces it, when nothing from this container has
        // the database file open.
        container.reset();
        backend.reset();
    }

    // A payload that cannot be read must give an empty result, not an exception. In the readable
    // row the middle part has 15 characters, so one "=" has to be added to reach a multiple of
    // four before decoding.
    void decodeJwtClaims_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("readable");
        // "eyJzdWIiOiJ1In0" is {"sub":"u"} without its padding.
        QTest::newRow("padding restored") << "h.eyJzdWIiOiJ1In0.s" << true;
        QTest::newRow("two parts") << "h.eyJzdWIiOiJ1In0" << false;
        QTest::newRow("four parts") << "h.eyJzdWIiOiJ1In0.s.x" << false;
        QTest::newRow("not base64") << "h.e$J9.s" << false;
        // Five characters leave a remainder of one after division by four. Base64 has no such
        // length, and no padding can repair it.
        QTest::newRow("impossible length") << "h.eyJzd.s" << false;
        // Valid base64 and valid JSON, yet still refused, because claims are looked up by name.
        QTest::newRow("array, not object") << "h.WzFd.s" << false; // [1]
        QTest::newRow("not UTF-8") << "h.eyJhIjoi_yJ9.s" << false; // {"a":"\xff"}
    }

    void decodeJwtClaims()
    {
        QFETCH(QString, token);
        QFETCH(bool, readable);
        const auto claims = AuthNotifier::decodeJwtClaims(token);
        QCOMPARE(claims.has_value(), readable);
        if (readable)
            QCOMPARE(jsonString(*claims, "sub"), QStringLiteral("u"));
    }

    // What separates the rows is whether the server refused the token: 401 and 403 end the session
    // and delete its keys, while a 500 or no connection proves nothing about the token, so the
    // stored session goes on offline.
    void startupRestore_data()
    {
        QTest::addColumn<int>("refreshStatus"); // 0: the server cannot be reached
        QTest::addColumn<bool>("authenticated");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("keysKept");

        QTest::newRow("refreshed online") << 200 << true << "new@acme.by"
                                          << "MANAGER" << true;
        // The offline session comes from the stored token: its e-mail is the full name too,
        // and a token without a role gives "USER".
        QTest::newRow("server unreachable") << 0 << true << "old@acme.by"
                                            << "USER" << true;
        QTest::newRow("server error") << 500 << true << "old@acme.by"
                                      << "USER" << true;
        QTest::newRow("refresh token dead (401)") << 401 << false << ""
                                                  << "" << false;
        QTest::newRow("refresh token dead (403)") << 403 << false << ""
                                                  << "" << false;
    }

    void startupRestore()
    {
        QFETCH(int, refreshStatus);
        QFETCH(bool, authenticated);
        QFETCH(QString, email);
        QFETCH(QString, role);
        QFETCH(bool, keysKept);

        // This token has no role, so "USER" in the offline rows can come from the fallback alone,
        // and "MANAGER" from the refreshed token.
        storeSession(claimsFor(QStringLiteral("old@acme.by")));
        // The answer names no slug, so "acme" in the state afterwards must be the stored one.
        if (refreshStatus == 200)
            backend->on("POST", "/api/auth/refresh", tokenReply(claimsFor(email, role)));
        else if (refreshStatus != 0)
            backend->on("POST", "/api/auth/refresh",
                FakeReply::json(Json { { "message", "refused" } }, refreshStatus));
        makeContainer(refreshStatus == 0 ? deadBaseUrl() : QString());

        const AuthState s = settle();
        QCOMPARE(s.authenticated, authenticated);
        // A refused refresh at start-up ends quietly: the user is signed out without a text and
        // without accessExpired, unlike a session that ends while in use.
        QCOMPARE(s.error, std::nullopt);
        QCOMPARE(s.accessExpired, false);
        if (authenticated) {
            QCOMPARE(
                s.user, (User { "u-" + email.section(u'@', 0, 0), email, email, role, "t-1" }));
            QCOMPARE(s.tenantId, QStringLiteral("t-1"));
            QCOMPARE(s.tenantSlug, QStringLiteral("acme")); // the stored slug in every case
            QVERIFY(container->read(isAuthenticatedProvider));
            QCOMPARE(container->read(currentRoleProvider), role);
            QCOMPARE(container->read(currentTenantIdProvider), QStringLiteral("t-1"));
        } else {
            QCOMPARE(s.user, std::nullopt);
            QCOMPARE(container->read(currentTenantIdProvider), std::nullopt);
        }
        for (const QString &key : sessionKeys)
            QVERIFY2(store->value(key).has_value() == keysKept, qPrintable(key));
        // Only a successful refresh writes the new pair.
        QCOMPARE(store->value(storagekeys::backendRefreshToken),
            keysKept ? std::optional(QString(refreshStatus == 200 ? "r-new" : "r-old"))
                     : std::nullopt);
    }

    // The two markers are judged differently: the logout marker counts when it has a non-empty
    // value, the write marker by being there at all. They also differ in effect: an unfinished
    // wipe removes the session keys, an unfinished write leaves them and reports an error.
    void startupMarkers_data()
    {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("logoutIncomplete");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("keysKept");

        QTest::newRow("wipe unfinished")
            << storagekeys::authLogoutIncomplete << "1" << true << "" << false;
        QTest::newRow("empty wipe marker is not set")
            << storagekeys::authLogoutIncomplete << "" << false << "" << true;
        QTest::newRow("write unfinished, even empty")
            << storagekeys::authSessionWriteIncomplete << "" << false
            << "Сохранение входа не завершено. Войдите повторно" << true;
    }

    void startupMarkers()
    {
        QFETCH(QString, marker);
        QFETCH(QString, value);
        QFETCH(bool, logoutIncomplete);
        QFETCH(QString, error);
        QFETCH(bool, keysKept);

        storeSession(claimsFor(QStringLiteral("old@acme.by")));
        store->set(marker, value);
        // The refresh fails: a restore that gets this far ends in the offline session.
        backend->on("POST", "/api/auth/refresh", FakeReply::json(Json::object(), 500));
        makeContainer();

        const AuthState s = settle();
        // Derived from the expected columns: only the empty wipe marker gives neither a flag nor
        // an error, so it alone is restored.
        const bool restored = !logoutIncomplete && error.isEmpty();
        QCOMPARE(s.authenticated, restored);
        QCOMPARE(s.logoutIncomplete, logoutIncomplete);
        QCOMPARE(s.error.value_or(QString()), error);
        // A marker that counts must stop the restore before the server is asked. The refresh in
        // the remaining row answers 500, so one request and an offline session are expected.
        QCOMPARE(backend->requests("POST", "/api/auth/refresh").size(), restored ? 1 : 0);
        for (const QString &key : sessionKeys)
            QVERIFY2(store->value(key).has_value() == keysKept, qPrintable(key));
        QCOMPARE(store->value(marker), std::optional(value)); // markers stay as they are
    }

    // The restore has a limit of ten seconds on the session's clock. The gate holds the refresh
    // answer back, so the limit passes while the request is still open.
    void startupLimitDropsLateResult()
    {
        storeSession(claimsFor(QStringLiteral("old@acme.by")));
        auto gate = std::make_shared<FakeGate>();
        backend->on("POST", "/api/auth/refresh",
            tokenReply(claimsFor(QStringLiteral("late@acme.by"))).heldBy(gate));
        makeContainer();
        container->read(authProvider);
        // Makes sure the restore is really waiting for the held answer before the clock moves.
        QVERIFY(backend->waitForRequests(1));

        // Checks both sides of the limit: at 9999 ms the state is still loading, and one more
        // millisecond makes 10000 and clears it.
        clock->advance(9999ms);
        QVERIFY(state().isLoading);
        clock->advance(1ms);
        QCOMPARE(state(), AuthState::cleared());

        gate->open();
        // A dropped answer leaves nothing to poll for, so this waits in real time; the fake clock
        // does not drive the network.
        QTest::qWait(300); // the late answer arrives and must change nothing
        QCOMPARE(state(), AuthState::cleared());
        // Running out of time clears the state but not the store: the old refresh token is still
        // there, and the late "r-new" was not written over it.
        QCOMPARE(store->value(storagekeys::backendRefreshToken), QStringLiteral("r-old"));
    }

    void onlyTheLastLoginCounts()
    {
        makeContainer();
        settle();
        auto gate = std::make_shared<FakeGate>();
        // Both logins use the same path, so the answer is chosen from the e-mail in the request:
        // the first is held at the gate, the second is answered at once.
        backend->on("POST", "/api/auth/login", [gate](const RecordedRequest &request) {
            const QString email
                = QString::fromStdString(request.json()["email"].get<std::string>());
            FakeReply reply = tokenReply(claimsFor(email));
            return email == QLatin1String("first@acme.by") ? reply.heldBy(gate) : reply;
        });

        auto first = notifier()->login(QStringLiteral("first@acme.by"), QStringLiteral("pw"));
        // The first login must have reached the server before the second starts, otherwise the two
        // could arrive in the other order.
        QVERIFY(backend->waitForRequests(1));
        runTask(notifier()->login(QStringLiteral("second@acme.by"), QStringLiteral("pw")));
        gate->open();
        // The overtaken login still has to finish, without an exception and without hanging. The
        // checks come after it, when it has had its chance to overwrite the state.
        runTask(std::move(first));

        QCOMPARE(state().user->email, QStringLiteral("second@acme.by"));
        QCOMPARE(state().isLoading, false);
        // The state alone is not enough: a late write to the store would bring the first user back
        // at the next start.
        QCOMPARE(store->value(storagekeys::backendAccessToken),
            jwt(claimsFor(QStringLiteral("second@acme.by"))));
    }

    // An address known in several organisations gets a list instead of tokens. That is neither an
    // error nor a session, and the caller repeats the login with the chosen slug.
    void tenantChoiceThenLoginWithSlug()
    {
        makeContainer();
        settle();
        backend->on("POST", "/api/auth/login",
            FakeReply::json(Json { { "requiresTenantChoice", true },
                { "tenants",
                    Json::array({ Json { { "slug", "north" }, { "name", "Север" } },
                        Json { { "slug", "south" }, { "name", "Юг" } } }) } }));
        runTask(notifier()->login(QStringLiteral("anna@acme.by"), QStringLiteral("pw")));

        AuthState s = state();
        QCOMPARE(
            s.tenantChoices, (QList<TenantOption> { { "north", "Север" }, { "south", "Юг" } }));
        QCOMPARE(s.isLoading, false);
        QCOMPARE(s.error, std::nullopt);
        QCOMPARE(s.authenticated, false);

        backend->on(
            "POST", "/api/auth/login", tokenReply(claimsFor(QStringLiteral("anna@acme.by"))));
        // The choices from the first answer are still in the state at this point, and they are
        // where the name for "south" comes from.
        runTask(notifier()->login(
            QStringLiteral("anna@acme.by"), QStringLiteral("pw"), QStringLiteral("south")));
        QCOMPARE(backend->requests("POST", "/api/auth/login").last().json()["tenantSlug"], "south");
        s = state();
        QVERIFY(s.authenticated);
        QVERIFY(s.tenantChoices.isEmpty());
        QCOMPARE(s.tenantSlug, QStringLiteral("south")); // the server named none
        QCOMPARE(s.tenantName, QStringLiteral("Юг")); // as the choice named it
        QCOMPARE(store->value(storagekeys::authTenantSlug), QStringLiteral("south"));
    }

    // The token carries no names: the user's and the organisation's come with the sign-in
    // answer's profile, and later with each profile the access watch reads.
    void namesComeFromTheServersAnswers()
    {
        makeContainer();
        settle();
        const QString email = QStringLiteral("anna@acme.by");
        // The profile's name has spaces around it, which must be trimmed before it is shown.
        backend->on("POST", "/api/auth/login",
            tokenReply(claimsFor(email), "acme",
                Json { { "fullName", "  Анна Ковалёва " }, { "tenantName", "Гранит-Демо" } }));
        runTask(notifier()->login(email, QStringLiteral("pw")));
        QCOMPARE(state().user->fullName, QStringLiteral("Анна Ковалёва"));
        QCOMPARE(state().tenantName, QStringLiteral("Гранит-Демо"));

        // Signing out here also guarantees that the names checked below cannot be left over from
        // the first session.
        runTask(notifier()->logout());
        QCOMPARE(state().tenantName, std::nullopt);
        // An answer without a profile (or with names that are no text): the e-mail stands in
        // until the profile comes.
        backend->on("POST", "/api/auth/login",
            tokenReply(claimsFor(email), "acme", Json { { "fullName", 7 }, { "tenantName", "" } }));
        // Scripted before the login, because the access watch reads the profile as soon as the
        // session starts.
        backend->on("GET", "/api/users/me",
            FakeReply::json(Json { { "active", true }, { "fullName", "Анна Петрова" },
                { "tenantName", "Гранит-Север" } }));
        runTask(notifier()->login(email, QStringLiteral("pw")));
        // Holds just between the end of the login and the arrival of the profile, so nothing that
        // lets events run may be put in between.
        QCOMPARE(state().user->fullName, email);
        // The profile read goes on in the background after login() has finished, hence the
        // polling.
        QTRY_COMPARE(state().user->fullName, QStringLiteral("Анна Петрова"));
        QCOMPARE(state().tenantName, QStringLiteral("Гранит-Север"));
        QCOMPARE(state().user->email, email);
        QVERIFY(state().authenticated);
    }

    // Clearing an empty list must not notify listeners, so a screen may call this freely without
    // causing a rebuild.
    void clearTenantChoicesEmitsOnlyWhenThereAreSome()
    {
        makeContainer();
        settle();
        int changes = 0;
        auto sub = container->listen(authProvider, [&](const AuthState &) { ++changes; });
        notifier()->clearTenantChoices();
        QCOMPARE(changes, 0);

        backend->on("POST", "/api/auth/login",
            FakeReply::json(Json { { "requiresTenantChoice", true },
                { "tenants", Json::array({ Json { { "slug", "north" } } }) } }));
        runTask(notifier()->login(QStringLiteral("anna@acme.by"), QStringLiteral("pw")));
        // The server sent no name for this organisation, so its slug stands in for it.
        QCOMPARE(state().tenantChoices, (QList<TenantOption> { { "north", "north" } }));
        // The login itself changed the state and was counted; starting again from zero leaves just
        // the effect of the clearing.
        changes = 0;
        notifier()->clearTenantChoices();
        QCOMPARE(changes, 1);
        QVERIFY(state().tenantChoices.isEmpty());
    }

    // A 401 gets a text that depends on the operation, 400 and 409 pass on the server's own
    // message, and 503 and a lost connection get general texts in which that message does not
    // appear.
    void failureTexts_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("status"); // 0: the server cannot be reached
        QTest::addColumn<QString>("error");

        QTest::newRow("login 401") << "login" << 401 << "Не удалось войти. Проверьте email/пароль.";
        QTest::newRow("register 401") << "register" << 401 << "Неверные данные регистрации";
        QTest::newRow("login 400 shows the server's text") << "login" << 400 << "Почта занята";
        QTest::newRow("register 409") << "register" << 409 << "Почта занята";
        QTest::newRow("login 503")
            << "login" << 503 << "Сервер временно недоступен, попробуйте позже";
        QTest::newRow("unreachable")
            << "login" << 0 << "Нет связи с сервером. Проверьте подключение";
        QTest::newRow("token without tenant")
            << "register" << 200 << "Некорректный токен от сервера";
    }

    void failureTexts()
    {
        QFETCH(QString, op);
        QFETCH(int, status);
        QFETCH(QString, error);

        const QString path = op == "login" ? "/api/auth/login" : "/api/auth/register-with-invite";
        // The server accepts here, but the token has a subject and no tenant. Such a session is
        // refused on the client.
        if (status == 200)
            backend->on("POST", path, tokenReply(Json { { "sub", "u-1" } }));
        else if (status != 0)
            backend->on(
                "POST", path, FakeReply::json(Json { { "message", "Почта занята" } }, status));
        makeContainer(status == 0 ? deadBaseUrl() : QString());
        settle();

        if (op == "login")
            runTask(notifier()->login(QStringLiteral("anna@acme.by"), QStringLiteral("pw")));
        else
            runTask(
                notifier()->registerWithInvite(QStringLiteral("anna@acme.by"), QStringLiteral("pw"),
                    QStringLiteral("LP-AAAA-BBBB"), QStringLiteral("  "), QStringLiteral("vt")));

        const AuthState s = state();
        QCOMPARE(s.error, std::optional(error));
        QCOMPARE(s.isLoading, false);
        QCOMPARE(s.authenticated, false);
        // Also covers the accepted answer with the unusable token: none of its parts may be left
        // in the store.
        for (const QString &key : sessionKeys)
            QVERIFY2(!store->value(key), qPrintable(key));
    }

    // The token carries no name, and the profile from init() has none either, so the name in the
    // state must be the one typed in. Both the request and the state get it without the outer
    // spaces.
    void registrationSendsTrimmedNameAndKeepsIt()
    {
        makeContainer();
        settle();
        backend->on("POST", "/api/auth/register-with-invite",
            tokenReply(claimsFor(QStringLiteral("ivan@acme.by"))));
        runTask(notifier()->registerWithInvite(QStringLiteral("ivan@acme.by"), QStringLiteral("pw"),
            QStringLiteral("LP-AAAA-BBBB"), QStringLiteral("  Иван Петров "),
            QStringLiteral("vt")));

        const Json sent = backend->requests("POST", "/api/auth/register-with-invite").last().json();
        QCOMPARE(sent["fullName"], "Иван Петров");
        QCOMPARE(state().user->fullName, QStringLiteral("Иван Петров"));
        QCOMPARE(state().user->role, QStringLiteral("USER"));
        QCOMPARE(state().tenantSlug, QString()); // no slug anywhere: the empty text
    }

    // Logout deletes the session keys even when the local data cannot be wiped, and a marker then
    // blocks the next login, so that another user does not get the data left behind. Another
    // logout repeats the wipe and lifts the block.
    void failedWipeBlocksLoginUntilALaterLogoutWipes()
    {
        makeContainer();
        settle();
        signIn();
        // SQLite fires the trigger per deleted row, so it refuses nothing on an empty table. The
        // change queued next is what makes the wipe fail.
        runSql(R"(CREATE TRIGGER "refuse_wipe" BEFORE DELETE ON "offline_queue"
                  BEGIN SELECT RAISE(ABORT, 'wipe refused'); END)");
        runTask(container->read(appDatabaseProvider)
                    ->enqueueOperation(QStringLiteral("x"), QStringLiteral("catalog_item"),
                        QStringLiteral("DELETE")));
        connectivity->setLinks({ LinkKind::None }); // nothing is replayed offline

        // The failed wipe is not thrown; it shows up as the flag in the cleared state and as the
        // stored marker.
        runTask(notifier()->logout());
        QCOMPARE(state(), AuthState::cleared(true));
        QCOMPARE(store->value(storagekeys::authLogoutIncomplete), QStringLiteral("1"));
        for (const QString &key : sessionKeys)
            QVERIFY2(!store->value(key), qPrintable(key));

        // The scripted login would succeed, so an unchanged count proves that the block works
        // before the network.
        const int before = loginRequests();
        runTask(notifier()->login(QStringLiteral("anna@acme.by"), QStringLiteral("pw")));
        QCOMPARE(loginRequests(), before);
        QCOMPARE(state().error, textLogoutIncomplete);
        QVERIFY(state().logoutIncomplete);
        QVERIFY(!state().authenticated);

        runSql(R"(DROP TRIGGER "refuse_wipe")");
        // There is no session at this point: logout must also work as a plain repeat of the wipe.
        runTask(notifier()->logout());
        QCOMPARE(state(), AuthState::cleared(false));
        QCOMPARE(store->value(storagekeys::authLogoutIncomplete), std::nullopt);
        QVERIFY(runTask(container->read(appDatabaseProvider)->getPendingOperations()).isEmpty());
    }

    // Unlike a failed wipe, a session key that cannot be deleted makes logout throw and leaves the
    // user signed in; a cleared state would hide a token that is still stored.
    void logoutFailingKeyDeleteKeepsSession()
    {
        makeContainer();
        settle();
        signIn();
        store->failNext(FakeSecureStore::Op::Remove, storagekeys::backendAccessToken);
        QVERIFY_THROWS_EXCEPTION(SecureStorageError, runTask(notifier()->logout()));
        QVERIFY(state().authenticated);
    }

    void logoutResetsTenantScopedState()
    {
        makeContainer();
        settle();
        signIn();
        // Holding the old objects keeps them alive, so a new one cannot get the same address and
        // the comparison after the logout is meaningful.
        auto syncBefore = container->read(syncServiceProvider);
        auto databaseBefore = container->read(appDatabaseProvider);
        // Waiting for the online state fills the memo; without it the check that logout empties
        // the memo would pass on an object that was empty all along.
        QVERIFY(runTask(container->read(isOnlineProvider.future())));
        auto memo = container->read(onlineMemoProvider);
        QVERIFY(memo->online.has_value());
        // A tenant-scoped provider nobody listens to and one a screen listens to.
        container->read(catalogScrollOffsetProvider.notifier())->setState(420.0);
        container->read(catalogFiltersProvider.notifier())
            ->setState(CatalogFilters {}.copyWith({ .sortBy = CatalogSortMode::newest }));
        container->read(catalogNavProvider.notifier())
            ->setState(CatalogNav { .categorySlug = QStringLiteral("fences"), .showAll = true });
        container->read(catalogVariantCountsProvider.notifier())
            ->setState({ { QStringLiteral("PM-1"), 3 } });
        // The starting text is no real tenant, so an empty value at the end can come just from the
        // listener being called.
        std::optional<QString> seenTenant = QStringLiteral("unset");
        auto sub = container->listen(currentTenantIdProvider,
            [&](const std::optional<QString> &tenant) { seenTenant = tenant; });

        runTask(notifier()->logout());

        // The next user starts with a clean catalogue.
        QCOMPARE(container->read(catalogScrollOffsetProvider), 0.0);
        QCOMPARE(container->read(catalogFiltersProvider), CatalogFilters {});
        QCOMPARE(container->read(catalogNavProvider), CatalogNav {});
        QVERIFY(container->read(catalogVariantCountsProvider).isEmpty());

        QVERIFY(container->read(syncServiceProvider) != syncBefore);
        QVERIFY(container->read(appDatabaseProvider) != databaseBefore);
        QCOMPARE(seenTenant, std::nullopt);
        // The same memo object is checked, so it has to be emptied in place; a fresh one from the
        // provider would leave this holder with the old answer.
        QVERIFY(!memo->online && !memo->at);
        QCOMPARE(state(), AuthState::cleared());
    }

    void logoutReplaysPendingChangesWhileOnline_data()
    {
        QTest::addColumn<QList<LinkKind>>("links");
        QTest::addColumn<bool>("replayed");
        QTest::newRow("wired link") << QList<LinkKind> { LinkKind::Ethernet } << true;
        QTest::newRow("no link") << QList<LinkKind> { LinkKind::None } << false;
    }

    // Logout first tries to send the queued changes, then wipes. The queue is empty in both rows,
    // so the number of DELETE requests is what tells a replay from a plain wipe.
    void logoutReplaysPendingChangesWhileOnline()
    {
        QFETCH(QList<LinkKind>, links);
        QFETCH(bool, replayed);
        connectivity->setLinks(links);
        makeContainer();
        settle();
        signIn();
        backend->on("DELETE", QRegularExpression("/api/catalog/items/x"), FakeReply::empty(204));
        runTask(container->read(appDatabaseProvider)
                    ->enqueueOperation(QStringLiteral("x"), QStringLiteral("catalog_item"),
                        QStringLiteral("DELETE")));

        runTask(notifier()->logout());

        const auto deletes = backend->requests("DELETE", "/api/catalog/items/x");
        QCOMPARE(deletes.size(), replayed ? 1 : 0);
        if (replayed) // sent with the session's token, before the keys went
            QVERIFY(deletes[0].header("authorization").startsWith("Bearer "));
        // Without a link the change is lost on purpose: logout does not keep one user's queue for
        // the next.
        QVERIFY(runTask(container->read(appDatabaseProvider)->getPendingOperations()).isEmpty());
        QCOMPARE(state(), AuthState::cleared());
    }

    // Three outcomes in turn: without a session it fails at once, a refusal by the server keeps
    // the session, and success ends it like a logout.
    void deleteAccount()
    {
        makeContainer();
        settle();
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(notifier()->deleteAccount()));
        signIn();

        backend->on("DELETE", "/api/users/me", FakeReply::json(Json::object(), 403));
        // Written as try and catch because the text matters too; QVERIFY_THROWS_EXCEPTION checks
        // just the type.
        try {
            runTask(notifier()->deleteAccount());
            QFAIL("a refusal must fail");
        } catch (const StateError &e) {
            QCOMPARE(e.message(), QStringLiteral("Нет прав для этого действия."));
        }
        QVERIFY(state().authenticated);

        backend->on("DELETE", "/api/users/me", FakeReply::empty(204));
        runTask(notifier()->deleteAccount());
        QCOMPARE(state(), AuthState::cleared());
        QCOMPARE(store->value(storagekeys::backendRefreshToken), std::nullopt);
    }

    void accessWatchEndsTheSession_data()
    {
        QTest::addColumn<int>("profileStatus");
        QTest::addColumn<QString>("reason");
        QTest::newRow("switched off")
            << 200
            << "Доступ отключён руководителем организации. Обратитесь к нему, если это ошибка";
        QTest::newRow("session expired") << 401 << "Сессия истекла — войдите заново";
    }

    // The profile answers are scripted before signIn(), since the watch's first read follows the
    // login directly.
    void accessWatchEndsTheSession()
    {
        QFETCH(int, profileStatus);
        QFETCH(QString, reason);
        makeContainer();
        settle();
        if (profileStatus == 200) {
            // A numeric 0 instead of false: it must still count as switched off.
            backend->on("GET", "/api/users/me", FakeReply::json(Json { { "active", 0 } }));
        } else {
            // The REST client's refresh is refused too: the session is over.
            backend->on("GET", "/api/users/me", FakeReply::json(Json::object(), 401));
            backend->on("POST", "/api/auth/refresh", FakeReply::json(Json::object(), 401));
        }
        signIn();

        // The watch ends the session on its own after login() has returned, so the state is
        // polled.
        QVERIFY(waitUntil([&] { return state().accessExpired; }));
        const AuthState s = state();
        QVERIFY(!s.authenticated);
        QCOMPARE(s.error, std::optional(reason));
        QCOMPARE(store->value(storagekeys::authTenantId), std::nullopt);
    }

    // After a server restart every call got 401 and the session stayed "signed in" with
    // nothing loading; unsent changes must survive the end of the session.
    void refusedRefreshEndsTheSessionKeepingData_data()
    {
        QTest::addColumn<int>("refreshStatus");
        QTest::addColumn<bool>("byProfileRead");
        QTest::newRow("refresh answered 401") << 401 << false;
        QTest::newRow("refresh answered 403") << 403 << false;
        QTest::newRow("refresh token already gone") << 0 << false;
        QTest::newRow("found by the access watch's profile read") << 401 << true;
    }

    // Whichever way the refusal is noticed, the result is the same: the keys go, the user sees
    // why, and the unsent change stays, which is the difference from a logout.
    void refusedRefreshEndsTheSessionKeepingData()
    {
        QFETCH(int, refreshStatus);
        QFETCH(bool, byProfileRead);
        makeContainer();
        settle();
        signIn();
        enqueueChange();

        if (byProfileRead) {
            // The first profile read is done and the next one set for 15 minutes later.
            QVERIFY(waitUntil([&] { return clock->pendingTimers(std::chrono::minutes(15)) == 1; }));
            backend->on("GET", "/api/users/me", FakeReply::json(Json::object(), 401));
            backend->on("POST", "/api/auth/refresh", FakeReply::json(Json::object(), 401));
            clock->advance(std::chrono::minutes(15));
        } else {
            refuseSession(refreshStatus);
        }
        // The state stops being authenticated before the text is set, so waiting for the sign-out
        // alone would be too early for the checks below.
        QVERIFY(waitUntil([&] { return state().error.has_value(); }));
        const AuthState s = state();
        QCOMPARE(s.error, textSessionExpired);
        QVERIFY(s.accessExpired);
        QVERIFY(!s.isLoading);
        QVERIFY(!s.logoutIncomplete);
        for (const QString &key : sessionKeys)
            QVERIFY2(!store->value(key), qPrintable(key));
        QCOMPARE(pendingRows(), 1);
    }

    // The kept change belongs to one user in one organisation. It survives when both match the
    // ended session; if either differs it is wiped at sign-in.
    void signInAfterARefusedSession_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("tenantId");
        QTest::addColumn<int>("rowsKept");
        QTest::newRow("same user and organisation") << "anna@acme.by" << "t-1" << 1;
        QTest::newRow("another user") << "ivan@acme.by" << "t-1" << 0;
        QTest::newRow("another organisation") << "anna@acme.by" << "t-2" << 0;
    }

    void signInAfterARefusedSession()
    {
        QFETCH(QString, email);
        QFETCH(QString, tenantId);
        QFETCH(int, rowsKept);
        makeContainer();
        settle();
        signIn(QStringLiteral("anna@acme.by"));
        enqueueChange();
        refuseSession();

        // These claims carry no role, while signIn() used "ADMIN", so the row that keeps its data
        // also shows that a changed role does not make it another user.
        Json claims = claimsFor(email);
        // With the address unchanged the subject is still "u-anna", so in the last row the tenant
        // is the sole difference.
        claims["tenantId"] = tenantId.toStdString();
        backend->on("POST", "/api/auth/login", tokenReply(claims, "acme"));
        runTask(notifier()->login(email, QStringLiteral("pw")));
        QVERIFY(state().authenticated);
        QCOMPARE(state().tenantId, std::optional(tenantId));
        QCOMPARE(pendingRows(), rowsKept);
    }

    // Without a Secret Service every sign-in failed with a generic text, and a session the
    // server issued was dropped silently.
    void unavailableSecureStoreIsNamed_data()
    {
        QTest::addColumn<bool>("readsFail");
        QTest::newRow("no store at all") << true;
        QTest::newRow("store that cannot keep the session") << false;
    }

    // With no working store the restore already reports it and login() stops before sending
    // anything. With writes failing, the restore reads an empty store without error, the login
    // reaches the server, and the session it issued is given up because it cannot be kept.
    void unavailableSecureStoreIsNamed()
    {
        QFETCH(bool, readsFail);
        using Op = FakeSecureStore::Op;
        store->setUnavailable(
            readsFail ? QList<Op> { Op::Read, Op::Write, Op::Remove } : QList<Op> { Op::Write });
        backend->on("POST", "/api/auth/login",
            tokenReply(claimsFor(QStringLiteral("anna@acme.by")), "acme"));
        makeContainer();
        QCOMPARE(settle().error, readsFail ? std::optional(textStoreUnavailable) : std::nullopt);

        runTask(notifier()->login(QStringLiteral("anna@acme.by"), QStringLiteral("pw")));
        const AuthState s = state();
        QCOMPARE(s.error, textStoreUnavailable);
        QVERIFY(!s.authenticated);
        QVERIFY(!s.isLoading);
        QCOMPARE(loginRequests(), readsFail ? 0 : 1);
    }

    // Timers do not run while the device sleeps, so an access period can end unnoticed. Coming
    // back to the foreground has to compare the clock with the end again.
    void resumingRechecksAccess()
    {
        makeContainer();
        settle();
        // Taken from the fake clock, so the watch should set its timer for exactly 600 seconds,
        // the duration waited for below.
        const DateTime until = clock->now().addSeconds(600);
        backend->on("GET", "/api/users/me",
            FakeReply::json(Json { { "accessUntil", until.toUtc().toIso8601().toStdString() } }));
        signIn();
        // The profile has come and the watch waits for the end.
        QVERIFY(waitUntil([&] { return clock->pendingTimers(std::chrono::seconds(600)) == 1; }));

        clock->setNow(until.addSeconds(1)); // asleep past the end: no timer ran
        QVERIFY(state().authenticated);
        // The signal is emitted by name because a test cannot make the platform bring the
        // application to the foreground.
        QMetaObject::invokeMethod(
            qApp, "applicationStateChanged", Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
        QVERIFY(waitUntil([&] { return state().accessExpired; }));
        // Just the beginning of the text is compared, which leaves the wording after it free to
        // change.
        QVERIFY(state().error->startsWith(QStringLiteral("Срок доступа истёк")));
    }
};

LAPIDOR_TEST_MAIN(TestAuthNotifier)
} // namespace tst_auth_notifier
#include "tst_auth_notifier.moc"
