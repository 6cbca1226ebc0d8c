/*
 * Drives a SocketIoClient over real loopback sockets while its timers run on a virtual clock. Most
 * tests talk to a SocketIoPeer, which reports what it saw; handshakes with unusual values come
 * from a small server defined here. A Recorder attached before connecting keeps the client's own
 * events in order, and tests wait on that list or on the peer's reports. Advancing the clock fires
 * back-off and ping timers, but network traffic still needs real time, so the two kinds of waiting
 * often appear together.
 */
#include "core/network/socket_io/socket_io_client.h"

#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/socket_io_peer.h"
#include "support/widget_helpers.h"

#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

#include <limits>
#include <vector>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_socket_io_client {

namespace {

// The socket's own events as "connect", "connect_error:<message>", "disconnect:<reason>".
struct Recorder
{
    QStringList events;

    // The handlers capture this, so the recorder must stay in place for as long as the socket can
    // fire; cleanup() destroys the socket first.
    void attach(SocketIoClient &socket)
    {
        socket.on(
            u"connect"_s, [this](const Json &, const SocketIoAck &) { events << u"connect"_s; });
        // The argument shapes differ: connect_error carries an object with a message, disconnect
        // carries the reason as a bare string.
        socket.on(u"connect_error"_s, [this](const Json &args, const SocketIoAck &) {
            events << u"connect_error:"_s + QString::fromStdString(args.at(0).value("message", ""));
        });
        socket.on(u"disconnect"_s, [this](const Json &args, const SocketIoAck &) {
            events << u"disconnect:"_s + QString::fromStdString(args.at(0).get<std::string>());
        });
    }
    int count(const QString &event) const { return events.count(event); }
    // Counts from the start of the recording, not from the call. Waiting for a second connection
    // therefore needs times = 2; with 1 it would return at once on the first.
    bool waitFor(const QString &event, int times = 1) const
    {
        return waitUntil([&] { return count(event) >= times; });
    }
};

Json tokenAuth(const char *token)
{
    return Json { { "token", token } };
}

// A bare Engine.IO endpoint on loopback that opens every connection with the handshake the
// test writes (a real server will not send values out of range) and accepts the namespace.
class HandshakeServer
{
public:
    // No port is given to listen(), so the system picks a free one and origin() has to be read
    // afterwards.
    explicit HandshakeServer(QByteArray handshake)
        : m_handshake(std::move(handshake))
        , m_server(u"handshake"_s, QWebSocketServer::NonSecureMode)
    {
        if (!m_server.listen(QHostAddress::LocalHost))
            failTest(u"handshake server not listening: "_s + m_server.errorString());
        QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] { accept(); });
    }
    // Sockets from nextPendingConnection() are children of the server. They are deleted here,
    // before m_server goes, so that it does not delete them a second time.
    ~HandshakeServer()
    {
        m_server.close();
        m_clients.clear();
    }

    QString origin() const { return u"http://127.0.0.1:%1"_s.arg(m_server.serverPort()); }
    // Clients stay in the list after they disconnect, so this is the number of connections
    // accepted so far, not of those still open.
    int connections() const { return int(m_clients.size()); }

private:
    void accept()
    {
        // One signal may stand for several waiting connections, so the queue is drained.
        while (QWebSocket *client = m_server.nextPendingConnection()) {
            m_clients.emplace_back(client);
            QObject::connect(
                client, &QWebSocket::textMessageReceived, client, [client](const QString &frame) {
                    // "40" is an Engine.IO message holding a Socket.IO CONNECT; the reply of the
                    // same type with a sid accepts the namespace.
                    if (frame.startsWith(u"40"_s))
                        client->sendTextMessage(u"40{\"sid\":\"n1\"}"_s);
                });
            // "0" is the Engine.IO open packet. The handshake bytes follow as given, which is how
            // a test gets unusual numbers onto the wire.
            client->sendTextMessage(u"0"_s + QString::fromUtf8(m_handshake));
        }
    }

    QByteArray m_handshake;
    QWebSocketServer m_server;
    std::vector<std::unique_ptr<QWebSocket>> m_clients;
};

} // namespace

class TestSocketIoClient : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<SocketIoPeer> m_peer;
    std::unique_ptr<SocketIoClient> m_socket;
    Recorder m_recorder;

    // Builds the socket without connecting it, with the recorder attached first so that no event
    // is missed. The auth argument replaces the one in options, and the returned reference is
    // valid until m_socket is reset or replaced.
    SocketIoClient &makeSocket(Json auth, SocketIoOptions options = {})
    {
        options.auth = std::move(auth);
        m_socket = std::make_unique<SocketIoClient>(QUrl(m_peer->origin()), options, m_clock);
        m_recorder.attach(*m_socket);
        return *m_socket;
    }

    // Returns after the "connect" event has been recorded, so tests that start here already have
    // one such event in their count.
    SocketIoClient &connected(Json auth = tokenAuth("A1"))
    {
        SocketIoClient &socket = makeSocket(std::move(auth));
        socket.connect();
        if (!m_recorder.waitFor(u"connect"_s))
            failTest(u"no connect; events: "_s + m_recorder.events.join(u", "_s));
        return socket;
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so clock, events and peer
    // start fresh. The peer is given the tokens A1 and B1.
    void init()
    {
        m_clock = std::make_shared<FakeClock>();
        m_recorder = {};
        m_peer = std::make_unique<SocketIoPeer>(SocketIoPeerOptions { { u"A1"_s, u"B1"_s } });
    }

    void cleanup()
    {
        // The client goes first, while the peer it is connected to still exists.
        m_socket.reset();
        m_peer.reset();
    }

    void connectsWithItsAuthAndExchangesEvents()
    {
        SocketIoClient &socket = makeSocket(tokenAuth("A1"));
        Json received;
        socket.on(u"notification"_s, [&](const Json &args, const SocketIoAck &ack) {
            // A failing QVERIFY returns from the lambda alone, but it still marks the test as
            // failed.
            QVERIFY(!ack.requested());
            received = args;
        });
        // Sent before the connection exists: goes out once connected.
        socket.emit(u"hello"_s, Json::array({ 1, "два", Json { { "x", nullptr } } }));
        QCOMPARE(socket.state(), SocketIoClient::State::Disconnected);

        socket.connect();
        QCOMPARE(socket.state(), SocketIoClient::State::Connecting);
        QVERIFY(m_recorder.waitFor(u"connect"_s));
        QCOMPARE(socket.state(), SocketIoClient::State::Connected);
        QVERIFY(!socket.id().isEmpty());
        // The peer reports the connection on its own output, which may arrive after ours.
        QVERIFY(m_peer->waitFor(u"connection"_s));
        QCOMPARE(m_peer->reports(u"connection"_s).first()["auth"], tokenAuth("A1"));
        QCOMPARE(m_peer->reports(u"connection"_s).first()["id"].get<std::string>(),
            socket.id().toStdString());

        QVERIFY(m_peer->waitFor(u"event"_s));
        const auto event = m_peer->reports(u"event"_s).first();
        QCOMPARE(event["name"], "hello");
        QCOMPARE(event["args"], Json::array({ 1, "два", Json { { "x", nullptr } } }));

        m_peer->emitToAll(u"notification"_s, Json::array({ Json { { "id", "n1" } } }));
        QVERIFY(waitUntil([&] { return !received.is_null(); }));
        QCOMPARE(received, Json::array({ Json { { "id", "n1" } } }));
        // A single entry also shows that no error or disconnect occurred on the way.
        QCOMPARE(m_recorder.events, QStringList { u"connect"_s });
    }

    void acknowledgesBothWays()
    {
        SocketIoClient &socket = connected();

        // Ours, answered by the server.
        QCOMPARE(runTask(socket.emitWithAck(u"echo"_s, Json::array({ 1, "a", Json::array() }))),
            Json::array({ 1, "a", Json::array() }));
        // Two at once: each gets its own answer.
        auto first = socket.emitWithAck(u"echo"_s, Json::array({ "first" }));
        auto second = socket.emitWithAck(u"echo"_s, Json::array({ "second" }));
        // Awaited in reverse order, so an answer handed out by arrival instead of by its id would
        // show up here.
        QCOMPARE(runTask(std::move(second)), Json::array({ "second" }));
        QCOMPARE(runTask(std::move(first)), Json::array({ "first" }));

        // The server's, answered by us.
        socket.on(u"question"_s, [](const Json &args, const SocketIoAck &ack) {
            QVERIFY(ack.requested());
            ack(Json::array({ "answer", args.at(0) }));
            ack(Json::array({ "twice" })); // ignored: one answer only
        });
        m_peer->ask(u"question"_s, Json::array({ 42 }));
        QVERIFY(m_peer->waitFor(u"ack"_s));
        QCOMPARE(m_peer->reports(u"ack"_s).first()["args"], Json::array({ "answer", 42 }));
        // Gives a wrongly sent second answer real time to reach the peer before the count is
        // checked.
        QTest::qWait(100);
        QCOMPARE(m_peer->count(u"ack"_s), 1);
    }

    void refusedConnectWaitsForANewAuth()
    {
        // "X" is not among the peer's tokens, so the namespace connect is refused although the
        // transport works.
        SocketIoClient &socket = makeSocket(tokenAuth("X"));
        socket.connect();
        QVERIFY(m_recorder.waitFor(u"connect_error:unauthorized"_s));
        QCOMPARE(socket.state(), SocketIoClient::State::Disconnected);

        // Not retried by itself, however long it waits.
        m_clock->advance(60s);
        // The virtual minute would fire any reconnect timer; the real pause then gives such an
        // attempt time to reach the peer. Either one alone could miss a retry.
        QTest::qWait(150);
        QCOMPARE(m_peer->count(u"handshake"_s), 1);

        // The same socket with a new payload.
        socket.setAuth(tokenAuth("B1"));
        socket.connect();
        QVERIFY(m_recorder.waitFor(u"connect"_s));
        // The peer's reports may come after the client's own signal.
        QVERIFY(m_peer->waitFor(u"handshake"_s, 2));
        QVERIFY(m_peer->waitFor(u"connection"_s));
        QCOMPARE(m_peer->reports(u"handshake"_s).last()["auth"], tokenAuth("B1"));
        QTest::qWait(100);
        QCOMPARE(m_peer->count(u"connection"_s), 1);
    }

    void reportsWhyItDisconnected_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("reconnects");
        QTest::newRow("server") << u"server"_s << u"io server disconnect"_s << false;
        QTest::newRow("client") << u"client"_s << u"io client disconnect"_s << false;
        QTest::newRow("transport") << u"transport"_s << u"transport close"_s << true;
    }

    // Each row cuts the same kind of connection in a different way, then checks the reason, the
    // fate of a pending acknowledgement and whether the client comes back by itself.
    void reportsWhyItDisconnected()
    {
        QFETCH(QString, cause);
        QFETCH(QString, reason);
        QFETCH(bool, reconnects);
        SocketIoClient &socket = connected();
        // Sent but never acknowledged: fails when the connection goes.
        auto pending = socket.emitWithAck(u"unanswered"_s);
        // The connection is cut after the peer has seen the event, so the task fails while waiting
        // for its answer and not while waiting to be sent.
        QVERIFY(m_peer->waitFor(u"event"_s));

        if (cause == u"server")
            m_peer->disconnectAll();
        else if (cause == u"client")
            socket.disconnect();
        else
            m_peer->closeTransports();
        QVERIFY(m_recorder.waitFor(u"disconnect:"_s + reason));
        QVERIFY_THROWS_EXCEPTION(SocketIoException, runTask(std::move(pending)));
        QCOMPARE(socket.state(),
            reconnects ? SocketIoClient::State::Reconnecting : SocketIoClient::State::Disconnected);
        if (cause == u"client") {
            QVERIFY(m_peer->waitFor(u"disconnect"_s));
            QCOMPARE(
                m_peer->reports(u"disconnect"_s).first()["reason"], "client namespace disconnect");
        }

        // The back-off of the first attempt is at most 1.5 s.
        m_clock->advance(1500ms);
        if (reconnects) {
            // The connect from connected() is the first, so the reconnection is the second.
            QVERIFY(m_recorder.waitFor(u"connect"_s, 2));
            QCOMPARE(m_peer->reports(u"handshake"_s).last()["auth"], tokenAuth("A1"));
        } else {
            // With no reconnection due, even a long wait must leave the peer at its one handshake.
            m_clock->advance(60s);
            QTest::qWait(150);
            QCOMPARE(m_peer->count(u"handshake"_s), 1);
        }
    }

    void missingPingsCountAsALostConnection()
    {
        SocketIoClient &socket = connected();
        // The server pings every 25 s and allows 20 s for the answer; virtual time passes
        // without any ping arriving.
        m_clock->advance(44999ms);
        QCOMPARE(socket.state(), SocketIoClient::State::Connected);
        // 25000 + 20000 = 45000 ms, so this millisecond reaches the limit. The checks below do not
        // wait, so the timeout has to be handled inside advance().
        m_clock->advance(1ms);
        QCOMPARE(m_recorder.events.last(), u"disconnect:ping timeout"_s);
        QCOMPARE(socket.state(), SocketIoClient::State::Reconnecting);
        m_clock->advance(1500ms);
        QVERIFY(m_recorder.waitFor(u"connect"_s, 2));
    }

    void answersPings()
    {
        // A ping every 100 ms; the time to answer is long, so that a busy machine's late answer
        // is still an answer: the server reports each one it reads.
        m_peer = std::make_unique<SocketIoPeer>(SocketIoPeerOptions { {}, 100, 60000 });
        // The peer pings in real time, so the client runs on the system clock here and the virtual
        // one is dropped.
        m_clock.reset();
        m_socket = std::make_unique<SocketIoClient>(
            QUrl(m_peer->origin()), SocketIoOptions {}, Clock::system());
        m_recorder.attach(*m_socket);
        m_socket->connect();
        QVERIFY(m_recorder.waitFor(u"connect"_s));
        // Five answers at one ping per 100 ms take about half a second, enough to show that
        // answering goes on after the first ping.
        QVERIFY(m_peer->waitFor(u"pong"_s, 5));
        QCOMPARE(m_recorder.events, QStringList { u"connect"_s });
        QCOMPARE(m_peer->count(u"disconnect"_s), 0);
    }

    void backsOffAndGivesUpAfterItsAttempts()
    {
        m_peer->stop(); // nothing listens on the port any more
        SocketIoOptions options;
        options.reconnectionAttempts = 2;
        // Without randomization the delays are exact, so the test can stop one millisecond short
        // of each.
        options.randomizationFactor = 0;
        SocketIoClient &socket = makeSocket(tokenAuth("A1"), options);
        socket.connect();
        const QString failed = u"connect_error:websocket error"_s;
        QVERIFY(m_recorder.waitFor(failed));
        QCOMPARE(socket.state(), SocketIoClient::State::Reconnecting);

        // 1 s, then 2 s.
        m_clock->advance(999ms);
        // The pause lets an attempt that started too early fail and be counted.
        QTest::qWait(100);
        QCOMPARE(m_recorder.count(failed), 1);
        m_clock->advance(1ms);
        QVERIFY(m_recorder.waitFor(failed, 2));
        m_clock->advance(1999ms);
        QTest::qWait(100);
        QCOMPARE(m_recorder.count(failed), 2);
        m_clock->advance(1ms);
        // Two reconnection attempts follow the first connect, which makes three failures in all
        // before the client gives up.
        QVERIFY(m_recorder.waitFor(failed, 3));

        QCOMPARE(socket.state(), SocketIoClient::State::Disconnected);
        // Giving up must leave no timer behind that could start another attempt.
        QCOMPARE(m_clock->pendingTimers(), 0);
    }

    void deeplyNestedEventIsDroppedAndTheConnectionLives()
    {
        SocketIoClient &socket = connected();
        QList<Json> received;
        socket.on(
            u"notification"_s, [&](const Json &args, const SocketIoAck &) { received << args; });
        // Has to be registered before the packet is sent. It also makes the test fail if the
        // warning does not appear with exactly this text.
        QTest::ignoreMessage(
            QtWarningMsg, "Ignoring a malformed packet: JSON nested deeper than 512 levels");
        // The brackets balance, so the packet is well-formed JSON and depth is what gets it
        // dropped: 100000 levels against a limit of 512.
        m_peer->sendRawPacket(
            u"2[\"notification\","_s + QString(100000, u'[') + QString(100000, u']') + u"]"_s);
        m_peer->emitToAll(u"notification"_s, Json::array({ "after" }));
        QVERIFY(waitUntil([&] { return !received.isEmpty(); }));
        // The second event travels the same connection after the deep one, so finding it alone
        // proves that the first was skipped, not merely late.
        QCOMPARE(received, QList<Json> { Json::array({ "after" }) });
        QCOMPARE(socket.state(), SocketIoClient::State::Connected);
        QCOMPARE(m_recorder.events, QStringList { u"connect"_s });
    }

    void pingSettingsOutOfRangeFailTheHandshake_data()
    {
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<qint64>("timeout");
        QTest::addColumn<bool>("accepted");
        const qint64 max = std::numeric_limits<qint64>::max();
        QTest::newRow("usual") << 25000LL << 20000LL << true;
        QTest::newRow("shortest") << 1LL << 1LL << true;
        // One hour, 3600000 ms, is the largest value accepted for the interval; the row with
        // 3600001 is refused.
        QTest::newRow("an hour each") << 3600000LL << 3600000LL << true;
        // Cut to 32 bits, 2^32 would become 0 and 2^31 a negative number, so the range must be
        // checked on the full value.
        QTest::newRow("interval 2^32 ms") << (1LL << 32) << 20000LL << false;
        QTest::newRow("interval 2^31 ms") << (1LL << 31) << 20000LL << false;
        QTest::newRow("timeout 2^32 ms") << 25000LL << (1LL << 32) << false;
        QTest::newRow("interval over an hour") << 3600001LL << 20000LL << false;
        QTest::newRow("zero interval") << 0LL << 20000LL << false;
        QTest::newRow("negative timeout") << 25000LL << -1LL << false;
        // Each value fits in a qint64 but their sum does not, so the limits must be checked before
        // the two are added.
        QTest::newRow("sum beyond 64 bits") << max << max << false;
    }

    void pingSettingsOutOfRangeFailTheHandshake()
    {
        QFETCH(qint64, interval);
        QFETCH(qint64, timeout);
        QFETCH(bool, accepted);
        HandshakeServer server(R"({"sid":"e1","upgrades":[],"pingInterval":)"
            + QByteArray::number(interval) + R"(,"pingTimeout":)" + QByteArray::number(timeout)
            + R"(,"maxPayload":1000000})");
        m_socket
            = std::make_unique<SocketIoClient>(QUrl(server.origin()), SocketIoOptions {}, m_clock);
        m_recorder.attach(*m_socket);
        m_socket->connect();

        if (accepted) {
            QVERIFY(m_recorder.waitFor(u"connect"_s));
            // No ping comes: the connection counts as lost after both settings together.
            const Milliseconds deadline(interval + timeout);
            m_clock->advance(deadline - 1ms);
            QCOMPARE(m_socket->state(), SocketIoClient::State::Connected);
            m_clock->advance(1ms);
            QCOMPARE(m_recorder.events.last(), u"disconnect:ping timeout"_s);
            // The server is a local and ends with this function, before cleanup() runs, so the
            // client is destroyed here first.
            m_socket.reset();
            return;
        }
        // A protocol error: the connection's error path, then the usual back-off, no loop.
        QVERIFY(m_recorder.waitFor(u"connect_error:websocket error"_s));
        // The virtual clock stands still meanwhile, so a second connection in this time would mean
        // a retry that skipped the back-off.
        QTest::qWait(200);
        QCOMPARE(m_recorder.events, QStringList { u"connect_error:websocket error"_s });
        QCOMPARE(m_socket->state(), SocketIoClient::State::Reconnecting);
        QCOMPARE(server.connections(), 1);
        // 1.5 s covers the longest first back-off, as the randomization is left at its default
        // here.
        m_clock->advance(1500ms);
        QVERIFY(waitUntil([&] { return server.connections() == 2; }));
        QVERIFY(m_recorder.waitFor(u"connect_error:websocket error"_s, 2));
        m_socket.reset();
    }

    void aHandlerMayDestroyTheSocket()
    {
        SocketIoClient &socket = connected();
        // Destroys the client from inside its own event dispatch. The local reference dangles from
        // then on, so the rest of the test looks at m_socket.
        socket.on(
            u"notification"_s, [this](const Json &, const SocketIoAck &) { m_socket.reset(); });
        bool laterHandlerRan = false;
        // Registered second for the same event: dispatch must stop once the client is gone instead
        // of going on through its handlers.
        socket.on(
            u"notification"_s, [&](const Json &, const SocketIoAck &) { laterHandlerRan = true; });
        m_peer->emitToAll(u"notification"_s);
        QVERIFY(waitUntil([&] { return !m_socket; }));
        QTest::qWait(50);
        QVERIFY(!laterHandlerRan);
        // Destroying the client also has to end the connection, which the peer notices as a
        // disconnect.
        QVERIFY(m_peer->waitFor(u"disconnect"_s));
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestSocketIoClient)
} // namespace tst_socket_io_client
#include "tst_socket_io_client.moc"
