/*
 * Drives StaffNotificationsStore through a real BackendApiClient against a fake backend, covering
 * how the list of notices is read, what the three actions send and how failures reach the caller.
 * Each of these tests builds its own Fixture, registers replies on its server, runs the store's
 * task with runTask() and then compares the outcome with the requests the server recorded. Replies
 * have to be registered before the task runs. describe() flattens a list to one line, so a table
 * row can hold a whole list or an exception as plain text. The realtime URL test needs no server
 * and calls realtimeUrl() directly.
 */
#include "core/network/backend_api_client.h"
#include "core/network/realtime_connection.h"
#include "core/storage/secure_storage_keys.h"
#include "features/notifications/data/staff_notifications_store.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_staff_notifications_store {

namespace {

const QString minePath = u"/api/staff-notifications/mine"_s;

struct Fixture
{
    // Members are destroyed in reverse order, so the store and this fixture's hold on the client
    // go before the server they talk to. Keep the server first.
    FakeBackend server;
    std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
    std::shared_ptr<BackendApiClient> client;
    std::unique_ptr<StaffNotificationsStore> notifications;

    Fixture()
    {
        // The token has to be stored under this key for requests to carry it: postsTheActions()
        // expects "Bearer A1" in the authorization header.
        store->set(storagekeys::backendAccessToken, u"A1"_s);
        client = std::make_shared<BackendApiClient>(
            server.baseUrl(), store, std::make_shared<FakeClock>());
        notifications = std::make_unique<StaffNotificationsStore>(client);
    }
};

// "<id>:<title>:<body>:<read|unread>" per notice, then "unread=<n>".
QString describe(const StaffNotificationsList &list)
{
    // An empty field leaves its colon behind: a notice with only the id "ok" becomes
    // "ok:::unread". The four-argument arg() fills its places in one pass, so a percent sign
    // inside a title is not taken for a placeholder.
    QStringList parts;
    for (const StaffNotice &notice : list.items)
        parts << u"%1:%2:%3:%4"_s.arg(
            notice.id, notice.title, notice.body, notice.isUnread() ? u"unread"_s : u"read"_s);
    // This is the list's own count, not a tally of the notices above, and the two may disagree:
    // several rows below expect an unread notice next to "unread=0".
    parts << u"unread=%1"_s.arg(list.unread);
    return parts.join(u' ');
}

} // namespace

class TestStaffNotificationsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void derivesTheRealtimeUrl_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        QTest::newRow("/api") << u"https://lapidor.example/api"_s << u"https://lapidor.example"_s;
        QTest::newRow("/api/") << u"https://lapidor.example/api/"_s << u"https://lapidor.example"_s;
        QTest::newRow("with a port")
            << u"http://127.0.0.1:8080/api"_s << u"http://127.0.0.1:8080"_s;
        QTest::newRow("deeper /api") << u"https://h.example/v2/api"_s << u"https://h.example/v2"_s;
        // The ending must be a whole path segment: "/apix" starts with the same letters but has to
        // stay as it is.
        QTest::newRow("segment beginning with api")
            << u"https://h.example/apix"_s << u"https://h.example/apix"_s;
        QTest::newRow("api not last")
            << u"https://h.example/api/v1"_s << u"https://h.example/api/v1"_s;
        QTest::newRow("no path") << u"https://h.example"_s << u"https://h.example"_s;
        // One removal, not a loop: "/api/api" becomes "/api", which must not be shortened again.
        QTest::newRow("only the last /api goes")
            << u"https://h.example/api/api"_s << u"https://h.example/api"_s;
    }

    void derivesTheRealtimeUrl()
    {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        QCOMPARE(realtimeUrl(base), expected);
    }

    void readsTheList_data()
    {
        // The answer is raw bytes rather than a Json value, so a row controls exactly what the
        // client has to parse.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected"); // describe(), or the exception's kind

        // n2 stays ahead of n1, so the list is not sorted by id. The second notice has no kind or
        // createdAt, and is still accepted.
        QTest::newRow("notices in the server's order")
            << QByteArray(R"({"unread":1,"items":[
                 {"id":"n2","title":"Заказ","body":"Готов","kind":"order","createdAt":"2026-01-02T10:00:00Z","readAt":null,"leadId":null},
                 {"id":"n1","title":"Лид","body":"Новый","leadId":"L1","readAt":"2026-01-01T09:30:00.000Z"}]})")
            << u"n2:Заказ:Готов:unread n1:Лид:Новый:read unread=1"_s;
        // A wrong type for items reads as an empty list, and the unread count beside it is still
        // used.
        QTest::newRow("items a text, unread 3")
            << QByteArray(R"({"items":"none","unread":3})") << u"unread=3"_s;
        QTest::newRow("a numeric id is dropped")
            << QByteArray(R"({"items":[{"id":5,"title":"x"}]})") << u"unread=0"_s;
        QTest::newRow("elements that are not notices are dropped") << QByteArray(
            R"({"items":[1,"x",null,[],{"title":"no id"},{"id":"ok"}],"unread":null})")
                                                                   << u"ok:::unread unread=0"_s;
        // The fraction is cut off, not rounded: 2.9 gives 2, where rounding would give 3.
        QTest::newRow("unread truncated") << QByteArray(R"({"unread":2.9})") << u"unread=2"_s;
        QTest::newRow("readAt empty")
            << QByteArray(R"({"items":[{"id":"a","readAt":""}]})") << u"a:::unread unread=0"_s;
        QTest::newRow("readAt unreadable")
            << QByteArray(R"({"items":[{"id":"a","readAt":"yesterday"}]})")
            << u"a:::unread unread=0"_s;
        // One mistyped notice is skipped; the others stay.
        QTest::newRow("title a number skips that notice")
            << QByteArray(R"({"items":[{"id":"a"},{"id":"b","title":5}]})")
            << u"a:::unread unread=0"_s;
        // describe() does not print the kind, yet a wrong type there still costs the notice its
        // place, here leaving b alone.
        QTest::newRow("kind an object skips that notice")
            << QByteArray(R"({"items":[{"id":"a","kind":{}},{"id":"b"}]})")
            << u"b:::unread unread=0"_s;
        // The first of the two wins: the title stays "1" and the later "2" is dropped.
        QTest::newRow("a repeated id is kept once")
            << QByteArray(R"({"items":[{"id":"a","title":"1"},{"id":"a","title":"2"}]})")
            << u"a:1::unread unread=0"_s;
        QTest::newRow("a negative unread count reads as none")
            << QByteArray(R"({"unread":-2})") << u"unread=0"_s;
        // Unlike a mistyped notice, a mistyped count is not skipped over: the whole read fails and
        // no list comes back.
        QTest::newRow("unread a text fails") << QByteArray(R"({"unread":"3"})") << u"TypeError"_s;
        // The fake answers with status 200, but the exception carries 500, because the body is not
        // an object.
        QTest::newRow("a list is no answer")
            << QByteArray(R"([])") << u"BackendApiException(500)"_s;
    }

    // Both expected exception types are turned into text, so one column serves successes and
    // failures alike. An exception of another type escapes and fails the test.
    void readsTheList()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        Fixture f;
        f.server.on(u"GET"_s, minePath, FakeReply::text(answer, 200, "application/json"));
        QString actual;
        try {
            actual = describe(runTask(f.notifications->mine()));
        } catch (const TypeError &) {
            actual = u"TypeError"_s;
        } catch (const BackendApiException &e) {
            actual = u"BackendApiException(%1)"_s.arg(e.statusCode());
        }
        QCOMPARE(actual, expected);
        // Holds for the failing rows too: a bad answer must not make the client ask again.
        QCOMPARE(f.server.requests(u"GET"_s, minePath).size(), 1);
    }

    void postsTheActions()
    {
        Fixture f;
        f.server.on(u"POST"_s, QRegularExpression(u"/api/staff-notifications/.*"_s),
            FakeReply::json(Json::object()));
        // The id has to travel as one path segment. Left unencoded, its slash would split the
        // segment and its question mark would start a query, so "n/1 ?" must arrive as
        // "n%2F1%20%3F".
        runTask(f.notifications->markRead(u"n/1 ?"_s));
        runTask(f.notifications->markAllRead());
        runTask(f.notifications->deleteAll());

        // The indexes below rely on requests being recorded in the order of the three calls above.
        const auto requests = f.server.requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0].path, u"/api/staff-notifications/n%2F1%20%3F/read"_s);
        QCOMPARE(requests[1].path, u"/api/staff-notifications/read-all"_s);
        QCOMPARE(requests[2].path, u"/api/staff-notifications/delete-all"_s);
        for (const RecordedRequest &request : requests) {
            QCOMPARE(request.method, u"POST"_s);
            // The actions have nothing to say in the body, but an empty JSON object is still sent.
            QCOMPARE(request.body, QByteArray("{}"));
            QCOMPARE(request.header("authorization"), QByteArray("Bearer A1"));
        }
    }

    void actionFailuresReachTheCaller()
    {
        Fixture f;
        // Two different failures: a refusal by status, and a status of 200 whose body has the
        // wrong shape.
        f.server.on(u"POST"_s, u"/api/staff-notifications/read-all"_s,
            FakeReply::json(Json { { "message", "nope" } }, 403));
        f.server.on(u"POST"_s, u"/api/staff-notifications/delete-all"_s,
            FakeReply::text("[]", 200, "application/json"));
        try {
            runTask(f.notifications->markAllRead());
            QFAIL("no failure");
        } catch (const BackendApiException &e) {
            QCOMPARE(e.statusCode(), 403);
        }
        // A successful answer must still be an object.
        QVERIFY_THROWS_EXCEPTION(BackendApiException, runTask(f.notifications->deleteAll()));
        // One request per action, so neither failure is retried.
        QCOMPARE(f.server.requestCount(), 2);
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestStaffNotificationsStore)
} // namespace tst_staff_notifications_store
#include "tst_staff_notifications_store.moc"
