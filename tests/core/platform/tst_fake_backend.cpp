/*
 * Tests the scripted HTTP backend by sending it real requests through Qt's network classes and
 * checking both ends: the answer the client gets and the request the backend recorded. A test
 * creates its own backend, registers routes by method and path, and builds URLs from baseUrl(),
 * whose paths arrive under /api. send() carries one exchange to its end, while the tests of held
 * replies keep the raw QNetworkReply to look at it midway. The network manager is shared by the
 * tests.
 */
#include "support/fake_backend.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTest>
#include <qcoro/qcoronetworkreply.h>

using namespace lapidor::test;

namespace tst_fake_backend {

namespace {

// The parts of a reply that the tests compare, copied out so that they outlast the reply object.
struct Answer
{
    // Stays 0 when no HTTP status arrived, for example after a broken connection.
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QByteArray requestId;
};

// Call it once, on a finished reply: it drains the body and schedules the reply for deletion, so
// the pointer must not be used afterwards.
Answer answerOf(QNetworkReply *reply)
{
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.contentType = reply->rawHeader("Content-Type");
    answer.requestId = reply->rawHeader("X-Request-Id");
    reply->deleteLater();
    return answer;
}

// The parameters are values because the coroutine is suspended while the request is under way.
QCoro::Task<Answer> send(
    QNetworkAccessManager *network, QByteArray verb, QNetworkRequest request, QByteArray body = {})
{
    QNetworkReply *reply = network->sendCustomRequest(request, verb, body);
    // Waits for the reply to finish. An HTTP error such as 404 or 502 does not throw; it comes
    // back as the status.
    co_await reply;
    co_return answerOf(reply);
}

QNetworkRequest requestFor(const QString &url, const QByteArray &authorization = {})
{
    QNetworkRequest request { QUrl(url) };
    // An empty value means no header at all rather than an empty one; the rows without a token
    // rely on this.
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    return request;
}

} // namespace

class TestFakeBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordsRequestAsSentByQt();
    void answersScriptedRepliesInOrderThenStepsAside();
    void holdsRequestUntilGateOpens();
    void shutsDownWithRequestStillHeld();
    void enforcesBearerToken_data();
    void enforcesBearerToken();

private:
    QNetworkAccessManager m_network;
};

void TestFakeBackend::recordsRequestAsSentByQt()
{
    FakeBackend backend;
    backend.on(QStringLiteral("POST"),
        QRegularExpression(QStringLiteral("/api/orders/([^/]+)/notes")),
        [](const RecordedRequest &request) {
            // captures starts at the first group, not at the whole match. The path is matched
            // while still encoded: "a%2Fb" fits [^/]+, whereas the decoded "a/b" would not.
            return FakeReply::json({ { "orderId", request.captures.value(0).toStdString() } }, 201)
                .withHeader("X-Request-Id", "r-7");
        });

    // "+" in a query is a space to a server; a client that means a plus must encode it.
    QNetworkRequest request = requestFor(backend.baseUrl()
            + QStringLiteral("/orders/a%2Fb/notes?phone=+375%2B29&q=%D0%B3%20x&q=2&flag"),
        "Bearer t0k3n");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("X-Trace", "abc");
    const QByteArray body = QStringLiteral(R"({"text":"Гранит","qty":3.0})").toUtf8();

    const Answer answer = runTask(send(&m_network, "POST", request, body));

    QCOMPARE(answer.status, 201);
    QCOMPARE(answer.body, QByteArray(R"({"orderId":"a%2Fb"})"));
    QVERIFY(answer.contentType.startsWith("application/json"));
    QCOMPARE(answer.requestId, QByteArray("r-7"));

    const QList<RecordedRequest> recorded = backend.requests();
    QCOMPARE(recorded.size(), 1);
    const RecordedRequest &seen = recorded.first();
    QCOMPARE(seen.method, QStringLiteral("POST"));
    QCOMPARE(seen.path, QStringLiteral("/api/orders/a%2Fb/notes"));
    QCOMPARE(seen.decodedPath(), QStringLiteral("/api/orders/a/b/notes"));
    QCOMPARE(seen.rawQuery, QStringLiteral("phone=+375%2B29&q=%D0%B3%20x&q=2&flag"));
    // "+" becomes a space before the percent codes are decoded: "+375%2B29" gives " 375+29". The
    // other way round, the encoded plus would be lost as well. Repeated names stay separate and in
    // order, and a name without "=" has an empty value.
    const QList<QPair<QString, QString>> query {
        { QStringLiteral("phone"), QStringLiteral(" 375+29") },
        { QStringLiteral("q"), QStringLiteral("г x") },
        { QStringLiteral("q"), QStringLiteral("2") },
        { QStringLiteral("flag"), QString() },
    };
    QCOMPARE(seen.query, query);
    // With a repeated name, the first value is returned.
    QCOMPARE(seen.queryValue(QStringLiteral("q")), std::optional<QString>(QStringLiteral("г x")));
    // Header names are looked up without regard to case, as these differently written ones show.
    QCOMPARE(seen.header("authorization"), QByteArray("Bearer t0k3n"));
    QCOMPARE(seen.header("CONTENT-TYPE"), QByteArray("application/json"));
    QCOMPARE(seen.header("x-trace"), QByteArray("abc"));
    // The client did not send this one, so it must not appear among the recorded headers.
    QVERIFY(!seen.hasHeader("REMOTE_ADDR"));
    QCOMPARE(seen.body, body);
    // Parsing must keep the order of the keys, as sorting would put "qty" first, and must keep 3.0
    // from turning into 3.
    QCOMPARE(seen.json().dump(), std::string(R"({"text":"Гранит","qty":3.0})"));
    QVERIFY(backend.unexpectedRequests().isEmpty());
}

void TestFakeBackend::answersScriptedRepliesInOrderThenStepsAside()
{
    FakeBackend backend;
    backend.on(QStringLiteral("GET"), "/api/ping", FakeReply::text("fallback"));
    // Registered after the plain route for the same path and asked before it. Once its three
    // replies are used up, requests fall through to the earlier route, so the fourth one gets
    // "fallback".
    backend.onSequence(QStringLiteral("GET"), "/api/ping",
        { FakeReply::empty(502), FakeReply::empty(502), FakeReply::text("third") });

    QList<int> statuses;
    QList<QByteArray> bodies;
    for (int i = 0; i < 4; ++i) {
        const Answer answer = runTask(
            send(&m_network, "GET", requestFor(backend.baseUrl() + QStringLiteral("/ping"))));
        statuses << answer.status;
        bodies << answer.body;
    }
    QCOMPARE(statuses, QList<int>({ 502, 502, 200, 200 }));
    QCOMPARE(bodies, QList<QByteArray>({ {}, {}, "third", "fallback" }));
    QVERIFY(backend.unexpectedRequests().isEmpty());

    // The path has a route, but not for DELETE, so the request counts as unexpected and is listed
    // with its query.
    const Answer unrouted = runTask(
        send(&m_network, "DELETE", requestFor(backend.baseUrl() + QStringLiteral("/ping?x=1"))));
    QCOMPARE(unrouted.status, 404);
    QVERIFY(unrouted.contentType.startsWith("application/json"));
    QVERIFY(unrouted.body.contains("DELETE /api/ping?x=1"));
    QCOMPARE(backend.unexpectedRequests(), QStringList { QStringLiteral("DELETE /api/ping?x=1") });
    // Filtered by method: the four GETs are counted and the DELETE is not.
    QCOMPARE(backend.requests(QStringLiteral("GET"), QStringLiteral("/api/ping")).size(), 4);
}

void TestFakeBackend::holdsRequestUntilGateOpens()
{
    FakeBackend backend;
    auto gate = std::make_shared<FakeGate>();
    backend.on(QStringLiteral("GET"), "/api/slow", FakeReply::text("late").heldBy(gate));
    backend.on(QStringLiteral("GET"), "/api/delayed", FakeReply::text("done").delayedBy(300));
    backend.on(QStringLiteral("GET"), "/api/fast", FakeReply::text("fast"));

    QNetworkReply *reply = m_network.get(requestFor(backend.baseUrl() + QStringLiteral("/slow")));
    // Once the gate counts one waiter, the request has reached the backend and is being held, so
    // the checks below do not race with its arrival.
    QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
    // Other requests are served while one is held.
    QCOMPARE(
        runTask(send(&m_network, "GET", requestFor(backend.baseUrl() + QStringLiteral("/fast"))))
            .body,
        QByteArray("fast"));
    // Gives a reply that slipped past the gate time to arrive before the test claims it has not
    // finished.
    QTest::qWait(50);
    QVERIFY(!reply->isFinished());

    gate->open();
    QVERIFY(waitUntil([&] { return reply->isFinished(); }));
    const Answer answer = answerOf(reply);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body, QByteArray("late"));
    QCOMPARE(gate->waiting(), 0);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(
        runTask(send(&m_network, "GET", requestFor(backend.baseUrl() + QStringLiteral("/delayed"))))
            .status,
        200);
    // Checks just the lower bound, since the upper one would depend on how busy the machine is.
    QVERIFY2(clock.elapsed() >= 300, QByteArray::number(clock.elapsed()).constData());
}

void TestFakeBackend::shutsDownWithRequestStillHeld()
{
    QPointer<QNetworkReply> reply;
    QElapsedTimer clock;
    {
        // Lives in an inner scope so that the backend is destroyed while its request is still
        // held; the gate is not opened.
        FakeBackend backend;
        auto gate = std::make_shared<FakeGate>();
        backend.on(QStringLiteral("GET"), "/api/never", FakeReply::text("x").heldBy(gate));
        reply = m_network.get(requestFor(backend.baseUrl() + QStringLiteral("/never")));
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        // Started last in the scope, so it measures the teardown alone and not the setup.
        clock.start();
    }
    QVERIFY2(clock.elapsed() < 2000, QByteArray::number(clock.elapsed()).constData());
    // The client has to see its request end too, not wait for an answer that will not come.
    QVERIFY(waitUntil([&] { return reply->isFinished(); }));
    reply->deleteLater();
}

void TestFakeBackend::enforcesBearerToken_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<int>("status");

    QTest::newRow("no header") << QStringLiteral("/me") << QByteArray() << 401;
    QTest::newRow("other token") << QStringLiteral("/me") << QByteArray("Bearer old") << 401;
    QTest::newRow("token without scheme") << QStringLiteral("/me") << QByteArray("secret") << 401;
    // Begins with the right token, so a prefix comparison would let it through; the whole value
    // has to match.
    QTest::newRow("longer token") << QStringLiteral("/me") << QByteArray("Bearer secret2") << 401;
    QTest::newRow("right token") << QStringLiteral("/me") << QByteArray("Bearer secret") << 200;
    // The token is checked before the route: without one, an unknown path answers 401 and not 404.
    QTest::newRow("unrouted path, no token") << QStringLiteral("/nothing") << QByteArray() << 401;
    QTest::newRow("public path, no token") << QStringLiteral("/auth/login") << QByteArray() << 200;
}

void TestFakeBackend::enforcesBearerToken()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, authorization);
    QFETCH(int, status);

    FakeBackend backend;
    // "*" accepts any method; the test itself sends POST for all rows, which also fits the login
    // route.
    backend.on(QStringLiteral("*"), "/api/me", FakeReply::json({ { "id", 1 } }));
    backend.on(QStringLiteral("POST"), "/api/auth/login", FakeReply::json({ { "ok", true } }));
    backend.requireBearerToken(QStringLiteral("secret"));
    backend.allowWithoutToken(QStringLiteral("POST"), "/api/auth/login");

    const Answer answer = runTask(
        send(&m_network, "POST", requestFor(backend.baseUrl() + path, authorization), "{}"));
    QCOMPARE(answer.status, status);
    if (status == 401)
        QVERIFY(answer.body.contains("Unauthorized"));
    // A refused request is recorded as well, so the count is 1 for the 401 rows too.
    QCOMPARE(backend.requestCount(), 1);
}

LAPIDOR_TEST_GUILESS_MAIN(TestFakeBackend)
} // namespace tst_fake_backend
#include "tst_fake_backend.moc"
