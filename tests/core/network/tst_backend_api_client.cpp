/*
 * Drives the backend HTTP client against a real local server and a fake clock, from the form of a
 * request to the handling of its answer, token refresh, time limits, uploads and reachability.
 * Table tests name an operation by a Call value, perform() runs it, and outcomeOf() turns its
 * result or exception into text that a row can state. Network traffic runs in real time through
 * the event loop, while time-outs, waits and reuse periods move only when a test advances the
 * clock. A test therefore first waits until the request or the sleep exists, often with a gate
 * that holds the answer, and only then moves the time. The fake store and the server's recorded
 * requests show afterwards what was sent and saved.
 */
#include "core/async/shared_future.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/backend_reachability.h"
#include "core/storage/secure_storage_keys.h"
#include "core/utils/uuid.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

using namespace lapidor;
using namespace std::chrono_literals;
using lapidor::test::FakeBackend;
using lapidor::test::FakeClock;
using lapidor::test::FakeGate;
using lapidor::test::FakeReply;
using lapidor::test::FakeSecureStore;
using lapidor::test::RecordedRequest;
using lapidor::test::runTask;
namespace tst_backend_api_client {

using Op = FakeSecureStore::Op;

} // namespace tst_backend_api_client
// The macro specializes a Qt template in the global namespace, so the test's namespace is closed
// before it and opened again after it. It lets the type be a column of a test table.
Q_DECLARE_METATYPE(lapidor::QueryParams)
namespace tst_backend_api_client {

// One stretch of a refresh on the fake clock: an attempt held unanswered, or a wait after one.
struct RefreshStep
{
    // Held advances the clock by the whole time limit of an attempt the server has received but
    // not answered. Wait passes the pause before the next attempt with passWait().
    enum class Kind { Held, Wait } kind;
    Milliseconds span;
};
} // namespace tst_backend_api_client
// Has to stand at global scope, after the struct is complete and before the first table that has a
// column of these steps.
Q_DECLARE_METATYPE(tst_backend_api_client::RefreshStep)
namespace tst_backend_api_client {

namespace {

// The path as the server records it, with the /api of the base URL. Calls on the client leave that
// prefix out, as in "/items".
const QString refreshPath = u"/api/auth/refresh"_qs;

// A query as the server decoded it.
using Query = QList<QPair<QString, QString>>;

Json tokens(const char *access, const char *refresh)
{
    return Json { { "accessToken", access }, { "refreshToken", refresh } };
}

// Names a client operation in a test table. A new value needs a case in perform(), or it gives
// empty bytes there.
enum class Call {
    GetJson,
    GetJsonList,
    PostJson,
    PostJsonWithBody,
    PutJson,
    PostJsonForText, // a written body; gives the answer's "id"
    PutJsonUnread, // gives "unread" when the answer passed the check
    PutJsonTextUnread, // a written body; as PutJsonUnread
    PatchJson,
    Delete,
    GetBytes,
    GetJsonText, // parsed as its callers parse it
    GetDecoded, // the answer as decoded off the application's thread
    GetListDecoded
};

// A decoder as the stores give one: it fails when run on the application's thread.
QByteArray decodedOffTheUiThread(const Json &answer)
{
    // Throwing makes the wrong thread show up as a TypeError text in the row's outcome, where the
    // expected answer differs from it.
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        throw TypeError(u"decoded on the application's thread"_qs);
    // Lets a row trigger a failure inside the decoder by its body alone. It must reach the caller
    // as the same TypeError.
    if (answer.contains("fail"))
        throw TypeError(u"a record the decoder refuses"_qs);
    return jsonDump(answer);
}

// Runs one operation and gives what it returned, as bytes (JSON text, or the raw bytes).
QCoro::Task<QByteArray> perform(
    BackendApiClient &client, Call call, QString path, QueryParams query = {})
{
    // The path and the query are parameters by value, so the coroutine keeps its own copies while
    // it is suspended. The client is a reference and must outlive the task.
    switch (call) {
    case Call::GetJson:
        co_return jsonDump(co_await client.getJson(path, query));
    case Call::GetJsonList:
        co_return jsonDump(co_await client.getJsonList(path, query));
    case Call::PostJson:
        co_return jsonDump(co_await client.postJson(path, std::nullopt, query));
    case Call::PostJsonWithBody:
        co_return jsonDump(
            co_await client.postJson(path, Json { { "name", "Гранит" }, { "n", 2 } }, query));
    case Call::PutJson:
        co_return jsonDump(co_await client.putJson(path));
    // The only operation here that passes its own idempotency key. The test of the sent headers
    // expects exactly this "k-1".
    case Call::PostJsonForText:
        co_return (co_await client.postJsonForText(path, QByteArray(R"({"name":"Гранит"})"), "id",
                       { { "Idempotency-Key", "k-1" } }))
            .toUtf8();
    // The operation returns nothing, so the fixed word stands for an answer that passed the check.
    // A refused answer throws before it is reached.
    case Call::PutJsonUnread:
        co_await client.putJsonUnread(path);
        co_return QByteArray("unread");
    case Call::PutJsonTextUnread:
        co_await client.putJsonTextUnread(path, QByteArray(R"({"n":2})"));
        co_return QByteArray("unread");
    case Call::PatchJson:
        co_return jsonDump(co_await client.patchJson(path, Json { { "done", true } }));
    case Call::Delete:
        co_await client.deleteResource(path);
        co_return QByteArray("deleted");
    case Call::GetBytes:
        co_return co_await client.getBytes(path, QByteArrayLiteral("application/pdf"), query);
    // The client hands over unparsed text here. The parse happens in this coroutine, so its
    // exceptions appear in the outcome just as those of getJson do.
    case Call::GetJsonText:
        co_return jsonDump(
            BackendApiClient::parseJsonObject(co_await client.getJsonText(path, query)));
    case Call::GetDecoded:
        co_return co_await client.getDecoded(path, query, decodedOffTheUiThread);
    case Call::GetListDecoded:
        co_return co_await client.getListDecoded(path, query, decodedOffTheUiThread);
    }
    // Reached only by a value that no case handles.
    co_return QByteArray();
}

// The text form of what a finished call came to: its result, or its failure.
template <typename T> QString outcomeOf(QCoro::Task<T> task)
{
    // An exception that is not listed below leaves this function and fails the test. The texts of
    // FormatException and NetworkException are dropped, since they hold wording of the parser or
    // the socket.
    try {
        // The branches are chosen at compile time because a void task has no value to convert and
        // a Json result needs jsonDump() first. Another result type must convert to QString
        // through fromUtf8().
        if constexpr (std::is_void_v<T>) {
            runTask(std::move(task));
            return u"ok"_qs;
        } else if constexpr (std::is_same_v<T, Json>) {
            return QString::fromUtf8(jsonDump(runTask(std::move(task))));
        } else {
            return QString::fromUtf8(runTask(std::move(task)));
        }
    } catch (const BackendApiException &e) {
        return e.toString();
    } catch (const FormatException &) {
        return u"FormatException"_qs;
    } catch (const NetworkException &) {
        return u"NetworkException"_qs;
    } catch (const TypeError &e) {
        return u"TypeError: "_qs + e.message();
    }
}

// Between refresh attempts the client sleeps on the fake clock: lets the real event loop run
// until it does, then checks that the sleep ends exactly after `span`.
[[nodiscard]] bool passWait(FakeClock &clock, Milliseconds span)
{
    // Timers are counted by the length they were started with, not by the time left, so the same
    // number finds the timer again after most of it has passed. The 5 seconds are real time and
    // only bound a failing test.
    if (!QTest::qWaitFor([&] { return clock.pendingTimers(span) == 1; }, 5000))
        return false;
    // For a wait of 500 ms the clock moves 499 ms and the timer must still be there, then 1 ms
    // more and it must be gone.
    clock.advance(span - 1ms);
    if (clock.pendingTimers(span) != 1)
        return false;
    clock.advance(1ms);
    // Works also when the next wait has the same length, because that one starts only after
    // another exchange has gone through the event loop.
    return clock.pendingTimers(span) == 0;
}

// Makes a task that runTask() accepts out of a shared future. The future is taken by value, so the
// coroutine holds it until it completes, and the caller can await its own copy again.
template <typename T> QCoro::Task<T> awaitShared(SharedFuture<T> future)
{
    co_return co_await future;
}

// How a call ended that should have hit its time limit.
QString timeoutOutcome(SharedFuture<Json> call)
{
    // An answer and a network failure of another kind get texts of their own, so a wrong ending is
    // readable in the comparison. A BackendApiException is not caught and fails the test.
    try {
        runTask(awaitShared(std::move(call)));
        return u"answered"_qs;
    } catch (const NetworkException &e) {
        return e.isTimeout() ? e.message() : u"other network failure"_qs;
    }
}

// A JSON object of exactly `size` bytes.
QByteArray jsonOfSize(int size)
{
    // The characters around the letters take 8 bytes, six before and two after, so a size of 1024
    // gets 1016 letters. The size must be at least 8.
    return "{\"a\":\"" + QByteArray(size - 8, 'a') + "\"}";
}

// The POSTs a creation goes out by; "keyed" ones pass the caller's key "k-7".
enum class Post { Json, JsonKeyed, ForText, Upload, UploadKeyed };

QCoro::Task<QByteArray> post(BackendApiClient &client, Post kind)
{
    // Built for each kind, but passed on only for the two keyed ones. The others give the client
    // no key and leave it to make one.
    const RequestHeaders keyed = idempotencyKeyHeader(u"k-7"_qs);
    const bool withKey = kind == Post::JsonKeyed || kind == Post::UploadKeyed;
    switch (kind) {
    case Post::Json:
    case Post::JsonKeyed:
        co_return jsonDump(co_await client.postJson(u"/things"_qs,
            Json { { "text", "Здравствуйте" } }, {}, withKey ? keyed : RequestHeaders {}));
    case Post::ForText:
        co_return (co_await client.postJsonForText(
                       u"/things"_qs, QByteArray(R"({"text":"Здравствуйте"})"), "id"))
            .toUtf8();
    case Post::Upload:
    case Post::UploadKeyed:
        // The length is given explicitly: four bytes that are not valid UTF-8 and six characters
        // of text. Such content shows whether an upload is repeated byte for byte.
        co_return jsonDump(co_await client.uploadMultipart(u"/things"_qs,
            QByteArray("\xff\xd8\xff\xe0 photo", 10), u"visit_1.jpg"_qs, u"image/jpeg"_qs,
            { { u"objectId"_qs, u"v1"_qs } }, withKey ? keyed : RequestHeaders {}));
    }
    co_return QByteArray();
}

// What a server hashes to tell a repeat from another request: the key, the content type (with
// a multipart boundary), the body and the parts.
QString sentBytes(const RecordedRequest &request)
{
    // The content type is part of the text because a multipart boundary made anew for the repeat
    // would change the request even when its parts stay the same.
    QString text = QString::fromUtf8(request.header("Idempotency-Key") + ' '
        + request.header("content-type") + ' ' + request.body);
    // The content is added as hex, since bytes that are not UTF-8 would be replaced on conversion
    // and two different files could then look equal.
    for (const auto &part : request.parts)
        text += u" ["_qs + part.name + u';' + part.fileName + u';' + part.contentType + u';'
            + QString::fromLatin1(part.content.toHex()) + u']';
    return text;
}

// Gives the names as they were recorded. A lookup in this list is case-sensitive, so a test that
// uses it also fixes the spelling on the wire.
QStringList headerNames(const RecordedRequest &request)
{
    QStringList names;
    for (const auto &[name, value] : request.headers)
        names.append(QString::fromLatin1(name));
    return names;
}

// A FakeBackend destroyed before its accept loop started never stops (its stop() comes too
// early to reach the loop); a test that sends nothing would hang at its end. One answered
// request proves the loop runs.
void waitUntilServing(FakeBackend &server)
{
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(server.origin() + u"/ready"_qs)));
    // On failure this returns from the helper only; the reply is then deleted by the network
    // manager, its parent.
    QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000));
    delete reply;
    // The request made here must not appear in the counts a test takes later, such as the zero
    // expected when no token is stored.
    server.clearRequests();
}

struct Fixture
{
    FakeBackend server;
    std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Declared last, so it is destroyed first, while the server, the store and the clock still
    // exist.
    std::unique_ptr<BackendApiClient> client;

    Fixture()
    {
        store->set(storagekeys::backendAccessToken, "A1");
        store->set(storagekeys::backendRefreshToken, "R1");
        // The added slash is deliberate input: paths must still arrive as /api/items, without a
        // doubled slash.
        client = std::make_unique<BackendApiClient>(server.baseUrl() + u'/', store, clock);
        waitUntilServing(server);
    }

    int refreshCount() const { return server.requests("POST", refreshPath).size(); }
    // Holds each recorded store operation that is not a read, removals included. Tests use it to
    // show that a failed or outdated refresh left the tokens alone.
    QList<FakeSecureStore::Operation> writes() const
    {
        QList<FakeSecureStore::Operation> result;
        for (const auto &operation : store->operations()) {
            if (operation.op != Op::Read)
                result.append(operation);
        }
        return result;
    }
};

// Reports no answer at once. With this probe, only the exchanges of the client can make the server
// count as reachable again.
QCoro::Task<bool> probeNeverAnswered()
{
    co_return false;
}

// Reachability over the real probe of the fixture's server.
std::shared_ptr<BackendReachability> probingReachability(
    const FakeBackend &server, const std::shared_ptr<FakeClock> &clock)
{
    auto network = std::make_shared<QNetworkAccessManager>();
    const QString url = server.baseUrl();
    // The probe holds its own shared pointers and a copy of the address, so the network manager
    // and the clock live as long as the reachability object that may call it.
    const std::shared_ptr<Clock> probeClock = clock;
    return std::make_shared<BackendReachability>(
        clock, [network, url, probeClock] { return probeByHttp(network, url, probeClock); });
}

} // namespace

// Qt runs a slot once for each row of the slot with the same name and the suffix _data. Each test
// sets up a store and a clock of its own, so no test depends on what another left behind.
class TestBackendApiClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sendsRequestAsDescribed_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QueryParams>("query");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("sentPath");
        QTest::addColumn<Query>("sentQuery");
        QTest::addColumn<QByteArray>("accept");
        QTest::addColumn<QByteArray>("body");

        // An empty value and an absent one are both left out of the address, so of these four only
        // a=1 and d=x are sent.
        const QueryParams mixed { { "a", "1" }, { "b", "" }, { "c", std::nullopt }, { "d", "x" } };
        const QueryParams dropped { { "b", "" }, { "c", std::nullopt } };
        // The plus sign matters most: sent as it is, a server may read it as a space. The recorded
        // query is already decoded and must equal this text again.
        const QueryParams special { { "q", "a b&c=d+e/ж?#%" } };
        const QByteArray json = "application/json";

        QTest::newRow("getJson, empty and none dropped")
            << Call::GetJson << "/items" << mixed << "GET"
            << "/api/items" << Query { { "a", "1" }, { "d", "x" } } << json << QByteArray();
        QTest::newRow("getJson, all dropped") << Call::GetJson << "/items" << dropped << "GET"
                                              << "/api/items" << Query {} << json << QByteArray();
        QTest::newRow("getJson, reserved characters encoded")
            << Call::GetJson << "/items" << special << "GET"
            << "/api/items" << Query { { "q", "a b&c=d+e/ж?#%" } } << json << QByteArray();
        // A slash inside an identifier stays encoded. Decoding it would address /orders/a/b, which
        // is another resource.
        QTest::newRow("encoded segment kept as given")
            << Call::GetJsonList << "/orders/a%2Fb" << QueryParams {} << "GET"
            << "/api/orders/a%2Fb" << Query {} << json << QByteArray();
        // A call without a body still sends an empty object, as the PUT rows below do too. The
        // query works on a POST as on a GET.
        QTest::newRow("postJson without body")
            << Call::PostJson << "/items" << QueryParams { { "dry", "1" } } << "POST"
            << "/api/items" << Query { { "dry", "1" } } << json << QByteArray("{}");
        // The members are sent in the order they were written, "name" before "n", and the Cyrillic
        // text goes out as UTF-8 and not as escapes.
        QTest::newRow("postJson with body")
            << Call::PostJsonWithBody << "/items" << QueryParams {} << "POST"
            << "/api/items" << Query {} << json << QByteArray("{\"name\":\"Гранит\",\"n\":2}");
        QTest::newRow("putJson without body")
            << Call::PutJson << "/items/1" << QueryParams {} << "PUT"
            << "/api/items/1" << Query {} << json << QByteArray("{}");
        QTest::newRow("postJsonForText")
            << Call::PostJsonForText << "/items" << QueryParams {} << "POST"
            << "/api/items" << Query {} << json << QByteArray(R"({"name":"Гранит"})");
        QTest::newRow("putJsonUnread without body")
            << Call::PutJsonUnread << "/items/1" << QueryParams {} << "PUT"
            << "/api/items/1" << Query {} << json << QByteArray("{}");
        QTest::newRow("putJsonTextUnread")
            << Call::PutJsonTextUnread << "/items/1" << QueryParams {} << "PUT"
            << "/api/items/1" << Query {} << json << QByteArray(R"({"n":2})");
        QTest::newRow("patchJson")
            << Call::PatchJson << "/items/1" << QueryParams {} << "PATCH"
            << "/api/items/1" << Query {} << json << QByteArray("{\"done\":true}");
        QTest::newRow("deleteResource") << Call::Delete << "/items/1" << QueryParams {} << "DELETE"
                                        << "/api/items/1" << Query {} << json << QByteArray();
        // The one operation here whose accept header is chosen by the caller.
        QTest::newRow("getBytes") << Call::GetBytes << "/docs/1.pdf" << QueryParams { { "v", "2" } }
                                  << "GET"
                                  << "/api/docs/1.pdf" << Query { { "v", "2" } }
                                  << QByteArray("application/pdf") << QByteArray();
        QTest::newRow("getJsonText")
            << Call::GetJsonText << "/items" << mixed << "GET"
            << "/api/items" << Query { { "a", "1" }, { "d", "x" } } << json << QByteArray();
    }

    void sendsRequestAsDescribed()
    {
        QFETCH(Call, call);
        QFETCH(QString, path);
        QFETCH(QueryParams, query);
        QFETCH(QString, method);
        QFETCH(QString, sentPath);
        QFETCH(Query, sentQuery);
        QFETCH(QByteArray, accept);
        QFETCH(QByteArray, body);
        Fixture f;
        // The answer has to suit the operation: a list for getJsonList, an object with "id" where
        // only that text is read, an object for the rest. Otherwise the client would throw
        // although the request was right.
        const QByteArray answer = call == Call::GetJsonList ? "[]"
            : call == Call::PostJsonForText                 ? R"({"id":"n-1"})"
                                                            : "{}";
        // Takes any method and path, so a wrongly built request is still answered and recorded,
        // and the comparisons below can name what differs.
        f.server.on(
            "*", QRegularExpression(".*"), FakeReply::text(answer, 200, "application/json"));

        // These operations do not return the answer, so perform() gives a fixed word for them.
        const bool unread = call == Call::PutJsonUnread || call == Call::PutJsonTextUnread;
        QCOMPARE(outcomeOf(perform(*f.client, call, path, query)),
            call == Call::Delete                ? u"deleted"_qs
                : unread                        ? u"unread"_qs
                : call == Call::PostJsonForText ? u"n-1"_qs
                                                : QString::fromUtf8(answer));

        QCOMPARE(f.server.requestCount(), 1);
        const RecordedRequest request = f.server.requests().first();
        QCOMPARE(request.method, method);
        QCOMPARE(request.path, sentPath);
        QCOMPARE(request.query, sentQuery);
        QCOMPARE(request.body, body);
        const QStringList names = headerNames(request);
        // Checks the lower-case spelling of the names, which the lookups by name that follow do
        // not set out to do.
        QVERIFY2(names.contains("accept") && names.contains("authorization"),
            qPrintable(names.join(", ")));
        QCOMPARE(request.header("accept"), accept);
        QCOMPARE(request.header("authorization"), QByteArray("Bearer A1"));
        // Every POST carries a key: the caller's, else one made for the call.
        if (call == Call::PostJsonForText)
            QCOMPARE(request.header("Idempotency-Key"), QByteArray("k-1"));
        else if (method == u"POST"_qs)
            QVERIFY(isUuid(QString::fromUtf8(request.header("Idempotency-Key"))));
        else
            QVERIFY(!request.hasHeader("Idempotency-Key"));
        if (call == Call::GetBytes) {
            QVERIFY(!request.hasHeader("content-type"));
        } else {
            // The JSON operations send this header even when they have no body, as with GET and
            // DELETE. Only the download leaves it out.
            QVERIFY(names.contains("content-type"));
            QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        }
    }

    void decodesAnswers_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("outcome");

        const QByteArray json = "application/json";
        QTest::newRow("object") << Call::GetJson << 200 << QByteArray(R"({"a":[1,2.5]})") << json
                                << R"({"a":[1,2.5]})";
        // The server said 200; the 500 is the client's own way to report valid JSON of the wrong
        // shape. Text that is no JSON at all gives a FormatException instead.
        QTest::newRow("getJson of a list")
            << Call::GetJson << 200 << QByteArray("[1]") << json
            << "BackendApiException(500): Backend response is not an object";
        QTest::newRow("getJsonList of an object")
            << Call::GetJsonList << 200 << QByteArray("{}") << json
            << "BackendApiException(500): Backend response is not a list";
        QTest::newRow("postJson of a text")
            << Call::PostJson << 201 << QByteArray("\"x\"") << json
            << "BackendApiException(500): Backend response is not an object";
        // An empty body is not JSON, so an operation that promises an object fails on it even with
        // a success status. The next row shows that a deletion accepts the same answer.
        QTest::newRow("postJson 204 empty")
            << Call::PostJson << 204 << QByteArray() << QByteArray() << "FormatException";
        QTest::newRow("delete 204 empty")
            << Call::Delete << 204 << QByteArray() << QByteArray() << "deleted";
        QTest::newRow("delete with JSON body")
            << Call::Delete << 200 << QByteArray("[1]") << json << "deleted";
        // A deletion ignores the value of its answer but still parses a body that is not empty, so
        // plain text fails where the list in the row above passes.
        QTest::newRow("delete with other body") << Call::Delete << 200 << QByteArray("gone")
                                                << QByteArray("text/plain") << "FormatException";
        QTest::newRow("2xx not JSON") << Call::GetJson << 200 << QByteArray("<html>")
                                      << QByteArray("text/html") << "FormatException";
        QTest::newRow("error status with its body")
            << Call::GetJson << 404 << QByteArray(R"({"message":"no"})") << json
            << R"(BackendApiException(404): {"message":"no"})";
        // The test adds a Location header for this status that leads to a working route. The
        // client must report the 302 itself and not go there.
        QTest::newRow("redirect not followed")
            << Call::GetJson << 302 << QByteArray("moved") << QByteArray("text/plain")
            << "BackendApiException(302): moved";
        QTest::newRow("JSON without charset is UTF-8") << Call::PostJson << 400 << QByteArray("Жук")
                                                       << json << "BackendApiException(400): Жук";
        // The same two bytes would be one letter in UTF-8. Without a charset, a type other than
        // JSON is read as Latin-1, which gives two characters.
        QTest::newRow("other type without charset is Latin-1")
            << Call::PostJson << 400 << QByteArray("\xc3\xa9") << QByteArray("text/plain")
            << "BackendApiException(400): Ã©";
        // A named charset wins over the UTF-8 default of JSON, also when its name is in quotes.
        QTest::newRow("charset named") << Call::PostJson << 400 << QByteArray("\xe9t\xe9")
                                       << QByteArray("application/json; charset=\"ISO-8859-1\"")
                                       << "BackendApiException(400): été";
        // In a successful answer broken UTF-8 is an error, since replaced characters would pass as
        // data. For an error status the text is only shown, so a later row expects the replacement
        // character and the real status.
        QTest::newRow("2xx JSON that is not UTF-8")
            << Call::GetJson << 200 << QByteArray("{\"a\":\"\xff\"}") << json << "FormatException";
        QTest::newRow("2xx named UTF-8 that is not")
            << Call::GetJson << 200 << QByteArray("{\"a\":\"\xc3\"}")
            << QByteArray("application/json; charset=UTF-8") << "FormatException";
        // The three bytes of the mark are skipped; they are no part of the JSON and a strict
        // parser would stop at them.
        QTest::newRow("2xx JSON after a UTF-8 byte order mark")
            << Call::GetJson << 200 << QByteArray("\xef\xbb\xbf{\"a\":\"\xd0\xb6\"}") << json
            << R"({"a":"ж"})";
        QTest::newRow("2xx in another charset")
            << Call::GetJson << 200 << QByteArray("{\"a\":\"\xe9\"}")
            << QByteArray("application/json; charset=ISO-8859-1") << R"({"a":"é"})";
        QTest::newRow("error body that is not UTF-8 still gives its status")
            << Call::GetJson << 400 << QByteArray("\xff") << json
            << "BackendApiException(400): \uFFFD";
        // Of 5000 characters the first 4096 are kept and one ellipsis character is added, so a
        // long error page cannot fill a log or a message.
        QTest::newRow("long error body cut")
            << Call::GetJson << 500 << QByteArray(5000, 'x') << QByteArray("text/plain")
            << "BackendApiException(500): " + QString(4096, u'x') + u'\u2026';
        // The text getter, read as its callers read it, comes to what getJson gives.
        QTest::newRow("text: object")
            << Call::GetJsonText << 200 << QByteArray(R"({"a":"ж"})") << json << R"({"a":"ж"})";
        QTest::newRow("text: a list")
            << Call::GetJsonText << 200 << QByteArray("[1]") << json
            << "BackendApiException(500): Backend response is not an object";
        QTest::newRow("text: not JSON") << Call::GetJsonText << 200 << QByteArray("<html>")
                                        << QByteArray("text/html") << "FormatException";
        QTest::newRow("text: not UTF-8")
            << Call::GetJsonText << 200 << QByteArray("{\"a\":\"\xff\"}") << json
            << "FormatException";
        QTest::newRow("text: in another charset")
            << Call::GetJsonText << 200 << QByteArray("{\"a\":\"\xe9\"}")
            << QByteArray("application/json; charset=ISO-8859-1") << R"({"a":"é"})";
        QTest::newRow("text: error status")
            << Call::GetJsonText << 404 << QByteArray(R"({"message":"no"})") << json
            << R"(BackendApiException(404): {"message":"no"})";
        // Decoded on a worker: the same answers and errors, and what the decoder throws.
        QTest::newRow("decoded: object")
            << Call::GetDecoded << 200 << QByteArray(R"({"a":"ж"})") << json << R"({"a":"ж"})";
        QTest::newRow("decoded: a list where an object is read")
            << Call::GetDecoded << 200 << QByteArray("[1]") << json
            << "BackendApiException(500): Backend response is not an object";
        QTest::newRow("decoded: list") << Call::GetListDecoded << 200 << QByteArray("[1,\"ж\"]")
                                       << json << R"([1,"ж"])";
        QTest::newRow("decoded: an object where a list is read")
            << Call::GetListDecoded << 200 << QByteArray("{}") << json
            << "BackendApiException(500): Backend response is not a list";
        QTest::newRow("decoded: not JSON") << Call::GetDecoded << 200 << QByteArray("{\"a\":")
                                           << json << "FormatException";
        QTest::newRow("decoded: the decoder's failure")
            << Call::GetDecoded << 200 << QByteArray(R"({"fail":1})") << json
            << "TypeError: a record the decoder refuses";
        QTest::newRow("decoded: error status")
            << Call::GetListDecoded << 404 << QByteArray(R"({"message":"no"})") << json
            << R"(BackendApiException(404): {"message":"no"})";
        // A large answer is parsed on a worker and comes to the same.
        const QByteArray largeList = '[' + QByteArray("\"гранит\",").repeated(20000) + "1]";
        // The list has 20000 texts of 15 bytes each, in all 300003 bytes with its brackets and the
        // final 1, which stands there so that no comma comes before the bracket.
        QTest::newRow("large list") << Call::GetJsonList << 200 << largeList << json
                                    << QString::fromUtf8(largeList);
        QTest::newRow("large object") << Call::GetJson << 200
                                      << QByteArray("{\"a\":" + largeList + '}') << json
                                      << QString::fromUtf8("{\"a\":" + largeList + '}');
        QTest::newRow("large list where an object is read")
            << Call::GetJson << 200 << largeList << json
            << "BackendApiException(500): Backend response is not an object";
        // Only the closing bracket is missing, so the fault shows at the very end of the text. An
        // error found on the worker has to reach the caller as the same exception.
        QTest::newRow("large, not JSON")
            << Call::GetJsonList << 200 << largeList.chopped(1) << json << "FormatException";
        // An answer not used is checked as putJson reads it.
        QTest::newRow("unread: object")
            << Call::PutJsonUnread << 200 << QByteArray(R"({"a":[1,{"b":null}]})") << json
            << "unread";
        QTest::newRow("unread: a list")
            << Call::PutJsonUnread << 200 << QByteArray("[{}]") << json
            << "BackendApiException(500): Backend response is not an object";
        QTest::newRow("unread: not JSON")
            << Call::PutJsonUnread << 200 << QByteArray("{\"a\":}") << json << "FormatException";
        QTest::newRow("unread: not UTF-8")
            << Call::PutJsonUnread << 200 << QByteArray("{\"a\":\"\xff\"}") << json
            << "FormatException";
        QTest::newRow("unread: error status")
            << Call::PutJsonUnread << 409 << QByteArray(R"({"message":"no"})") << json
            << R"(BackendApiException(409): {"message":"no"})";
        // Only the answer's "id" is read, with the errors postJson and jsonString give.
        QTest::newRow("id: object")
            << Call::PostJsonForText << 201
            << QByteArray(R"({"id":"srv-1","name":"Стела","tags":[{"id":"t"}]})") << json
            << "srv-1";
        // The answer holds an escaped quote and an escaped letter. Both must be decoded, even
        // though the answer is not turned into a full object for the caller.
        QTest::newRow("id: escaped") << Call::PostJsonForText << 201
                                     << QByteArray("{\"id\":\"a\\\"\\u0416\"}") << json << "a\"Ж";
        QTest::newRow("id: a list")
            << Call::PostJsonForText << 201 << QByteArray(R"([{"id":"x"}])") << json
            << "BackendApiException(500): Backend response is not an object";
        // A missing key and a value of the wrong type give different messages, and both are a
        // TypeError: the JSON was valid, its content was not.
        QTest::newRow("id: missing")
            << Call::PostJsonForText << 201 << QByteArray(R"({"name":"x"})") << json
            << R"(TypeError: Key "id" is missing (expected string))";
        QTest::newRow("id: not a text")
            << Call::PostJsonForText << 201 << QByteArray(R"({"id":7})") << json
            << R"(TypeError: Key "id": expected string, got integer)";
        // The wanted text comes before the error, at the comma. The rest of the answer is checked
        // all the same, so a damaged answer does not yield an id.
        QTest::newRow("id: not JSON") << Call::PostJsonForText << 201
                                      << QByteArray(R"({"id":"x",})") << json << "FormatException";
        QTest::newRow("id: in another charset")
            << Call::PostJsonForText << 201 << QByteArray("{\"id\":\"\xe9\"}")
            << QByteArray("application/json; charset=ISO-8859-1") << "é";
        QTest::newRow("id: error status")
            << Call::PostJsonForText << 409 << QByteArray(R"({"message":"no"})") << json
            << R"(BackendApiException(409): {"message":"no"})";
        // The length of 10 is given because the last byte is zero and would end a plain literal. A
        // download is not parsed or decoded, whatever its type says.
        QTest::newRow("bytes whatever the type")
            << Call::GetBytes << 200 << QByteArray("%PDF-1.4\xff\x00", 10) << json
            << QString::fromUtf8(QByteArray("%PDF-1.4\xff\x00", 10));
        QTest::newRow("bytes, error status")
            << Call::GetBytes << 403 << QByteArray("denied") << QByteArray("text/plain")
            << "BackendApiException(403): denied";
    }

    void decodesAnswers()
    {
        QFETCH(Call, call);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, outcome);
        Fixture f;
        FakeReply reply = FakeReply::text(body, status, contentType);
        // Only the redirect row gets a target. Following it would give the "followed" object and a
        // second request, and both checks below would notice.
        if (status == 302)
            reply = reply.withHeader("Location", f.server.baseUrl().toUtf8() + "/elsewhere");
        f.server.on("*", "/api/thing", reply);
        f.server.on("*", "/api/elsewhere", FakeReply::json({ { "followed", true } }));

        QCOMPARE(outcomeOf(perform(*f.client, call, "/thing")), outcome);
        QCOMPARE(f.server.requestCount(), 1);
    }

    void missingAccessTokenSendsNothing_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::newRow("absent") << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>(u""_qs);
    }

    void missingAccessTokenSendsNothing()
    {
        QFETCH(std::optional<QString>, token);
        Fixture f;
        // The fixture has already stored A1, so the row without a token must remove it, while the
        // other row overwrites it with an empty text.
        if (token)
            f.store->set(storagekeys::backendAccessToken, *token);
        else
            runTask(f.store->remove(storagekeys::backendAccessToken));

        // The client makes this 401 itself. It does not lead to a refresh either, although a
        // refresh token is stored, as the count of zero requests shows.
        QCOMPARE(outcomeOf(f.client->getJson("/items")),
            u"BackendApiException(401): Backend access token missing"_qs);
        QCOMPARE(f.server.requestCount(), 0);
    }

    void concurrent401sShareOneRefresh()
    {
        Fixture f;
        // From the start the server accepts only the new token, so each request that carries A1 is
        // answered 401.
        f.server.requireBearerToken("A2");
        // The refresh request carries no authorization header and would otherwise be refused as
        // well.
        f.server.allowWithoutToken("POST", refreshPath);
        auto gate = std::make_shared<FakeGate>();
        f.server.on("POST", refreshPath, FakeReply::json(tokens("A2", "R2")).heldBy(gate));
        f.server.on("GET", QRegularExpression("/api/items/\\d"), [](const RecordedRequest &r) {
            return FakeReply::json({ { "path", r.path.toStdString() } });
        });

        // The three calls start before the event loop runs again, so they all leave with the old
        // token.
        auto first = f.client->getJson("/items/1");
        auto second = f.client->getJson("/items/2");
        auto third = f.client->getJson("/items/3");
        QVERIFY(f.server.waitForRequests(4)); // three 401s and the refresh
        QVERIFY(QTest::qWaitFor([&] { return gate->waiting() == 1; }));
        // The refresh is known to be held at the gate, so this call cannot start one of its own
        // unnoticed: the count at the end would be 2.
        auto direct = f.client->refreshAccessToken(); // joins the refresh on the wire
        gate->open();

        QCOMPARE(runTask(std::move(direct)), true);

        QCOMPARE(runTask(std::move(first)), Json({ { "path", "/api/items/1" } }));
        QCOMPARE(runTask(std::move(second)), Json({ { "path", "/api/items/2" } }));
        QCOMPARE(runTask(std::move(third)), Json({ { "path", "/api/items/3" } }));
        QCOMPARE(f.refreshCount(), 1);
        const RecordedRequest refresh = f.server.requests("POST", refreshPath).first();
        // The refresh token travels in the body alone. The expired access token is not sent with
        // it.
        QCOMPARE(refresh.body, QByteArray(R"({"refreshToken":"R1"})"));
        QCOMPARE(refresh.header("accept"), QByteArray("application/json"));
        QCOMPARE(refresh.header("content-type"), QByteArray("application/json"));
        QVERIFY(!refresh.hasHeader("authorization"));
        // Each path is asked for exactly twice, first with the old token and then with the new
        // one.
        for (const QString &path : { u"/api/items/1"_qs, u"/api/items/2"_qs, u"/api/items/3"_qs }) {
            const auto sent = f.server.requests("GET", path);
            QCOMPARE(sent.size(), 2);
            QCOMPARE(sent[0].header("authorization"), QByteArray("Bearer A1"));
            QCOMPARE(sent[1].header("authorization"), QByteArray("Bearer A2"));
        }
        QCOMPARE(f.store->value(storagekeys::backendAccessToken), u"A2"_qs);
        QCOMPARE(f.store->value(storagekeys::backendRefreshToken), u"R2"_qs);
    }

    void postAndItsRepeatCarryOneKey_data()
    {
        QTest::addColumn<Post>("kind");
        QTest::newRow("postJson") << Post::Json;
        QTest::newRow("postJson, the caller's key") << Post::JsonKeyed;
        QTest::newRow("postJsonForText") << Post::ForText;
        QTest::newRow("upload") << Post::Upload;
        QTest::newRow("upload, the caller's key") << Post::UploadKeyed;
    }

    // The repeat after a refresh sends the same bytes under the same key; another call of the
    // same content is another creation unless its caller passes the key again, and then it is
    // the same request to the byte (a multipart boundary included).
    void postAndItsRepeatCarryOneKey()
    {
        QFETCH(Post, kind);
        const bool keyed = kind == Post::JsonKeyed || kind == Post::UploadKeyed;
        Fixture f;
        // Makes the first call go through a 401, a refresh and a repeat. The second call already
        // has the new token and is sent once.
        f.server.requireBearerToken("A2");
        f.server.allowWithoutToken("POST", refreshPath);
        f.server.on("POST", refreshPath, FakeReply::json(tokens("A2", "R2")));
        f.server.on("POST", "/api/things", FakeReply::json({ { "id", "t-1" } }));

        QVERIFY(!outcomeOf(post(*f.client, kind)).contains(u"Exception"_qs));
        QVERIFY(!outcomeOf(post(*f.client, kind)).contains(u"Exception"_qs));

        const QList<RecordedRequest> sent = f.server.requests("POST", "/api/things");
        QCOMPARE(sent.size(), 3); // the 401, its repeat, the second call
        QCOMPARE(sent[0].header("authorization"), QByteArray("Bearer A1"));
        QCOMPARE(sent[1].header("authorization"), QByteArray("Bearer A2"));
        const QByteArray key = sent[0].header("Idempotency-Key");
        // Only the keyed rows fix the value here. A key the client made is unknown beforehand, so
        // it is checked below for being present, kept in the repeat and different in the next
        // call.
        QCOMPARE(key, keyed ? QByteArray("k-7") : key);
        QVERIFY(!key.isEmpty());
        QCOMPARE(sentBytes(sent[1]), sentBytes(sent[0]));
        // Reads both ways: with the caller's key the second call must equal the first to the byte,
        // and without it the two must differ.
        QCOMPARE(sentBytes(sent[2]) == sentBytes(sent[0]), keyed);
        QCOMPARE(sent[2].header("Idempotency-Key") == key, keyed);
    }

    void repeatIsFinalEvenWhenRefused()
    {
        Fixture f;
        f.server.on("POST", refreshPath, FakeReply::json(tokens("A2", "R2")));
        // Two different bodies tell the refusals apart. The caller gets the second, so the error
        // is that of the repeat and no third attempt follows.
        f.server.onSequence(
            "GET", "/api/items", { FakeReply::text("first", 401), FakeReply::text("second", 401) });

        QCOMPARE(outcomeOf(f.client->getJson("/items")), u"BackendApiException(401): second"_qs);
        QCOMPARE(f.server.requests("GET", "/api/items").size(), 2);
        QCOMPARE(f.refreshCount(), 1);
    }

    void refreshAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("access");
        QTest::addColumn<std::optional<QString>>("refresh");

        using Opt = std::optional<QString>;
        const QByteArray pair = R"({"accessToken":"A2","refreshToken":"R2"})";
        QTest::newRow("new pair") << 200 << pair << "true"
                                  << "A2" << Opt("R2");
        // An answer may renew the access token alone. The stored refresh token then stays, as it
        // does when an empty one is sent.
        QTest::newRow("no new refresh token")
            << 200 << QByteArray(R"({"accessToken":"A2"})") << "true"
            << "A2" << Opt("R1");
        QTest::newRow("empty refresh token")
            << 200 << QByteArray(R"({"accessToken":"A2","refreshToken":""})") << "true"
            << "A2" << Opt("R1");
        // Without a usable access token nothing of the answer is stored, not even the new refresh
        // token that came with it.
        QTest::newRow("empty access token")
            << 200 << QByteArray(R"({"accessToken":"","refreshToken":"R2"})") << "false"
            << "A1" << Opt("R1");
        QTest::newRow("null access token")
            << 200 << QByteArray(R"({"accessToken":null})") << "false"
            << "A1" << Opt("R1");
        QTest::newRow("not JSON") << 200 << QByteArray("ok") << "false"
                                  << "A1" << Opt("R1");
        QTest::newRow("not an object") << 200 << QByteArray("[]") << "false"
                                       << "A1" << Opt("R1");
        // A wrong type is not treated as a failed refresh: the exception reaches the caller, and
        // the store stays as it was.
        QTest::newRow("access token of another type")
            << 200 << QByteArray(R"({"accessToken":5})") << "TypeError"
            << "A1" << Opt("R1");
        // Only 401 and 403 count as a refusal. They remove the refresh token, while the access
        // token stays in the store.
        QTest::newRow("refused 401") << 401 << QByteArray() << "false"
                                     << "A1" << Opt();
        QTest::newRow("refused 403") << 403 << QByteArray() << "false"
                                     << "A1" << Opt();
        QTest::newRow("redirect") << 302 << QByteArray() << "false"
                                  << "A1" << Opt("R1");
    }

    void refreshAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        QFETCH(QString, access);
        QFETCH(std::optional<QString>, refresh);
        Fixture f;
        f.server.on("POST", refreshPath, FakeReply::text(body, status, "application/json"));

        QString result;
        try {
            result = runTask(f.client->refreshAccessToken()) ? u"true"_qs : u"false"_qs;
        } catch (const TypeError &) {
            result = u"TypeError"_qs;
        }
        QCOMPARE(result, outcome);
        QCOMPARE(f.store->value(storagekeys::backendAccessToken), access);
        QCOMPARE(f.store->value(storagekeys::backendRefreshToken), refresh);
        // None of these answers is asked for again. Repeats are kept for server errors and network
        // failures, which other tests cover.
        QCOMPARE(f.refreshCount(), 1);
        // When no token was renewed, the store may see one write, the removal after a refusal, and
        // none in the other rows. The values the fixture put in must not count here.
        if (outcome != u"true")
            QCOMPARE(f.writes().size(), refresh ? 0 : 1); // at most the removal
    }

    // After a refused refresh token is dropped, the next 401 gives up without asking.
    void refusedRefreshTokenIsNotSentAgain()
    {
        Fixture f;
        f.server.on("POST", refreshPath, FakeReply::text("expired", 401));
        f.server.on("GET", "/api/items", FakeReply::text("nope", 401));

        QCOMPARE(outcomeOf(f.client->getJson("/items")), u"BackendApiException(401): nope"_qs);
        // Moves past the two seconds in which a result is reused. From here on only the missing
        // refresh token explains why the server is not asked again.
        f.clock->advance(2s);
        QCOMPARE(outcomeOf(f.client->getJson("/items")), u"BackendApiException(401): nope"_qs);
        QCOMPARE(f.refreshCount(), 1);
        QCOMPARE(f.store->value(storagekeys::backendAccessToken), u"A1"_qs);
    }

    void refreshBacksOffOnServerErrors_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("three 502, then 200") << 3 << R"({"ok":true})";
        // The caller sees a 503 and not the 401 that started the refresh. Its text gives the
        // number of attempts and the last failure, as the 4 at the end shows.
        QTest::newRow("four 502")
            << 4
            << "BackendApiException(503): Token refresh failed after 4 attempts: "
               "BackendApiException(502): bad gateway 4";
    }

    void refreshBacksOffOnServerErrors()
    {
        QFETCH(int, failures);
        QFETCH(QString, outcome);
        Fixture f;
        QList<FakeReply> replies;
        // The numbered bodies tell which of the failures ends up in the message.
        for (int i = 1; i <= failures; ++i)
            replies.append(FakeReply::text("bad gateway " + QByteArray::number(i), 502));
        // With three failures this is the fourth and last attempt. With four it is left over,
        // because a fifth attempt is not made.
        replies.append(FakeReply::json(tokens("A2", "R2")));
        f.server.onSequence("POST", refreshPath, replies);
        f.server.onSequence("GET", "/api/items",
            { FakeReply::text("old", 401), FakeReply::json({ { "ok", true } }) });

        auto call = f.client->getJson("/items");
        const Milliseconds waits[] = { 500ms, 2s, 8s };
        for (const Milliseconds wait : waits) {
            QVERIFY(passWait(*f.clock, wait));
        }
        QCOMPARE(outcomeOf(std::move(call)), outcome);
        QCOMPARE(f.refreshCount(), 4);
        QCOMPARE(f.clock->pendingTimers(), 0); // no wait after the last attempt
        // The sum of the three waits, 500 + 2000 + 8000 ms. The attempts themselves take no time
        // on the fake clock.
        QCOMPARE(f.clock->elapsedMs(), 10500);
    }

    void refreshRetriesNetworkFailures()
    {
        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, "A1");
        store->set(storagekeys::backendRefreshToken, "R1");
        auto clock = std::make_shared<FakeClock>();
        // Nothing listens on port 1.
        BackendApiClient client("http://127.0.0.1:1/api", store, clock);

        auto refresh = client.refreshAccessToken();
        // A refused connection is retried with the same three waits as a server error.
        for (const Milliseconds wait : { 500ms, 2000ms, 8000ms }) {
            QVERIFY(passWait(*clock, wait));
        }
        try {
            runTask(std::move(refresh));
            QFAIL("the refresh should fail");
        } catch (const BackendApiException &e) {
            QCOMPARE(e.statusCode(), 503);
            QVERIFY2(e.body().startsWith(u"Token refresh failed after 4 attempts: "),
                qPrintable(e.body()));
            // The beginning checked above has 39 characters, so a longer text means that something
            // was added after it.
            QVERIFY(e.body().size() > 40); // the network failure's text follows
        }
        // An ordinary request is not repeated after a network failure and keeps its own exception
        // type. A wait on the fake clock would leave this call hanging, since nothing advances it
        // here.
        QVERIFY_THROWS_EXCEPTION(NetworkException, runTask(client.getJson("/items")));
    }

    // A sign-out (or a new sign-in) while the refresh is on the wire: the answer is ignored.
    void sessionChangeDuringRefreshWins_data()
    {
        QTest::addColumn<std::optional<QString>>("replacedBy");
        QTest::newRow("sign-out") << std::optional<QString>();
        QTest::newRow("new sign-in") << std::optional<QString>(u"R9"_qs);
    }

    void sessionChangeDuringRefreshWins()
    {
        QFETCH(std::optional<QString>, replacedBy);
        Fixture f;
        auto gate = std::make_shared<FakeGate>();
        f.server.on("POST", refreshPath, FakeReply::json(tokens("A2", "R2")).heldBy(gate));
        f.server.on("GET", "/api/items", FakeReply::text("expired", 401));

        auto call = f.client->getJson("/items");
        // The refresh has been sent with R1 by now, so the change of the store below happens while
        // its answer is still open.
        QVERIFY(QTest::qWaitFor([&] { return gate->waiting() == 1; }));
        if (replacedBy) {
            f.store->set(storagekeys::backendAccessToken, "A9");
            f.store->set(storagekeys::backendRefreshToken, *replacedBy);
        } else {
            runTask(f.store->remove(storagekeys::backendAccessToken));
            runTask(f.store->remove(storagekeys::backendRefreshToken));
        }
        // The removals made by the test itself are recorded too and would be mistaken for writes
        // of the client.
        f.store->clearOperations();
        gate->open();

        // The call ends with its first 401 and is not sent again, not even with the token of the
        // new session: it belongs to the session that is gone.
        QCOMPARE(outcomeOf(std::move(call)), u"BackendApiException(401): expired"_qs);
        QVERIFY(f.writes().isEmpty());
        QCOMPARE(f.store->value(storagekeys::backendRefreshToken), replacedBy);
        QCOMPARE(f.server.requests("GET", "/api/items").size(), 1);
    }

    void resultIsReusedForTwoSeconds()
    {
        Fixture f;
        // Yields false but keeps the refresh token, so a later refresh would ask again.
        f.server.on("POST", refreshPath, FakeReply::json({ { "accessToken", "" } }));
        f.server.on("GET", "/api/items", FakeReply::text("expired", 401));

        QCOMPARE(outcomeOf(f.client->getJson("/items")), u"BackendApiException(401): expired"_qs);
        // One millisecond before the result expires. The failed call and the direct refresh both
        // get the stored false, without a request.
        f.clock->advance(1999ms);
        QCOMPARE(outcomeOf(f.client->getJson("/items")), u"BackendApiException(401): expired"_qs);
        QCOMPARE(runTask(f.client->refreshAccessToken()), false);
        QCOMPARE(f.refreshCount(), 1);

        // At exactly 2000 ms the result no longer counts, and the next 401 asks the server again.
        f.clock->advance(1ms);
        QCOMPARE(outcomeOf(f.client->getJson("/items")), u"BackendApiException(401): expired"_qs);
        QCOMPARE(f.refreshCount(), 2);
    }

    void successfulRefreshIsReusedForTwoSeconds()
    {
        Fixture f;
        f.server.onSequence("POST", refreshPath,
            { FakeReply::json(tokens("A2", "R2")), FakeReply::json(tokens("A3", "R3")) });

        QCOMPARE(runTask(f.client->refreshAccessToken()), true);
        // The second answer would store A3. As long as the first result is reused, the sequence
        // does not move on to it.
        f.clock->advance(1999ms);
        QCOMPARE(runTask(f.client->refreshAccessToken()), true);
        QCOMPARE(f.refreshCount(), 1);

        f.clock->advance(1ms);
        QCOMPARE(runTask(f.client->refreshAccessToken()), true);
        QCOMPARE(f.refreshCount(), 2);
        QCOMPARE(f.store->value(storagekeys::backendAccessToken), u"A3"_qs);
    }

    // A request that left with the old token and is answered 401 after another call's refresh
    // stored a new one (later than the 2 s reuse) is sent again with the new token.
    void lateUnauthorizedForAReplacedTokenReusesTheStoredOne()
    {
        Fixture f;
        auto gate = std::make_shared<FakeGate>();
        f.server.on("POST", refreshPath, FakeReply::json(tokens("A2", "R2")));
        // Both paths refuse the old token, but the refusal of /api/b is held at the gate until the
        // other call has finished its refresh.
        f.server.on("GET", QRegularExpression("/api/(a|b)"), [gate](const RecordedRequest &r) {
            if (r.header("authorization") == "Bearer A2")
                return FakeReply::json({ { "path", r.path.toStdString() } });
            const FakeReply refused = FakeReply::text("expired", 401);
            return r.path == u"/api/b" ? refused.heldBy(gate) : refused;
        });

        const auto late = SharedFuture<Json>::fromTask(f.client->getJson("/b"));
        QVERIFY(QTest::qWaitFor([&] { return gate->waiting() == 1; }));
        QCOMPARE(runTask(f.client->getJson("/a")), Json({ { "path", "/api/a" } }));
        QCOMPARE(f.refreshCount(), 1);
        // Three seconds rule out the reuse of the last result, so only a look at the stored token
        // can avoid a second refresh.
        f.clock->advance(3s);
        gate->open();

        // The request was sent with A1 and the store holds A2 by now. The client repeats it with
        // that token, and the refresh count stays at 1.
        QCOMPARE(runTask(awaitShared(late)), Json({ { "path", "/api/b" } }));
        QCOMPARE(f.refreshCount(), 1);
        const auto sent = f.server.requests("GET", u"/api/b"_qs);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[1].header("authorization"), QByteArray("Bearer A2"));
    }

    void refusedSessionIsSignalled_data()
    {
        QTest::addColumn<int>("status"); // 0: no refresh token is stored
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("reasons");
        QTest::newRow("refused 401")
            << 401 << QByteArray() << QStringList { u"the refresh was answered 401"_qs };
        QTest::newRow("refused 403")
            << 403 << QByteArray() << QStringList { u"the refresh was answered 403"_qs };
        QTest::newRow("no refresh token")
            << 0 << QByteArray() << QStringList { u"no refresh token is stored"_qs };
        QTest::newRow("renewed") << 200 << QByteArray(R"({"accessToken":"A2"})") << QStringList();
        // The server answered but gave no token. That fails the call without being a refusal, so
        // listeners hear nothing.
        QTest::newRow("answer without a token")
            << 200 << QByteArray(R"({"accessToken":""})") << QStringList();
    }

    void refusedSessionIsSignalled()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, reasons);
        Fixture f;
        // Without a refresh token no refresh request goes out, so this row needs no route for it.
        if (status == 0)
            runTask(f.store->remove(storagekeys::backendRefreshToken));
        else
            f.server.on("POST", refreshPath, FakeReply::text(body, status, "application/json"));
        f.server.on("GET", "/api/items", FakeReply::text("expired", 401));
        // Declared before the subscription that refers to it, so it is destroyed after it.
        QStringList seen;
        const StreamSubscription listening = f.client->sessionRefused().listen(
            [&](const QString &reason) { seen.append(reason); });

        outcomeOf(f.client->getJson("/items"));
        // Compares the whole list, so a reason that is signalled twice fails as well.
        QCOMPARE(seen, reasons);
    }

    // A sign-out while the refresh is on the wire is no refusal by the server.
    void signOutDuringRefreshIsNoRefusal()
    {
        Fixture f;
        auto gate = std::make_shared<FakeGate>();
        f.server.on("POST", refreshPath, FakeReply::text("expired", 401).heldBy(gate));
        f.server.on("GET", "/api/items", FakeReply::text("expired", 401));
        int seen = 0;
        const StreamSubscription listening
            = f.client->sessionRefused().listen([&](const QString &) { ++seen; });

        const auto call = SharedFuture<Json>::fromTask(f.client->getJson("/items"));
        QVERIFY(QTest::qWaitFor([&] { return gate->waiting() == 1; }));
        // The token the server is about to refuse is already gone from the store. The client has
        // to notice this before it takes the 401 for the end of a session.
        runTask(f.store->remove(storagekeys::backendRefreshToken));
        gate->open();
        outcomeOf(awaitShared(call));
        QCOMPARE(seen, 0);
    }

    void timeLimitEndsAStalledAnswer_data()
    {
        QTest::addColumn<QString>("stall");
        QTest::newRow("no answer at all") << "gate";
        QTest::newRow("headers with a length, then no body") << "length";
        QTest::newRow("headers announcing chunks, then none") << "chunked";
    }

    void timeLimitEndsAStalledAnswer()
    {
        QFETCH(QString, stall);
        Fixture f;
        auto gate = std::make_shared<FakeGate>();
        // The limit covers the whole answer. In two of the rows the headers arrive in time, and
        // the missing body alone must still end the call.
        const FakeReply reply = FakeReply::json({ { "ok", true } }).stalled(stall, gate);
        f.server.on("GET", "/api/slow", reply);

        const auto call = SharedFuture<Json>::fromTask(f.client->getJson("/slow"));
        QVERIFY(f.server.waitForRequests(1));
        QTest::qWait(20); // headers, if any, reach the client
        f.clock->advance(30s - 1ms);
        // Gives an ending that comes too early the chance to show before the check.
        QCoreApplication::processEvents();
        QVERIFY(!call.isDone());
        f.clock->advance(1ms);

        QCOMPARE(timeoutOutcome(call), u"No complete answer within 30000 ms"_qs);
        QCOMPARE(f.server.requestCount(), 1); // a time-out is not retried
        gate->open();
    }

    void uploadHasTheLongerLimit()
    {
        Fixture f;
        auto gate = std::make_shared<FakeGate>();
        f.server.on("POST", "/api/media/upload", FakeReply::json({}).heldBy(gate));

        const auto call = SharedFuture<Json>::fromTask(
            f.client->uploadMultipart("/media/upload", "x", "a.jpg", "image/jpeg"));
        // An upload may take four times as long as the 30 seconds of other requests. At 119999 ms
        // it must still be running.
        QVERIFY(QTest::qWaitFor([&] { return gate->waiting() == 1; }));
        f.clock->advance(120s - 1ms);
        QCoreApplication::processEvents();
        QVERIFY(!call.isDone());
        f.clock->advance(1ms);

        QCOMPARE(timeoutOutcome(call), u"No complete answer within 120000 ms"_qs);
        gate->open();
    }

    // Calls waited for ever on a refresh that never answered, and then four request time limits
    // and the waits: the attempts now share one deadline, 35 s from the refresh's start. Each
    // attempt's limit is what is left, and no wait starts that leaves no time for an attempt.
    void refreshThatNeverAnswersFailsTheWaitingCalls_data()
    {
        QTest::addColumn<QList<int>>("statuses"); // of the refresh attempts; 0: never answered
        QTest::addColumn<QList<RefreshStep>>("steps");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("failure");
        using Kind = RefreshStep::Kind;
        // The first attempt uses its full 30 s and the wait 500 ms, which leaves 4.5 s of the 35
        // s. The second attempt gets just that, and the number shows in the message.
        QTest::newRow("silent from the start")
            << QList<int> { 0, 0, 0, 0 }
            << QList<RefreshStep> { { Kind::Held, 30s }, { Kind::Wait, 500ms },
                   { Kind::Held, 4500ms } }
            << 2 << u"Token refresh failed after 2 attempts: No complete answer within 4500 ms"_qs;
        // 500 ms, 30 s and 2 s are spent before the third attempt, which leaves it 2.5 s. The
        // quick 502 takes no time on the fake clock.
        QTest::newRow("a 502, then silent")
            << QList<int> { 502, 0, 0, 0 }
            << QList<RefreshStep> { { Kind::Wait, 500ms }, { Kind::Held, 30s }, { Kind::Wait, 2s },
                   { Kind::Held, 2500ms } }
            << 3 << u"Token refresh failed after 3 attempts: No complete answer within 2500 ms"_qs;
        // 2.5 s are left after the third attempt: too little for the 8 s wait.
        QTest::newRow("two 502, then silent")
            << QList<int> { 502, 502, 0, 0 }
            << QList<RefreshStep> { { Kind::Wait, 500ms }, { Kind::Wait, 2s }, { Kind::Held, 30s } }
            << 3 << u"Token refresh failed after 3 attempts: No complete answer within 30000 ms"_qs;
    }

    void refreshThatNeverAnswersFailsTheWaitingCalls()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QList<RefreshStep>, steps);
        QFETCH(int, attempts);
        QFETCH(QString, failure);
        Fixture f;
        auto gate = std::make_shared<FakeGate>();
        QList<FakeReply> replies;
        for (const int status : statuses) {
            // The held reply is a good pair of tokens. If a late or wrong attempt were used, the
            // calls would not fail as expected.
            replies.append(status == 0 ? FakeReply::json(tokens("A2", "R2")).heldBy(gate)
                                       : FakeReply::text("bad gateway", status));
        }
        f.server.onSequence("POST", refreshPath, replies);
        f.server.on("GET", QRegularExpression("/api/items/\\d"), FakeReply::text("expired", 401));

        QList<SharedFuture<Json>> calls;
        for (int i = 1; i <= 3; ++i)
            calls.append(SharedFuture<Json>::fromTask(f.client->getJson(u"/items/%1"_qs.arg(i))));
        // Every call has had its 401 and joined the refresh: each read the token before sending
        // and again after the 401.
        const auto tokenReads = [&] {
            int reads = 0;
            for (const auto &operation : f.store->operations())
                reads
                    += operation.op == Op::Read && operation.key == storagekeys::backendAccessToken;
            return reads;
        };
        // Three calls with two reads each. Moving the clock earlier could leave a call out of the
        // shared refresh, and it would then end differently.
        QVERIFY(QTest::qWaitFor([&] { return tokenReads() == 6; }));
        qint64 spent = 0;
        int held = 0;
        for (const RefreshStep &step : steps) {
            if (step.kind == RefreshStep::Kind::Wait) {
                QVERIFY(passWait(*f.clock, step.span));
            } else {
                // Attempts that timed out stay at the gate, which is not opened until the end, so
                // the number waiting there grows with each one.
                ++held;
                QVERIFY(QTest::qWaitFor([&] { return gate->waiting() == held; }));
                // The span is the full limit of this attempt, so the advance ends it.
                f.clock->advance(step.span);
            }
            spent += step.span.count();
        }

        // The waiting calls share the one refresh, and each of them must get its failure with the
        // same text.
        for (const auto &call : calls) {
            try {
                runTask(awaitShared(call));
                QFAIL("the call should fail");
            } catch (const BackendApiException &e) {
                QCOMPARE(e.statusCode(), 503);
                QCOMPARE(e.body(), failure);
            }
        }
        QCOMPARE(f.refreshCount(), attempts);
        // After the failure no wait and no time limit may be left behind on the clock.
        QCOMPARE(f.clock->pendingTimers(), 0);
        QCOMPARE(f.clock->elapsedMs(), spent);
        QVERIFY(spent <= 35000);
        gate->open();
    }

    void bodyLimits_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<QString>("outcome");

        const QString tooLarge = u"FormatException"_qs;
        // The limit itself is allowed: 1024 bytes pass, and 1025 in the next row do not.
        QTest::newRow("JSON at the limit")
            << Call::GetJson << jsonOfSize(1024) << false << QString::fromUtf8(jsonOfSize(1024));
        // Here the announced length already shows that the body is too large. The chunked row
        // announces none, so the bytes have to be counted as they arrive.
        QTest::newRow("JSON over the limit by its length")
            << Call::GetJson << jsonOfSize(1025) << false << tooLarge;
        QTest::newRow("JSON over the limit as it arrives")
            << Call::GetJson << jsonOfSize(1025) << true << tooLarge;
        QTest::newRow("JSON text over the limit")
            << Call::GetJsonText << jsonOfSize(1025) << true << tooLarge;
        // Four times the size allowed for JSON, yet accepted: downloads have a limit of their own,
        // and 4097 bytes exceed it.
        QTest::newRow("download within its own limit")
            << Call::GetBytes << QByteArray(4096, 'p') << true << QString(4096, u'p');
        QTest::newRow("download over its limit")
            << Call::GetBytes << QByteArray(4097, 'p') << true << tooLarge;
    }

    void bodyLimits()
    {
        QFETCH(Call, call);
        QFETCH(QByteArray, body);
        QFETCH(bool, chunked);
        QFETCH(QString, outcome);
        Fixture f;
        const FakeReply reply = FakeReply::text(body, 200, "application/json");
        f.server.on("GET", "/api/big", chunked ? reply.inChunks() : reply);
        // A second client with small limits, beside the one of the fixture. It uses the same store
        // and so finds the access token.
        BackendApiClient client(f.server.baseUrl(), f.store, f.clock,
            HttpLimits { .maxBodyBytes = 1024, .maxDownloadBytes = 4096 });

        QString result;
        try {
            result = QString::fromUtf8(runTask(perform(client, call, "/big")));
        } catch (const FormatException &e) {
            // Damaged JSON throws the same type, so the text has to confirm that the size was the
            // reason.
            QVERIFY2(e.message().contains(u"larger than the limit"), qPrintable(e.message()));
            result = u"FormatException"_qs;
        }
        QCOMPARE(result, outcome);
    }

    // A body larger than what one turn of the event loop reads arrives whole and in order,
    // with its length announced or not.
    void largeBodiesArriveWhole_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::newRow("with its length") << false;
        QTest::newRow("in chunks") << true;
    }

    void largeBodiesArriveWhole()
    {
        QFETCH(bool, chunked);
        // The body is a row of rising numbers, so a lost, doubled or swapped piece changes it.
        // Equal bytes would hide a swap.
        QByteArray body;
        for (int i = 0; body.size() < 5 * 1024 * 1024 + 7; ++i)
            body += QByteArray::number(i) + ',';
        Fixture f;
        const FakeReply reply = FakeReply::text(body, 200, "application/octet-stream");
        f.server.on("GET", "/api/big", chunked ? reply.inChunks() : reply);
        const QByteArray received = runTask(perform(*f.client, Call::GetBytes, "/big"));
        QCOMPARE(received.size(), body.size());
        // A failure prints no content here, which would be more than five million bytes. The size
        // is compared first and gives a readable difference.
        QVERIFY(received == body);
    }

    // A compressed answer counts at its inflated size: within the limit it reads as sent;
    // beyond it it is too large, and so is a gzip bomb (40 MB of one letter in 40 kB), refused
    // as soon as its inflated part passes the limit. A body that does not
    // inflate, or comes in an encoding not asked for, is a format error too.
    void compressedBodies_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<qint64>("limit"); // 0: the client's own
        QTest::addColumn<QString>("outcome"); // the body, or what the failure says
        const QString tooLarge = u"larger than the limit"_s;
        const QByteArray part("part,");
        // 200 times 5 bytes are 1000 and fit into 1024. The next row has 205 parts, 1025 bytes,
        // which is one too many after inflating.
        QTest::newRow("within the limit") << Call::GetBytes << FakeReply::gzipped(part, 200)
                                          << qint64(1024) << QString::fromLatin1(part.repeated(200));
        QTest::newRow("over the limit")
            << Call::GetBytes << FakeReply::gzipped(part, 205) << qint64(1024) << tooLarge;
        // 6,500,000 bytes inflated, below the limit of 16 MiB (16,777,216 bytes). The order of the
        // pieces must survive the pauses between turns.
        QTest::newRow("inflated over several turns")
            << Call::GetBytes << FakeReply::gzipped(part, 1'300'000) << qint64(16 << 20)
            << QString::fromLatin1(part.repeated(1'300'000));
        // One MiB repeated 40 times, far above both limits it is tried with. The text is not JSON
        // either, but the size has to be the reported reason.
        const FakeReply bomb = FakeReply::gzipped(QByteArray(1 << 20, 'a'), 40);
        QTest::newRow("bomb, JSON") << Call::GetJson << bomb << qint64(0) << tooLarge;
        QTest::newRow("bomb, download") << Call::GetBytes << bomb << qint64(16 << 20) << tooLarge;
        const FakeReply json = FakeReply::json(Json { { "a", 1 } });
        // The header promises gzip while the body is plain JSON. The client goes by the header and
        // must not fall back to the plain text.
        QTest::newRow("not gzip") << Call::GetJson
                                  << json.withHeader("Content-Encoding", "gzip") << qint64(0)
                                  << u"not valid gzip"_s;
        // Starts from a complete stream that would inflate to 500 bytes of valid JSON, so only the
        // missing end can cause the failure.
        FakeReply cut = FakeReply::gzipped(jsonOfSize(500), 1);
        cut.body.chop(12); // its trailer and the end of the stream
        QTest::newRow("cut short") << Call::GetJson << cut << qint64(0) << u"ends inside"_s;
        QTest::newRow("not asked for") << Call::GetJson
                                       << json.withHeader("Content-Encoding", "br") << qint64(0)
                                       << u"encoding not asked for: br"_s;
    }

    void compressedBodies()
    {
        QFETCH(Call, call);
        QFETCH(FakeReply, reply);
        QFETCH(qint64, limit);
        QFETCH(QString, outcome);
        Fixture f;
        f.server.on("GET", "/api/big", reply);
        HttpLimits limits;
        // One number sets both limits, so a row need not care which of them its operation uses.
        if (limit > 0)
            limits.maxBodyBytes = limits.maxDownloadBytes = limit;
        BackendApiClient client(f.server.baseUrl(), f.store, f.clock, limits);

        QString result;
        try {
            result = QString::fromUtf8(runTask(perform(client, call, "/big")));
        } catch (const FormatException &e) {
            result = e.message();
        } catch (const std::exception &e) {
            // Turns an unexpected exception into text, so that the comparison fails and shows it
            // instead of ending the test without a result.
            result = QString::fromUtf8(e.what());
        }
        // Rows with a body need the exact text, rows with a failure only part of the message. The
        // printed result is shortened because it can run to millions of characters.
        QVERIFY2(result == outcome || result.contains(outcome), qPrintable(result.left(200)));
    }

    void uploadsFieldsAndFile()
    {
        Fixture f;
        f.server.on("POST", "/api/media/upload", FakeReply::json({ { "id", "m1" } }));

        // Ten bytes with an explicit length, as there is a zero byte near the end. The line breaks
        // and the zero must arrive unchanged in the part.
        const QByteArray bytes("\x89PNG\r\n\x1a\n\x00\x01", 10);
        const Json answer = runTask(f.client->uploadMultipart("/media/upload", bytes,
            "фото \"1\".png", "image/png", { { "kind", "photo" }, { "note", "Гранит" } }));

        QCOMPARE(answer, Json({ { "id", "m1" } }));
        const RecordedRequest request = f.server.requests().first();
        QCOMPARE(request.header("accept"), QByteArray("application/json"));
        QCOMPARE(request.header("authorization"), QByteArray("Bearer A1"));
        QVERIFY(request.header("content-type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(request.parts.size(), 3);
        // Looks the parts up by name, so their order in the request is left open. The count above
        // makes sure that no part is doubled or added.
        QMap<QString, lapidor::test::RecordedPart> parts;
        for (const auto &part : request.parts)
            parts.insert(part.name, part);
        QCOMPARE(parts["kind"].content, QByteArray("photo"));
        QCOMPARE(parts["note"].content, QByteArray("Гранит"));
        QCOMPARE(parts["file"].content, bytes);
        // A quote would end the file name inside its header, so it is sent as %22. The Cyrillic
        // letters are kept.
        QCOMPARE(parts["file"].fileName, u"фото %221%22.png"_qs);
        QCOMPARE(parts["file"].contentType, u"image/png"_qs);
    }

    void uploadChecksContentTypeBeforeSending_data()
    {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<bool>("valid");
        QTest::newRow("type and subtype") << "image/jpeg" << true;
        QTest::newRow("with parameter") << "text/plain; charset=\"utf-8\"" << true;
        QTest::newRow("no subtype") << "image" << false;
        QTest::newRow("empty subtype") << "image/" << false;
        // A semicolon must be followed by a parameter. With a complete one, as in the second row,
        // the type is valid.
        QTest::newRow("dangling parameter") << "image/jpeg;" << false;
        QTest::newRow("empty") << "" << false;
    }

    void uploadChecksContentTypeBeforeSending()
    {
        QFETCH(QString, contentType);
        QFETCH(bool, valid);
        Fixture f;
        f.server.on("POST", "/api/media/upload", FakeReply::json({ { "id", "m1" } }));

        QCOMPARE(outcomeOf(f.client->uploadMultipart("/media/upload", "x", "a.bin", contentType)),
            valid ? u"{\"id\":\"m1\"}"_qs : u"FormatException"_qs);
        // An invalid type is refused before anything is sent, so the server sees no request at
        // all.
        QCOMPARE(f.server.requestCount(), valid ? 1 : 0);
    }

    // The provider builds the client from the overridable base URL, store and clock, and its
    // disposal ends the requests still on the wire.
    void providerClosesClientOnDisposal()
    {
        FakeBackend server;
        auto gate = std::make_shared<FakeGate>();
        server.on("GET", "/api/slow", FakeReply::json({}).heldBy(gate));
        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, "A1");
        // Held by a pointer so that the test can destroy the container while a request is open.
        // The client obtained from it is still in use after that.
        auto container = std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(server.baseUrl() + u'/'),
            secureStorageProvider.overrideWithValue(store),
            clockProvider.overrideWithValue(std::make_shared<FakeClock>()) });
        auto client = container->read(backendApiClientProvider);
        // The slash added to the overridden address is removed by the client.
        QCOMPARE(client->baseUrl(), server.baseUrl());

        auto call = client->getJson("/slow");
        QVERIFY(QTest::qWaitFor([&] { return gate->waiting() == 1; }));
        // Disposal comes before the gate opens, so the answer cannot arrive in time. The open call
        // must end by itself and not wait for it.
        container.reset();
        gate->open();

        QCOMPARE(outcomeOf(std::move(call)), u"NetworkException"_qs);
        // The client object still exists, but it stays closed: a new call fails as well.
        QCOMPARE(outcomeOf(client->getJson("/slow")), u"NetworkException"_qs);
    }

    // What one exchange tells the backend's reachability: any HTTP answer, an error status
    // included, proves the server answers; a socket failure or a time-out does not; a request
    // the program itself ended (a closed client) says nothing about the server.
    void exchangesReportReachability_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("reachableBefore");
        QTest::addColumn<bool>("reachableAfter");
        QTest::newRow("answered 200") << "200" << false << true;
        QTest::newRow("answered 404") << "404" << false << true;
        QTest::newRow("answered 503") << "503" << false << true;
        QTest::newRow("nothing listens") << "down" << true << false;
        QTest::newRow("no answer in time") << "timeout" << true << false;
        QTest::newRow("client closed") << "closed" << true << true;
    }

    void exchangesReportReachability()
    {
        QFETCH(QString, outcome);
        QFETCH(bool, reachableBefore);
        QFETCH(bool, reachableAfter);
        Fixture f;
        // This probe always says no, so a change to reachable can come only from the exchange
        // under test.
        auto reachability = std::make_shared<BackendReachability>(f.clock, &probeNeverAnswered);
        f.client->setReachability(reachability);
        if (!reachableBefore)
            reachability->reportUnreachable(u"an earlier failure"_qs);
        // Starts listening after the starting state is set, so the report made just above is not
        // counted.
        QSignalSpy changes(reachability.get(), &BackendReachability::reachableChanged);

        auto gate = std::make_shared<FakeGate>();
        if (outcome == u"down") {
            f.server.stopListening();
            QCOMPARE(outcomeOf(f.client->getJson("/x")), u"NetworkException"_qs);
        } else if (outcome == u"timeout") {
            f.server.on("GET", "/api/x", FakeReply::json({}).heldBy(gate));
            const auto call = SharedFuture<Json>::fromTask(f.client->getJson("/x"));
            QVERIFY(f.server.waitForRequests(1));
            // Passes the limit of an ordinary request in one step; the exact boundary has a test
            // of its own.
            f.clock->advance(30s);
            QCOMPARE(timeoutOutcome(call), u"No complete answer within 30000 ms"_qs);
        } else if (outcome == u"closed") {
            // The call fails with the same exception type as a dead server. The client has to tell
            // the two apart and report nothing.
            f.client->close();
            QCOMPARE(outcomeOf(f.client->getJson("/x")), u"NetworkException"_qs);
        } else {
            f.server.on("GET", "/api/x", FakeReply::json({ { "ok", true } }, outcome.toInt()));
            outcomeOf(f.client->getJson("/x"));
        }
        gate->open();
        QCOMPARE(reachability->isReachable(), reachableAfter);
        // The signal tells of a change only. Rows that end as they began expect none.
        QCOMPARE(changes.size(), reachableBefore == reachableAfter ? 0 : 1);
    }

    // A server that went down is probed 5, 10, 20, 40, 60 and 60 s apart; a link that comes
    // back probes at once and starts the waits again; the first answer, a 404 for a path the
    // server has no route for, ends the probing.
    void probeBacksOffUntilTheServerAnswers()
    {
        Fixture f;
        auto reachability = probingReachability(f.server, f.clock);
        f.client->setReachability(reachability);
        f.server.stopListening();
        // The failed request starts the probing; the test does not call the probe itself.
        QCOMPARE(outcomeOf(f.client->getJson("/orders")), u"NetworkException"_qs);
        QVERIFY(!reachability->isReachable());

        // Each turn checks the exact length of one wait, and the next turn lets the real probe
        // fail before the following wait is there. The last two show that the waits stop growing
        // at 60 s.
        for (const Milliseconds wait : { 5s, 10s, 20s, 40s, 60s, 60s })
            QVERIFY2(passWait(*f.clock, wait), qPrintable(QString::number(wait.count())));
        // The seventh wait must be running before the link comes back, so that the next lines can
        // show it is dropped.
        QVERIFY(QTest::qWaitFor([&] { return f.clock->pendingTimers(60s) == 1; }, 5000));

        reachability->linkRestored();
        QCOMPARE(f.clock->pendingTimers(60s), 0);
        QVERIFY(passWait(*f.clock, 5s)); // the probe at once failed: the series starts again
        QVERIFY(QTest::qWaitFor([&] { return f.clock->pendingTimers(10s) == 1; }, 5000));
        QVERIFY(!reachability->isReachable());

        // The server comes back in the middle of the 10 s wait. Nothing tells the client, so it
        // learns of it only from the next probe.
        f.server.startListening();
        QSignalSpy changes(reachability.get(), &BackendReachability::reachableChanged);
        QVERIFY(passWait(*f.clock, 10s));
        // The probe leaves when the wait ends, but its answer needs real time to arrive.
        QVERIFY(QTest::qWaitFor([&] { return reachability->isReachable(); }, 5000));
        QCOMPARE(changes.size(), 1);
        // The probe asks for the base address itself. The earlier ones found nobody listening, so
        // only this one is recorded.
        QCOMPARE(f.server.requests("GET", "/api").size(), 1);
        // Twice the longest wait. A probe still planned would fall due within it.
        f.clock->advance(120s);
        QCOMPARE(f.server.requests("GET", "/api").size(), 1);
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestBackendApiClient)
} // namespace tst_backend_api_client
#include "tst_backend_api_client.moc"
