/*
 * Checks the live connection that makes the staff notifications list load again, using two local
 * servers: a fake HTTP backend for the list and the token refresh, and a Socket.IO peer.
 * startConnection() builds a container whose socket factory records what it was asked for and
 * points the socket at the peer, then listens to the list and realtime providers, which sets off
 * the first fetch and the handshake. Tests steer the peer and judge the outcome by counts of
 * fetches, refreshes and handshakes. The store starts with token A1, and a refresh hands out A2.
 */
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "features/notifications/data/staff_notifications_providers.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/socket_io_peer.h"
#include "support/widget_helpers.h"

#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_realtime_notifications {

namespace {

const QString minePath = u"/api/staff-notifications/mine"_s;
const QString refreshPath = u"/api/auth/refresh"_s;

// Starts from the cleared state and turns isLoading off, so the session counts as settled from the
// first read.
AuthState signedIn()
{
    AuthState state = AuthState::cleared();
    state.isLoading = false;
    state.authenticated = true;
    state.tenantId = u"t-1"_s;
    state.user = User { u"u-1"_s, u"a@b.by"_s, u"Анна"_s, u"ADMIN"_s, u"t-1"_s };
    return state;
}

// The session as the test sets it; nothing is restored from storage.
class ScriptedAuth : public AuthNotifier
{
public:
    AuthState build(Ref &) override { return signedIn(); }
};

} // namespace

class TestRealtimeNotifications : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_server;
    std::unique_ptr<SocketIoPeer> m_peer;
    std::shared_ptr<FakeSecureStore> m_store;
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<ProviderContainer> m_container;
    // Listening is what keeps the connection open: closing the realtime subscription makes the
    // client disconnect.
    ProviderSubscription m_listWatch;
    ProviderSubscription m_realtimeWatch;
    // What the connection asked the factory for.
    QStringList m_urls;
    QList<SocketIoOptions> m_options;
    // Weak, so that the test does not keep a socket alive after its owner lets go; lock() can
    // therefore return null.
    std::vector<std::weak_ptr<SocketIoClient>> m_sockets;

    // The peer refuses a handshake with any token outside this list. As the store holds A1,
    // leaving A1 out forces a refusal first.
    void start(QStringList acceptedTokens)
    {
        m_peer = std::make_unique<SocketIoPeer>(SocketIoPeerOptions { acceptedTokens });
        startConnection();
    }

    // The container with the connection, on the running peer.
    void startConnection()
    {
        // The factory keeps its own copies of the origin and the clock, but writes its records
        // through this.
        const QString peerOrigin = m_peer->origin();
        auto clock = m_clock;
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(m_server->baseUrl()),
            secureStorageProvider.overrideWithValue(m_store),
            clockProvider.overrideWithValue(m_clock),
            authProvider.overrideWith([] { return std::make_shared<ScriptedAuth>(); }),
            // The REST server and the socket server are two processes here: the socket goes
            // to the peer whatever the URL.
            notificationSocketFactoryProvider.overrideWithValue(
                [this, peerOrigin, clock](const QString &url, const SocketIoOptions &options) {
                    m_urls << url;
                    m_options << options;
                    // The socket runs on the fake clock too, so its back-off passes when a test
                    // advances the clock.
                    auto socket = std::make_shared<SocketIoClient>(QUrl(peerOrigin), options, clock);
                    m_sockets.push_back(socket);
                    return socket;
                }),
        });
        // As the home screen does.
        m_listWatch = m_container->listen(staffNotificationsProvider, [](const auto &) {});
        // The list watch accounts for the first fetch and each connect adds one, so a test with a
        // single connect expects 2.
        m_realtimeWatch = m_container->listen(realtimeNotificationsProvider, [](const auto &) {});
    }

    int fetches() const { return m_server->requests(u"GET"_s, minePath).size(); }
    int refreshes() const { return m_server->requests(u"POST"_s, refreshPath).size(); }
    // Used before checking that something did not happen, when there is no event to wait for.
    void settle() { settleRealtime(*m_clock); }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeBackend>();
        m_server->on(u"GET"_s, minePath,
            FakeReply::json(
                Json { { "unread", 1 }, { "items", Json::array({ Json { { "id", "n1" } } }) } }));
        m_server->on(u"POST"_s, refreshPath, FakeReply::json(tokenPair("A2", "R2")));
        m_store = std::make_shared<FakeSecureStore>();
        m_store->set(storagekeys::backendAccessToken, u"A1"_s);
        m_store->set(storagekeys::backendRefreshToken, u"R1"_s);
        m_clock = std::make_shared<FakeClock>();
        // Qt Test uses one object for all tests, so records left by the previous test have to be
        // cleared here.
        m_urls.clear();
        m_options.clear();
        m_sockets.clear();
    }

    // The subscriptions close while their container still exists, and the container goes before
    // the two servers it talks to.
    void cleanup()
    {
        m_realtimeWatch.close();
        m_listWatch.close();
        m_container.reset();
        m_peer.reset();
        m_server.reset();
    }

    void connectsWithTheTokenAndRefetchesOnConnectAndNotification()
    {
        start({ u"A1"_s });
        QVERIFY(m_peer->waitFor(u"connection"_s));
        // The recorded URL is the backend's origin although the socket really goes to the peer, so
        // only this record shows what the connection asked for.
        QCOMPARE(m_urls, QStringList { m_server->origin() });
        QCOMPARE(m_options.first().auth, socketAuth("A1"));
        QVERIFY(m_options.first().reconnection);
        // Compared with default options: the number of attempts is left at the client's own
        // setting.
        QCOMPARE(m_options.first().reconnectionAttempts, SocketIoOptions().reconnectionAttempts);

        // The first watch and the connect.
        QVERIFY(waitUntil([&] { return fetches() == 2; }));
        m_peer->emitToAll(u"notification"_s, Json::array({ Json { { "kind", "lead" } } }));
        QVERIFY(waitUntil([&] { return fetches() == 3; }));
        // Sent without a payload this time: the event alone is enough to cause a fetch, which
        // takes the count from 3 to 4.
        m_peer->emitToAll(u"notification"_s);
        QVERIFY(waitUntil([&] { return fetches() == 4; }));
        QCOMPARE(refreshes(), 0);

        // The last watcher goes: the connection closes.
        m_realtimeWatch.close();
        QVERIFY(m_peer->waitFor(u"disconnect"_s));
        // The reason Socket.IO gives when the client leaves by itself, as opposed to losing its
        // transport.
        QCOMPARE(m_peer->reports(u"disconnect"_s).first()["reason"], "client namespace disconnect");
    }

    void refusedTokenIsRefreshedOnceAndReconnects()
    {
        // The stored A1 is refused, the refresh returns A2, and the second handshake is accepted
        // with it.
        start({ u"A2"_s });
        QVERIFY(m_peer->waitFor(u"connection"_s));
        QCOMPARE(m_peer->handshakeAuths(), (QList<Json> { socketAuth("A1"), socketAuth("A2") }));
        QCOMPARE(refreshes(), 1);
        QCOMPARE(m_server->requests(u"POST"_s, refreshPath).first().json(),
            Json({ { "refreshToken", "R1" } }));
        QCOMPARE(m_urls.size(), 1); // the same socket
        QVERIFY(waitUntil([&] { return fetches() == 2; }));
    }

    // The word "unauthorized" leads to a refresh wherever it stands: in the message, as the data's
    // text or in a member of the data. The last row has a code as well, but another value, so
    // nothing is refreshed. Empty bytes stand for a refusal without data.
    void refusalIsReadWhole_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("recovers");
        QTest::newRow("in the message") << u"unauthorized"_s << QByteArray() << true;
        QTest::newRow("in the data's text")
            << u"Authentication failed"_s << R"("unauthorized")"_ba << true;
        QTest::newRow("in the data's members")
            << u"Authentication failed"_s << R"({"code":"unauthorized"})"_ba << true;
        QTest::newRow("nowhere") << u"Authentication failed"_s << R"({"code":"banned"})"_ba
                                 << false;
    }

    void refusalIsReadWhole()
    {
        QFETCH(QString, message);
        QFETCH(QByteArray, data);
        QFETCH(bool, recovers);
        // start() is not used here, because the peer must have confirmed the wording of its
        // refusal before the first handshake is made.
        m_peer = std::make_unique<SocketIoPeer>(SocketIoPeerOptions { { u"A2"_s } });
        m_peer->refuseWith(message, data.isEmpty() ? Json() : jsonParse(data));
        QVERIFY(m_peer->waitFor(u"refusal"_s));
        startConnection();
        QVERIFY(m_peer->waitFor(u"refused"_s));
        if (recovers) {
            QVERIFY(m_peer->waitFor(u"connection"_s));
            QCOMPARE(
                m_peer->handshakeAuths(), (QList<Json> { socketAuth("A1"), socketAuth("A2") }));
            QCOMPARE(refreshes(), 1);
        } else {
            // Nothing should follow this refusal, so the test lets things settle and then checks
            // that the one handshake with A1 was the last.
            settle();
            QCOMPARE(m_peer->handshakeAuths(), QList<Json> { socketAuth("A1") });
            QCOMPARE(refreshes(), 0);
        }
    }

    void secondRefusalBeforeAConnectDoesNothing()
    {
        // No token in this test is accepted at first: A1 is refused, the refresh brings A2, A2 is
        // refused too, and it stops there with 1 refresh. The list was fetched once, since no
        // connect ever came.
        start({ u"Z"_s });
        QVERIFY(m_peer->waitFor(u"refused"_s, 2));
        settle();
        QCOMPARE(m_peer->count(u"refused"_s), 2);
        QCOMPARE(refreshes(), 1);
        QCOMPARE(fetches(), 1);

        // Stalled until the provider is built again.
        m_peer->accept({ u"A2"_s });
        // A2 would be accepted by now, yet the handshake count stays at 2: no new attempt is made
        // by itself.
        settle();
        QCOMPARE(m_peer->count(u"handshake"_s), 2);
        // The rebuilt provider finds A2 in the store, left there by the earlier refresh, so it
        // connects and the refresh count stays at 1.
        m_container->invalidate(realtimeNotificationsProvider);
        QVERIFY(m_peer->waitFor(u"connection"_s));
        QCOMPARE(m_peer->handshakeAuths().last(), socketAuth("A2"));
        QCOMPARE(refreshes(), 1);
    }

    void serverDisconnectRecoversOncePerConnectedStretch()
    {
        // Each refresh gets its own pair, so the handshakes show which refresh they came from: A1,
        // then A2, then A3.
        m_server->onSequence(u"POST"_s, refreshPath,
            { FakeReply::json(tokenPair("A2", "R2")), FakeReply::json(tokenPair("A3", "R3")) });
        // All three tokens are accepted, so the refreshes below come from the disconnects and not
        // from refusals.
        start({ u"A1"_s, u"A2"_s, u"A3"_s });
        QVERIFY(m_peer->waitFor(u"connection"_s));

        m_peer->disconnectAll();
        QVERIFY(m_peer->waitFor(u"connection"_s, 2));
        QCOMPARE(refreshes(), 1);
        // Past the window in which the client reuses a refresh result.
        m_clock->advance(3s);
        // The connect in between has ended the first recovery, so this disconnect gets a refresh
        // of its own.
        m_peer->disconnectAll();
        QVERIFY(m_peer->waitFor(u"connection"_s, 3));
        QCOMPARE(refreshes(), 2);
        QCOMPARE(m_peer->handshakeAuths(),
            (QList<Json> { socketAuth("A1"), socketAuth("A2"), socketAuth("A3") }));
        QCOMPARE(m_urls.size(), 1);
        QVERIFY(waitUntil([&] { return fetches() == 4; })); // the watch and three connects
    }

    void droppedTransportIsLeftToTheClient()
    {
        start({ u"A1"_s });
        QVERIFY(m_peer->waitFor(u"connection"_s));
        m_peer->closeTransports();
        QVERIFY(m_peer->waitFor(u"disconnect"_s));
        // The client has seen the loss and set its back-off.
        QVERIFY(waitUntil([&] {
            const auto socket = m_sockets.back().lock();
            return socket && socket->state() == SocketIoClient::State::Reconnecting;
        }));
        // The wait above matters: time advanced before the back-off was set would not count
        // towards it.
        m_clock->advance(1500ms); // the client's first back-off
        QVERIFY(m_peer->waitFor(u"connection"_s, 2));
        // The same token twice and no refresh: a lost transport, unlike a disconnect sent by the
        // server, is no reason to renew the token.
        QCOMPARE(m_peer->handshakeAuths(), (QList<Json> { socketAuth("A1"), socketAuth("A1") }));
        QCOMPARE(refreshes(), 0);
        QVERIFY(waitUntil([&] { return fetches() == 3; }));
    }

    void signOutDuringARecoveryStopsIt()
    {
        auto gate = std::make_shared<FakeGate>();
        m_server->on(u"POST"_s, refreshPath, FakeReply::json(tokenPair("A2", "R2")).heldBy(gate));
        start({ u"A2"_s });
        // The handshake with A1 has been refused and the refresh is now held, so the sign-out
        // below falls in the middle of the recovery.
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));

        AuthState signedOut = AuthState::cleared();
        signedOut.isLoading = false;
        m_container->read(authProvider.notifier())->setState(signedOut);
        gate->open();
        // The new token in the store proves that the refresh ran to its end. The peer would accept
        // A2, so a handshake count still at 1 shows that the sign-out stopped the reconnect.
        QVERIFY(
            waitUntil([&] { return m_store->value(storagekeys::backendAccessToken) == u"A2"_s; }));
        settle();
        QCOMPARE(m_peer->count(u"handshake"_s), 1);
        QCOMPARE(m_urls.size(), 1);
    }

    void withoutATokenNoSocketIsMade()
    {
        // The empty store has to be in place before start(), because the container is given the
        // store when it is built.
        m_store = std::make_shared<FakeSecureStore>();
        start({ u"A1"_s });
        // The REST client finds no token either.
        QVERIFY(
            waitUntil([&] { return m_container->read(staffNotificationsProvider).hasError(); }));
        m_store->set(storagekeys::backendAccessToken, u"A1"_s);
        // A token added to the store later is not noticed: no socket is requested until the
        // provider is built again.
        settle();
        QVERIFY(m_urls.isEmpty());

        // Rebuilt, it finds the token.
        m_container->invalidate(realtimeNotificationsProvider);
        QVERIFY(m_peer->waitFor(u"connection"_s));
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestRealtimeNotifications)
} // namespace tst_realtime_notifications
#include "tst_realtime_notifications.moc"
