/*
 * Checks when an access watch ends a session, with which text, and how the profile stream that
 * feeds it polls the server. The first tests push profiles and errors into a StreamController by
 * hand and move a FakeClock, so each effect can be checked at once. The later ones run a real
 * client against a FakeBackend: replies arrive in real time and are awaited with waitUntil(),
 * while the pauses between fetches are virtual and need advance(). The last test joins the two
 * halves, from the HTTP status to the reason handed to the callback.
 */
#include "core/auth/access_watch.h"
#include "core/auth/backend_profile_stream.h"
#include "core/network/backend_api_client.h"
#include "core/storage/secure_storage_keys.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/widget_helpers.h"

#include <QTest>

#include <chrono>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;

namespace tst_access_watch {

namespace {

// Compared as a whole, so any change of wording in the watch has to be made here too. It covers a
// profile that says the user is inactive as well as a fresh token that the server still refuses.
const QString switchedOff = QStringLiteral(
    "Доступ отключён руководителем организации. Обратитесь к нему, если это ошибка");
// Expected when an access end is given but is not a readable date text. An end of null counts as
// not given.
const QString unreadable
    = QStringLiteral("Срок доступа в профиле не читается. Обратитесь к руководителю организации");

// The date is passed in as day.month.year, the form the message shows.
QString expiredOn(const QString &date)
{
    return QStringLiteral("Срок доступа истёк %1. Обратитесь к руководителю организации").arg(date);
}

// A watch over a profile stream the test feeds, on virtual time. The expiry callback destroys
// the watch, as a sign-out may.
struct WatchFixture
{
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    StreamController<std::optional<Json>> profiles;
    QStringList reasons;
    // Declared last and so destroyed first, while the clock, the stream and the list its callback
    // writes to still exist.
    std::unique_ptr<AccessWatch> watch;

    // The callback captures this, so a fixture has to stay where it was constructed.
    WatchFixture()
    {
        watch = std::make_unique<AccessWatch>(
            [this](const QString &reason) {
                // The text is stored before the watch is destroyed, because the reference may
                // point into the watch. Destroying it inside its own callback obliges the watch
                // not to touch its members after the call.
                reasons << reason;
                watch.reset();
            },
            profiles.stream(), clock);
    }

    // The end is fixed relative to the virtual time of this call; moving the clock afterwards does
    // not shift it.
    Json until(std::chrono::milliseconds fromNow) const
    {
        return Json { { "active", true },
            { "accessUntil", clock->now().addMilliseconds(fromNow.count()).toIso8601() } };
    }
};

} // namespace

class TestAccessWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void profileRules_data();
    void profileRules();
    void expiresWhenTheAccessEndComes();
    void endsFarAheadAreReArmedDayByDay();
    void newerProfileReArmsNoneAndErrorsChangeNothing();
    void resumeAfterTheEndExpiresAtOnce();
    void firesOnceAndStopsListening();
    void disposeStopsTimerAndSubscription();
    void sessionExpiredErrorEndsWithItsOwnText();
    void profileDeliveredWhileSubscribing();

    void profileStreamPollsAfterEachFetchEnds();
    void profileStreamRefusals_data();
    void profileStreamRefusals();
    void watchTellsAnExpiredSessionFromASwitchedOffUser_data();
    void watchTellsAnExpiredSessionFromASwitchedOffUser();
};

void TestAccessWatch::profileRules_data()
{
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QString>("expected"); // empty: none

    // now = 2026-01-15T09:00:00Z
    QTest::newRow("nothing said") << QByteArray("{}") << "";
    // Only the boolean false and a numeric zero, whole or fractional, switch a user off. The text
    // "false" and null do not, so an odd value never locks anybody out.
    QTest::newRow("active false") << QByteArray(R"({"active":false})") << switchedOff;
    QTest::newRow("active 0") << QByteArray(R"({"active":0})") << switchedOff;
    QTest::newRow("active 0.0") << QByteArray(R"({"active":0.0})") << switchedOff;
    QTest::newRow("active text false") << QByteArray(R"({"active":"false"})") << "";
    QTest::newRow("active null") << QByteArray(R"({"active":null})") << "";
    QTest::newRow("active 1") << QByteArray(R"({"active":1})") << "";
    QTest::newRow("end null") << QByteArray(R"({"accessUntil":null})") << "";
    QTest::newRow("end a moment ahead")
        << QByteArray(R"({"accessUntil":"2026-01-15T09:00:00.001Z"})") << "";
    // The end itself is already outside the access period: one millisecond ahead is still allowed,
    // the exact moment is refused.
    QTest::newRow("end now") << QByteArray(R"({"accessUntil":"2026-01-15T09:00:00Z"})")
                             << expiredOn(QStringLiteral("15.01.2026"));
    // A text with a space instead of the T and without a zone is accepted as well.
    QTest::newRow("end past, local text") << QByteArray(R"({"accessUntil":"2025-03-05 18:30"})")
                                          << expiredOn(QStringLiteral("05.03.2025"));
    QTest::newRow("end unreadable text") << QByteArray(R"({"accessUntil":"soon"})") << unreadable;
    // A number is not taken as a timestamp; together with the object below it gives the unreadable
    // text and not an expiry date.
    QTest::newRow("end a number") << QByteArray(R"({"accessUntil":1767225600000})") << unreadable;
    QTest::newRow("end an object") << QByteArray(R"({"accessUntil":{}})") << unreadable;
    QTest::newRow("switched off wins")
        << QByteArray(R"({"active":false,"accessUntil":"soon"})") << switchedOff;
}

void TestAccessWatch::profileRules()
{
    QFETCH(QByteArray, profile);
    QFETCH(QString, expected);
    const DateTime now = DateTime::utc(2026, 1, 15, 9, 0, 0);
    // No reason becomes an empty string, which is how the rows write it.
    QCOMPARE(accessDeniedReason(jsonParse(profile), now).value_or(QString()), expected);
}

void TestAccessWatch::expiresWhenTheAccessEndComes()
{
    WatchFixture f;
    const Json profile = f.until(10min);
    f.profiles.add(profile);
    QCOMPARE(f.clock->pendingTimers(), 1);

    // Stops one millisecond short, so that the next step pins the expiry to the exact end and not
    // merely to some time after it.
    f.clock->advance(10min - 1ms);
    QVERIFY(f.reasons.isEmpty());
    f.clock->advance(1ms);
    QCOMPARE(f.reasons, QStringList { expiredOn(QStringLiteral("15.01.2026")) });
    // The callback has destroyed the watch by now; neither its timer nor its subscription may
    // remain.
    QCOMPARE(f.clock->pendingTimers(), 0);
    QVERIFY(!f.profiles.hasListener());
}

void TestAccessWatch::endsFarAheadAreReArmedDayByDay()
{
    WatchFixture f;
    f.profiles.add(f.until(72h));

    // The end is 72 hours away, but the watch wakes after 24, finds access still valid and arms
    // one new timer.
    f.clock->advance(24h);
    QVERIFY(f.reasons.isEmpty());
    QCOMPARE(f.clock->pendingTimers(), 1);
    // The wall clock jumps two days ahead (a sleep, a clock change) while no timer runs:
    // the daily re-arm notices it within a day.
    f.clock->setNow(f.clock->now().addDays(2));
    // The clock now reads 24 + 48 = 72 hours after the start, which is exactly the end. Setting it
    // ran no timer, so the expiry waits for the next daily wake-up, a full 24 hours of advancing
    // after the previous one.
    f.clock->advance(24h - 1ms);
    QVERIFY(f.reasons.isEmpty());
    f.clock->advance(1ms);
    QCOMPARE(f.reasons.size(), 1);
}

void TestAccessWatch::newerProfileReArmsNoneAndErrorsChangeNothing()
{
    WatchFixture f;
    f.profiles.add(f.until(72h));
    // An empty profile, which the stream emits when a fetch fails, and an ordinary error must
    // leave the known end in force. Otherwise losing the network would lift the limit.
    f.profiles.add(std::nullopt);
    f.profiles.addError(std::make_exception_ptr(std::runtime_error("network down")));
    QCOMPARE(f.clock->pendingTimers(), 1);

    f.profiles.add(f.until(10min));
    // The nearer end replaces the earlier timer and does not add a second one, so the callback
    // still comes once.
    QCOMPARE(f.clock->pendingTimers(), 1);
    f.clock->advance(10min);
    QCOMPARE(f.reasons.size(), 1);
    QCOMPARE(f.clock->elapsedMs(), qint64(600'000));
}

void TestAccessWatch::resumeAfterTheEndExpiresAtOnce()
{
    WatchFixture f;
    f.profiles.add(f.until(1h));
    // Before the end a recheck reports nothing.
    f.watch->recheck();
    QVERIFY(f.reasons.isEmpty());

    // The machine slept: time moved on but no timer ran.
    f.clock->setNow(f.clock->now().addSeconds(2 * 3600));
    // Two hours have passed on the clock against an end one hour away. Only the explicit recheck
    // notices, since the timer has not been run.
    f.watch->recheck();
    QCOMPARE(f.reasons.size(), 1);
    QVERIFY(f.reasons[0].startsWith(QStringLiteral("Срок доступа истёк ")));
}

void TestAccessWatch::firesOnceAndStopsListening()
{
    WatchFixture f;
    f.profiles.add(Json { { "active", 0 } });
    QCOMPARE(f.reasons, QStringList { switchedOff });
    QVERIFY(!f.profiles.hasListener());
    // Both a further refusal and an expired session arrive after the watch has fired; neither may
    // add a second reason.
    f.profiles.add(Json { { "active", false } });
    f.profiles.addError(std::make_exception_ptr(SessionExpiredException()));
    QCOMPARE(f.reasons.size(), 1);
}

void TestAccessWatch::disposeStopsTimerAndSubscription()
{
    WatchFixture f;
    f.profiles.add(f.until(10min));
    f.watch->dispose();
    // A second disposal must do no harm.
    f.watch->dispose();
    QVERIFY(!f.profiles.hasListener());
    QCOMPARE(f.clock->pendingTimers(), 0);

    f.clock->advance(1h);
    // The watch object still exists here, as its callback never ran. A recheck after disposal must
    // stay silent although the access end has passed.
    f.watch->recheck();
    QVERIFY(f.reasons.isEmpty());
}

void TestAccessWatch::sessionExpiredErrorEndsWithItsOwnText()
{
    // No profile has arrived yet: the first fetch already found the session over.
    WatchFixture f;
    f.profiles.addError(std::make_exception_ptr(SessionExpiredException()));
    // This error has a text of its own, unlike the network error above that the watch ignores.
    QCOMPARE(f.reasons, QStringList { QStringLiteral("Сессия истекла — войдите заново") });
}

void TestAccessWatch::profileDeliveredWhileSubscribing()
{
    bool cancelled = false;
    // This stream delivers a refusal from inside its subscribe function, before the subscription
    // has been returned. The watch therefore fires during its own constructor, when it has nothing
    // to cancel yet.
    const Stream<std::optional<Json>> eager([&cancelled](auto onData, auto, auto) {
        onData(Json { { "active", false } });
        return StreamSubscription([&cancelled] { cancelled = true; });
    });
    QStringList reasons;
    // Unlike the fixture's callback, this one leaves the watch alive. The cancellation seen below
    // thus comes from the watch dropping the late subscription itself and not from its destructor.
    AccessWatch watch([&reasons](const QString &reason) { reasons << reason; }, eager,
        std::make_shared<FakeClock>());
    QCOMPARE(reasons, QStringList { switchedOff });
    QVERIFY(cancelled);
}

namespace {

// Records what a profile stream emits, one line per event.
struct StreamRecorder
{
    QStringList events;
    StreamSubscription subscription;

    void listen(const Stream<std::optional<Json>> &stream)
    {
        // Turns each outcome into text: a profile becomes its JSON, an empty one "none", and
        // errors are told apart by type. Tests can then compare the whole sequence as one list.
        subscription = stream.listen(
            [this](const std::optional<Json> &profile) {
                events << (profile ? QString::fromUtf8(jsonDump(*profile))
                                   : QStringLiteral("none"));
            },
            [this](std::exception_ptr error) {
                // An exception_ptr reveals its type only when rethrown. The specific handler has
                // to stand before the catch-all.
                try {
                    std::rethrow_exception(error);
                } catch (const SessionExpiredException &) {
                    events << QStringLiteral("session expired");
                } catch (...) {
                    events << QStringLiteral("other error");
                }
            });
    }
};

struct ClientFixture
{
    FakeBackend backend;
    std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<BackendApiClient> client;

    // The flags leave out a token to reproduce a missing one. The tokens enter the store after the
    // client is built, so the client has to read them later than its construction.
    explicit ClientFixture(bool accessToken = true, bool refreshToken = true)
    {
        client = std::make_shared<BackendApiClient>(backend.baseUrl(), store, clock);
        if (accessToken)
            store->set(storagekeys::backendAccessToken, QStringLiteral("acc-1"));
        if (refreshToken)
            store->set(storagekeys::backendRefreshToken, QStringLiteral("ref-1"));
    }
    int count(const QString &method, const QString &path) const
    {
        return int(backend.requests(method, path).size());
    }
};

} // namespace

void TestAccessWatch::profileStreamPollsAfterEachFetchEnds()
{
    ClientFixture f;
    auto gate = std::make_shared<FakeGate>();
    // The first reply is held back by the gate, which lets the test stretch the first fetch over
    // virtual time.
    f.backend.onSequence(QStringLiteral("GET"), "/api/users/me",
        { FakeReply::json({ { "id", "u1" } }).heldBy(gate), FakeReply::json({ { "id", "u2" } }),
            FakeReply::json({ { "id", "u3" } }) });
    StreamRecorder recorder;
    recorder.listen(backendProfileStream(f.client, f.clock));

    // The first fetch takes 20 s of virtual time (within the request's time limit); the pause
    // counts from its end.
    QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
    // Moves the clock while the request is still open, so that a pause counted from the start of
    // the fetch differs from one counted from its end.
    f.clock->advance(20s);
    gate->open();
    QVERIFY(waitUntil([&] { return recorder.events.size() == 1; }));
    QCOMPARE(recorder.events, QStringList { R"({"id":"u1"})" });

    // The pause is 900 s from the end of the fetch. Counted from the start it would be over after
    // 880 s of this step, and the second request would show up here.
    f.clock->advance(899s);
    // Real time for a wrongly sent request to reach the server; the virtual clock alone would not
    // reveal it.
    QTest::qWait(100);
    QCOMPARE(f.backend.requestCount(), 1);
    f.clock->advance(1s);
    QVERIFY(waitUntil([&] { return recorder.events.size() == 2; }));
    QCOMPARE(recorder.events.last(), QStringLiteral(R"({"id":"u2"})"));

    recorder.subscription.cancel();
    // An hour holds four pauses, yet the count stays at 2 because cancelling also removed the
    // pending timer.
    f.clock->advance(1h);
    QTest::qWait(100);
    QCOMPARE(f.backend.requestCount(), 2);
    QCOMPARE(f.clock->pendingTimers(), 0);
}

void TestAccessWatch::profileStreamRefusals_data()
{
    QTest::addColumn<bool>("accessToken");
    QTest::addColumn<bool>("refreshToken");
    QTest::addColumn<QList<int>>("profileStatuses"); // answers to GET /users/me in turn
    // With 0 no refresh answer is set up, so a refresh sent by mistake is caught among the
    // unexpected requests.
    QTest::addColumn<int>("refreshStatus"); // answer to POST /auth/refresh
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("refreshRequests");

    QTest::newRow("profile") << true << true << QList<int> { 200 } << 0 << R"({"id":"u"})" << 0;
    // A 403 is itself the server's verdict on the user: no refresh is tried and the stream emits
    // an inactive profile.
    QTest::newRow("403 switched off")
        << true << true << QList<int> { 403 } << 0 << R"({"active":false})" << 0;
    QTest::newRow("401, refresh refused")
        << true << true << QList<int> { 401 } << 401 << "session expired" << 1;
    // Without a refresh token nothing can be renewed, so the session is over and no refresh
    // request goes out.
    QTest::newRow("401, no refresh token")
        << true << false << QList<int> { 401 } << 0 << "session expired" << 0;
    QTest::newRow("no access token stored")
        << false << true << QList<int> {} << 0 << "session expired" << 0;
    // The refresh succeeded, so the session is sound; a second 401 therefore counts as the user
    // being shut out, not as an expired session.
    QTest::newRow("401 again with the new token")
        << true << true << QList<int> { 401, 401 } << 200 << R"({"active":false})" << 1;
    QTest::newRow("401, then the profile")
        << true << true << QList<int> { 401, 200 } << 200 << R"({"id":"u"})" << 1;
    // A server fault says nothing about the user and gives an empty profile, which a watch
    // ignores.
    QTest::newRow("server error") << true << true << QList<int> { 503 } << 0 << "none" << 0;
    // A negative status stands for an HTML body sent with the absolute value, here an answer of
    // 200 that cannot be parsed.
    QTest::newRow("not JSON") << true << true << QList<int> { -200 } << 0 << "none" << 0;
}

void TestAccessWatch::profileStreamRefusals()
{
    QFETCH(bool, accessToken);
    QFETCH(bool, refreshToken);
    QFETCH(QList<int>, profileStatuses);
    QFETCH(int, refreshStatus);
    QFETCH(QString, expected);
    QFETCH(int, refreshRequests);

    ClientFixture f(accessToken, refreshToken);
    QList<FakeReply> replies;
    for (const int status : profileStatuses) {
        if (status == 200)
            replies << FakeReply::json({ { "id", "u" } });
        else if (status < 0)
            replies << FakeReply::text("<html/>", -status, "text/html");
        else
            replies << FakeReply::json({ { "message", "no" } }, status);
    }
    // The replies are used up in order, so a 401 followed by 200 means refused first and accepted
    // after the refresh.
    f.backend.onSequence(QStringLiteral("GET"), "/api/users/me", replies);
    if (refreshStatus == 200)
        f.backend.on(QStringLiteral("POST"), "/api/auth/refresh",
            FakeReply::json({ { "accessToken", "acc-2" }, { "refreshToken", "ref-2" } }));
    else if (refreshStatus)
        f.backend.on(QStringLiteral("POST"), "/api/auth/refresh",
            FakeReply::json({ { "message", "expired" } }, refreshStatus));

    StreamRecorder recorder;
    recorder.listen(backendProfileStream(f.client, f.clock));
    QVERIFY(waitUntil([&] { return !recorder.events.isEmpty(); }));
    QCOMPARE(recorder.events, QStringList { expected });
    // Each listed status must have been asked for exactly once, so a missing retry fails here as
    // much as an extra one.
    QCOMPARE(
        f.count(QStringLiteral("GET"), QStringLiteral("/api/users/me")), profileStatuses.size());
    QCOMPARE(f.count(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh")), refreshRequests);
    QVERIFY(f.backend.unexpectedRequests().isEmpty());
    // Whatever happened, the next fetch comes 900 s later.
    QCOMPARE(f.clock->pendingTimers(), 1);
}

void TestAccessWatch::watchTellsAnExpiredSessionFromASwitchedOffUser_data()
{
    QTest::addColumn<int>("refreshStatus");
    QTest::addColumn<QString>("expected");

    // The refresh token is dead: the manager did nothing.
    QTest::newRow("refresh refused") << 401 << "Сессия истекла — войдите заново";
    // A fresh token is refused too: the server shuts this user out.
    QTest::newRow("fresh token refused") << 200 << switchedOff;
}

void TestAccessWatch::watchTellsAnExpiredSessionFromASwitchedOffUser()
{
    QFETCH(int, refreshStatus);
    QFETCH(QString, expected);
    ClientFixture f;
    // Unlike a sequence, this answers every profile request with 401, also the repeat with the new
    // token. Only the refresh status then decides the outcome: 401 gives an expired session, 200 a
    // switched-off user.
    f.backend.on(QStringLiteral("GET"), "/api/users/me", FakeReply::json({}, 401));
    f.backend.on(QStringLiteral("POST"), "/api/auth/refresh",
        refreshStatus == 200
            ? FakeReply::json({ { "accessToken", "acc-2" }, { "refreshToken", "ref-2" } })
            : FakeReply::json({}, refreshStatus));

    QStringList reasons;
    // The watch and the stream share one clock, so the timer count at the end covers the expiry
    // timer and the polling pause together.
    AccessWatch watch([&reasons](const QString &reason) { reasons << reason; },
        backendProfileStream(f.client, f.clock), f.clock);
    QVERIFY(waitUntil([&] { return !reasons.isEmpty(); }));
    QCOMPARE(reasons, QStringList { expected });
    // Fired watches stop polling.
    QCOMPARE(f.clock->pendingTimers(), 0);
}

LAPIDOR_TEST_GUILESS_MAIN(TestAccessWatch)
} // namespace tst_access_watch
#include "tst_access_watch.moc"
