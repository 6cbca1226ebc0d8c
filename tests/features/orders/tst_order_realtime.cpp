/*
 * Tests the live connection that an order's watchers share: when it opens, what it subscribes to,
 * when it makes the order providers read again, when it renews the access token and when it
 * closes. A SocketIoClient made by an overridden factory talks to a SocketIoPeer, while token
 * renewals go to a FakeBackend. init() stores tokens A1 and R1, start() makes the peer and then
 * the container, and watchConnection() opens the connection for as long as its subscription is
 * held. The tests compare the peer's reports, the renewal requests and the repository's read
 * counts.
 */
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "features/orders/data/order_realtime.h"
#include "features/orders/data/orders_providers.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/socket_io_peer.h"
#include "support/widget_helpers.h"

#include <QtTest>

#include <map>
#include <stdexcept>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_order_realtime {

namespace {

// Renewals are counted by the requests that reach this path.
const QString refreshPath = u"/api/auth/refresh"_s;

// Counts the reads the providers make; the connection only makes them read again.
class CountingOrders : public OrdersRepository
{
public:
    // Kept per order, so a test can show that an event for one order leaves another alone.
    std::map<QString, int> orderReads;
    int listReads = 0;

    QCoro::Task<OrderListResponse> getOrders(std::optional<OrderStatus>, std::optional<QString>,
        std::optional<QString>, int, int) override
    {
        // Counted when the read starts. The page is empty because only the number of reads
        // matters.
        ++listReads;
        co_return OrderListResponse {};
    }
    QCoro::Task<Order> getOrder(QString id) override
    {
        ++orderReads[id];
        Order order;
        order.id = id;
        co_return order;
    }
    // This and the overrides below aren't coroutines, so the exception is thrown at the call
    // itself and not when a task is awaited.
    QCoro::Task<Order> createOrder(CreateOrderDto) override { throw unused(); }
    QCoro::Task<Order> updateOrder(QString, Json) override { throw unused(); }
    QCoro::Task<Order> updateStatus(QString, OrderStatus) override { throw unused(); }
    QCoro::Task<Order> updateProgress(QString, QString, double) override { throw unused(); }
    QCoro::Task<OrderItem> addOrderItem(QString, AddOrderItemDto) override { throw unused(); }
    QCoro::Task<OrderItem> updateOrderItem(QString, QString, Json) override { throw unused(); }
    QCoro::Task<void> deleteOrderItem(QString, QString) override { throw unused(); }

private:
    static std::logic_error unused() { return std::logic_error("not used by the connection"); }
};

// The event carries a single argument, an object naming the room: for order o-1 the list is
// [{"room": "order:o-1"}].
Json subscribeArgs(const char *room)
{
    return Json::array({ Json { { "room", room } } });
}

} // namespace

// Each test gets fresh fakes from init(), but makes its own peer, because the tokens the peer
// accepts differ from test to test.
class TestOrderRealtime : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_server;
    std::unique_ptr<SocketIoPeer> m_peer;
    // Holds the tokens the connection signs in with. A test may put an empty store here, but only
    // before the container is built, which takes the pointer as it is then.
    std::shared_ptr<FakeSecureStore> m_store;
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<CountingOrders> m_orders;
    std::unique_ptr<ProviderContainer> m_container;
    // As the order's detail screen and the order list watch them.
    std::vector<ProviderSubscription> m_watches;
    // Gains one entry for each socket the factory makes, so its size tells a reconnect on the same
    // socket from a new connection.
    QStringList m_urls;
    QList<SocketIoOptions> m_options;
    // Weak, so that this record doesn't keep a socket alive after the connection has let go of it.
    std::vector<std::weak_ptr<SocketIoClient>> m_sockets;

    // Makes the peer before the container, whose socket factory needs the peer's address.
    void start(QStringList acceptedTokens, AuthState session = signedInAs(u"MANAGER"_s))
    {
        m_peer = std::make_unique<SocketIoPeer>(SocketIoPeerOptions { acceptedTokens });
        startContainer(std::move(session));
    }

    // Separate from start() for tests that must set up the peer before a client can reach it.
    // m_peer must already exist.
    void startContainer(AuthState session = signedInAs(u"MANAGER"_s))
    {
        // Copied into locals so the factories hold their own values and don't read the members
        // when they run later.
        const QString peerOrigin = m_peer->origin();
        auto clock = m_clock;
        auto orders = m_orders;
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(m_server->baseUrl()),
            secureStorageProvider.overrideWithValue(m_store),
            clockProvider.overrideWithValue(m_clock),
            authProvider.overrideWith([session] { return std::make_shared<FixedAuth>(session); }),
            ordersRepositoryProvider.overrideWith(
                [orders](Ref &) -> std::shared_ptr<OrdersRepository> { return orders; }),
            // The REST server and the socket server are two processes here: the socket goes
            // to the peer whatever the URL.
            orderSocketFactoryProvider.overrideWithValue(
                [this, peerOrigin, clock](const QString &url, const SocketIoOptions &options) {
                    m_urls << url;
                    m_options << options;
                    // The socket runs on the fake clock too, so its back-off ends only when a test
                    // advances the time.
                    auto socket = std::make_shared<SocketIoClient>(QUrl(peerOrigin), options, clock);
                    m_sockets.push_back(socket);
                    return socket;
                }),
        });
    }

    void watchOrder(const QString &id)
    {
        // The subscription is stored, which keeps the provider watched until cleanup(), so a
        // reload shows up as another read.
        m_watches.push_back(m_container->listen(orderProvider(id), [](const auto &) {}));
    }
    void watchList()
    {
        m_watches.push_back(m_container->listen(ordersListProvider, [](const auto &) {}));
    }
    // The caller owns the subscription, and with it the connection's life: when the last one for
    // an order closes, so does the socket. A result that isn't kept would end the watch at once.
    ProviderSubscription watchConnection(const QString &id)
    {
        return m_container->listen(orderRealtimeProvider(id), [](const auto &) {});
    }

    // Looks the id up without inserting it, and gives 0 for an order that was never read.
    int reads(const QString &id) const
    {
        const auto it = m_orders->orderReads.find(id);
        return it == m_orders->orderReads.end() ? 0 : it->second;
    }
    int refreshes() const { return m_server->requests(u"POST"_s, refreshPath).size(); }
    // Picks the "subscribe" events out of everything the peer received, leaving out other events a
    // client may send.
    QList<Json> subscriptions() const
    {
        QList<Json> events;
        for (const auto &report : m_peer->reports(u"event"_s)) {
            if (report["name"] == "subscribe")
                events << report;
        }
        return events;
    }
    // Changes the session inside the running container, as a user's action would, with the loading
    // flag cleared so it counts as settled.
    void signInAs(AuthState session)
    {
        session.isLoading = false;
        m_container->read(authProvider.notifier())->setState(std::move(session));
    }
    // Called before checks that something did not happen, which would pass too early if work were
    // still under way.
    void settle() { settleRealtime(*m_clock); }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeBackend>();
        // The usual answer to a renewal. A test that needs another one sets it again on the same
        // path before it connects.
        m_server->on(u"POST"_s, refreshPath, FakeReply::json(tokenPair("A2", "R2")));
        m_store = std::make_shared<FakeSecureStore>();
        m_store->set(storagekeys::backendAccessToken, u"A1"_s);
        m_store->set(storagekeys::backendRefreshToken, u"R1"_s);
        m_clock = std::make_shared<FakeClock>();
        m_orders = std::make_shared<CountingOrders>();
        // The object is shared between tests, so records left from the last one would spoil the
        // counts.
        m_urls.clear();
        m_options.clear();
        m_sockets.clear();
    }

    void cleanup()
    {
        // The watches belong to the container and go first. The container follows while the peer
        // and the server still exist, so its sockets close against a live partner.
        m_watches.clear();
        m_container.reset();
        m_peer.reset();
        m_server.reset();
    }

    // Follows the read counts of o-1 and the list: 1 from the first watch, 2 after connecting, 3
    // after an update, 4 after an update without arguments, 5 after reconnecting. The notification
    // in between must add nothing.
    void subscribesAndReloadsOnEveryConnectAndUpdate()
    {
        start({ u"A1"_s });
        watchOrder(u"o-1"_s);
        watchOrder(u"o-2"_s);
        watchList();
        // The first reads must be over before the connection opens, or they couldn't be told from
        // the reload that connecting causes.
        QVERIFY(waitUntil([&] { return reads(u"o-1"_s) == 1 && m_orders->listReads == 1; }));
        const auto connection = watchConnection(u"o-1"_s);

        QVERIFY(m_peer->waitFor(u"connection"_s));
        QCOMPARE(m_urls, QStringList { m_server->origin() });
        QCOMPARE(m_options.first().auth, socketAuth("A1"));
        QVERIFY(m_options.first().reconnection);
        QVERIFY(waitUntil([&] { return subscriptions().size() == 1; }));
        QCOMPARE(subscriptions().first()["args"], subscribeArgs("order:o-1"));
        QCOMPARE(subscriptions().first()["acked"], false);
        // What changed while it was not connected.
        QVERIFY(waitUntil([&] { return reads(u"o-1"_s) == 2 && m_orders->listReads == 2; }));

        m_peer->emitToAll(u"order:updated"_s, Json::array({ Json { { "id", "o-1" } } }));
        QVERIFY(waitUntil([&] { return reads(u"o-1"_s) == 3 && m_orders->listReads == 3; }));
        // An update that doesn't say which order it concerns still causes a reload.
        m_peer->emitToAll(u"order:updated"_s);
        QVERIFY(waitUntil([&] { return reads(u"o-1"_s) == 4 && m_orders->listReads == 4; }));
        m_peer->emitToAll(u"notification"_s);

        // A lost network: the client comes back by itself, joins again and reloads.
        m_peer->closeTransports();
        QVERIFY(m_peer->waitFor(u"disconnect"_s));
        // The client has seen the loss and set its back-off.
        QVERIFY(waitUntil([&] {
            // The lock fails if the socket has been destroyed, and the wait then fails as well,
            // since a lost network must not cost the client its socket.
            const auto socket = m_sockets.back().lock();
            return socket && socket->state() == SocketIoClient::State::Reconnecting;
        }));
        m_clock->advance(1500ms); // the client's first back-off
        // The number is a total since the peer was made: the first connection and this one.
        QVERIFY(m_peer->waitFor(u"connection"_s, 2));
        QVERIFY(waitUntil([&] { return subscriptions().size() == 2; }));
        QCOMPARE(subscriptions().last()["args"], subscribeArgs("order:o-1"));
        QVERIFY(waitUntil([&] { return reads(u"o-1"_s) == 5 && m_orders->listReads == 5; }));

        settle();
        QCOMPARE(reads(u"o-1"_s), 5);
        QCOMPARE(reads(u"o-2"_s), 1); // another order is not this connection's business
        // The same token is offered both times and no renewal is asked for: losing the network
        // says nothing against the token.
        QCOMPARE(m_peer->handshakeAuths(), (QList<Json> { socketAuth("A1"), socketAuth("A1") }));
        QCOMPARE(refreshes(), 0);
        QCOMPARE(m_urls.size(), 1);
    }

    // Two watchers of one order make one socket and one handshake. Closing the first changes
    // nothing; closing the second disconnects, without touching the connection of o-2.
    void watchersOfOneOrderShareItsConnection()
    {
        start({ u"A1"_s });
        auto first = watchConnection(u"o-1"_s);
        auto second = watchConnection(u"o-1"_s);
        QVERIFY(m_peer->waitFor(u"connection"_s));
        settle();
        QCOMPARE(m_urls.size(), 1);
        QCOMPARE(m_peer->count(u"handshake"_s), 1);

        first.close();
        settle();
        QCOMPARE(m_peer->count(u"disconnect"_s), 0);

        // Another order has a connection of its own.
        auto other = watchConnection(u"o-2"_s);
        QVERIFY(m_peer->waitFor(u"connection"_s, 2));
        QVERIFY(waitUntil([&] { return subscriptions().size() == 2; }));
        QCOMPARE(subscriptions().last()["args"], subscribeArgs("order:o-2"));

        // The last watcher of o-1 goes: its connection closes, o-2's stays.
        second.close();
        QVERIFY(m_peer->waitFor(u"disconnect"_s));
        // This reason means the client left by itself, as opposed to a lost transport or a
        // disconnect by the server.
        QCOMPARE(m_peer->reports(u"disconnect"_s).first()["reason"], "client namespace disconnect");
        settle();
        QCOMPARE(m_peer->count(u"disconnect"_s), 1);
        QCOMPARE(m_urls.size(), 2);
    }

    void neverConnects_data()
    {
        QTest::addColumn<QString>("orderId");
        QTest::addColumn<bool>("tokenStored");
        QTest::addColumn<bool>("tenantChosen");
        QTest::newRow("empty order id") << QString() << true << true;
        QTest::newRow("no stored token") << u"o-1"_s << false << true;
        QTest::newRow("no organisation chosen") << u"o-1"_s << true << false;
    }

    // Each row takes away one thing a connection needs. The list is watched as well, to show that
    // the container works and that nothing makes it read a second time.
    void neverConnects()
    {
        QFETCH(QString, orderId);
        QFETCH(bool, tokenStored);
        QFETCH(bool, tenantChosen);
        // The store is replaced before start(), because the container takes whichever one is set
        // at that moment.
        if (!tokenStored)
            m_store = std::make_shared<FakeSecureStore>();
        AuthState session = signedInAs(u"MANAGER"_s);
        if (!tenantChosen)
            session.tenantId.reset();
        // The peer accepts no token here, but that isn't what is tested: not even a handshake may
        // reach it.
        start({}, session);
        watchList();
        const auto connection = watchConnection(orderId);
        QVERIFY(waitUntil([&] { return m_orders->listReads == 1; }));
        settle();
        QVERIFY(m_urls.isEmpty());
        QCOMPARE(m_peer->count(u"handshake"_s), 0);
        QCOMPARE(m_orders->listReads, 1);
        QCOMPARE(refreshes(), 0);
    }

    // Only an "unauthorized" refusal and a disconnect by the server lead to a renewal. Another
    // refusal or a lost transport leaves the token as it is.
    void renewsOnlyWhenTheServerRefusesOrDrops_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("renews");
        QTest::newRow("refused as unauthorized") << u"refuse unauthorized"_s << true;
        QTest::newRow("refused otherwise") << u"refuse forbidden"_s << false;
        QTest::newRow("disconnected by the server") << u"server disconnect"_s << true;
        QTest::newRow("transport lost") << u"transport close"_s << false;
    }

    void renewsOnlyWhenTheServerRefusesOrDrops()
    {
        QFETCH(QString, how);
        QFETCH(bool, renews);
        const bool refusal = how.startsWith(u"refuse"_s);
        // For a refusal the peer accepts only A2, so the stored A1 is turned away and the renewed
        // token gets in. In the other rows both are accepted, so A1 connects first and a renewed
        // token would also work afterwards.
        m_peer = std::make_unique<SocketIoPeer>(SocketIoPeerOptions {
            refusal ? QStringList { u"A2"_s } : QStringList { u"A1"_s, u"A2"_s } });
        if (how == u"refuse forbidden"_s) {
            m_peer->refuseWith(u"forbidden"_s);
            // Waits until the peer has confirmed the setting, so the client can't connect before
            // it takes effect.
            QVERIFY(m_peer->waitFor(u"refusal"_s));
        }
        // start() would replace the peer that was just prepared, so only the container is built
        // here.
        startContainer();
        const auto connection = watchConnection(u"o-1"_s);
        if (refusal) {
            QVERIFY(m_peer->waitFor(u"refused"_s));
        } else {
            QVERIFY(m_peer->waitFor(u"connection"_s));
            if (how == u"server disconnect"_s)
                m_peer->disconnectAll();
            else
                m_peer->closeTransports();
            QVERIFY(m_peer->waitFor(u"disconnect"_s));
        }
        if (renews) {
            QVERIFY(waitUntil([&] { return m_peer->handshakeAuths().contains(socketAuth("A2")); }));
            // A refused client never joined before, so it subscribes once, with A2. One dropped by
            // the server had joined with A1 and joins again, which makes two.
            QVERIFY(waitUntil([&] { return subscriptions().size() == (refusal ? 1 : 2); }));
            QCOMPARE(m_urls.size(), 1); // the same socket
        }
        settle();
        // Checked after settling, so a late or repeated renewal would show up in the count.
        QCOMPARE(refreshes(), renews ? 1 : 0);
        if (renews)
            QCOMPARE(m_server->requests(u"POST"_s, refreshPath).first().json(),
                Json({ { "refreshToken", "R1" } }));
        else
            QVERIFY(!m_peer->handshakeAuths().contains(socketAuth("A2")));
    }

    // A renewal is allowed again only after a successful connect. The tokens are numbered so that
    // the handshakes tell the story: A1 is refused, A2 connects, A3 connects after a drop, and A4
    // is refused with no further attempt.
    void oneRenewalPerConnectCycle()
    {
        m_server->onSequence(u"POST"_s, refreshPath,
            { FakeReply::json(tokenPair("A2", "R2")), FakeReply::json(tokenPair("A3", "R3")),
                FakeReply::json(tokenPair("A4", "R4")) });
        start({ u"A2"_s });
        const auto connection = watchConnection(u"o-1"_s);

        // Refused, renewed once, connected with the new token.
        QVERIFY(m_peer->waitFor(u"connection"_s));
        QCOMPARE(refreshes(), 1);
        QVERIFY(waitUntil([&] { return subscriptions().size() == 1; }));

        // A connect came between: the next drop by the server renews again.
        m_clock->advance(3s); // past the window in which the client reuses a renewal
        // The peer's new rule is set before the drop, so the returning client meets it whatever
        // the timing.
        m_peer->accept({ u"A3"_s });
        m_peer->disconnectAll();
        QVERIFY(m_peer->waitFor(u"connection"_s, 2));
        QCOMPARE(refreshes(), 2);
        QVERIFY(waitUntil([&] { return subscriptions().size() == 2; }));

        // Dropped and then refused with no connect between: one renewal only.
        m_clock->advance(3s);
        // No renewal yields Z, so from here every handshake is refused and a client that kept
        // renewing would be caught.
        m_peer->accept({ u"Z"_s });
        m_peer->disconnectAll();
        // The total counts the refusal of A1 at the start and the one of A4 now.
        QVERIFY(m_peer->waitFor(u"refused"_s, 2));
        // Renewed once more, and refused with the new token too.
        QVERIFY(waitUntil([&] { return m_peer->handshakeAuths().contains(socketAuth("A4")); }));
        settle();
        // Three renewals for three cycles: the refusal of A4 belongs to the cycle that the drop
        // began, so it doesn't earn a fourth.
        QCOMPARE(refreshes(), 3);
        QCOMPARE(m_peer->handshakeAuths(),
            (QList<Json> {
                socketAuth("A1"), socketAuth("A2"), socketAuth("A3"), socketAuth("A4") }));
        QCOMPARE(m_peer->count(u"connection"_s), 2);
        QCOMPARE(m_urls.size(), 1);
    }

    // When the renewal itself is answered with 401, the client neither asks again nor retries the
    // old token: one renewal and one handshake are all that happen.
    void failedRenewalLeavesTheConnectionClosed()
    {
        m_server->on(
            u"POST"_s, refreshPath, FakeReply::json(Json { { "message", "expired" } }, 401));
        start({ u"A2"_s });
        const auto connection = watchConnection(u"o-1"_s);
        QVERIFY(m_peer->waitFor(u"refused"_s));
        QVERIFY(waitUntil([&] { return refreshes() == 1; }));
        settle();
        QCOMPARE(refreshes(), 1);
        QCOMPARE(m_peer->handshakeAuths(), QList<Json> { socketAuth("A1") });
        QVERIFY(subscriptions().isEmpty());
    }

    // Signing out is the only change after which the connection must stay closed. The others leave
    // a session that can connect, so a new socket is expected.
    void sessionChangesCloseTheConnection_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("reopens");
        QTest::newRow("signed out") << u"sign out"_s << false;
        QTest::newRow("another organisation") << u"tenant"_s << true;
        QTest::newRow("another user") << u"user"_s << true;
        QTest::newRow("tenant-scoped reset") << u"reset"_s << true;
    }

    void sessionChangesCloseTheConnection()
    {
        QFETCH(QString, change);
        QFETCH(bool, reopens);
        start({ u"A1"_s });
        // This one subscription is held through the change, so any reopening comes from the
        // provider being built anew and not from a new watcher.
        const auto connection = watchConnection(u"o-1"_s);
        QVERIFY(m_peer->waitFor(u"connection"_s));

        AuthState session = signedInAs(u"MANAGER"_s);
        if (change == u"sign out"_s) {
            // As sign-out does: the session ends and the tenant-scoped providers reset.
            signInAs(AuthState::cleared());
            invalidateTenantScopedProviders(*m_container);
        } else if (change == u"tenant"_s) {
            // Everything but the organisation stays as it was, so this difference alone must be
            // enough to close the connection. The next branch does the same with the user's id.
            session.tenantId = u"t-2"_s;
            signInAs(session);
        } else if (change == u"user"_s) {
            session.user->id = u"u-2"_s;
            signInAs(session);
        } else {
            invalidateTenantScopedProviders(*m_container);
        }
        QVERIFY(m_peer->waitFor(u"disconnect"_s));
        QCOMPARE(m_peer->reports(u"disconnect"_s).first()["reason"], "client namespace disconnect");
        if (reopens) {
            QVERIFY(m_peer->waitFor(u"connection"_s, 2));
            // A second entry means a new socket was made; the old one isn't reused for a changed
            // session.
            QCOMPARE(m_urls.size(), 2);
        }
        settle();
        // With a reopening there are two connections but still a single disconnect, so the new
        // connection has stayed up.
        QCOMPARE(m_peer->count(u"connection"_s), reopens ? 2 : 1);
        QCOMPARE(m_peer->count(u"disconnect"_s), 1);
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestOrderRealtime)
} // namespace tst_order_realtime
#include "tst_order_realtime.moc"
