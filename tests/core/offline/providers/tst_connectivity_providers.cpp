/*
 * Tests the providers that tell whether the application is online, the stream counting pending
 * changes, and the widget that starts synchronisations, all within a real provider container. A
 * fake backend, secure store, clock and connectivity source enter through overrides, while the
 * database is a real file in a temporary directory. Each test starts from the container that
 * init() builds, moves the clock or the links, then looks at provider values or counts the
 * requests the backend recorded. Timers follow the fake clock but requests and database work take
 * real time, so a step of the clock is often followed by waitUntil before the next one.
 */
#include "core/config/backend_config_provider.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/offline/widgets/sync_on_start_widget.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;

namespace tst_connectivity_providers {

using Links = QList<LinkKind>;

// QtTest calls init() and cleanup() around every test function and around every row of its data
// table, so no row sees the links, clock or requests of another.
class TestConnectivityProviders : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<FakeBackend> backend;
    std::shared_ptr<FakeSecureStore> store;
    // The same object goes into the container's overrides, so advancing it here moves the timers
    // of the providers and the widget.
    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<FakeConnectivity> connectivity;
    // Providers are evaluated when first read, so a test can still change the fakes after init()
    // and before its first read.
    std::unique_ptr<ProviderContainer> container;
    // The session's organisation: "t-1" unless a test signs out.
    std::shared_ptr<std::optional<QString>> tenant;

    // Needs every fake and the temporary directory to exist, since the overrides take them here
    // and the factories below keep copies.
    void makeContainer()
    {
        const QString path = dir->filePath(QStringLiteral("lapidor.db"));
        // Plain captures cannot name data members, so the factories capture local copies. The copy
        // of the session is one of the pointer, not of the value: a later write through tenant is
        // seen when the factory runs again.
        auto fakeClock = clock;
        auto session = tenant;
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(backend->baseUrl()),
            secureStorageProvider.overrideWithValue(store),
            clockProvider.overrideWithValue(clock),
            connectivityServiceProvider.overrideWithValue(connectivity),
            appDatabaseProvider.overrideWith([path, fakeClock](Ref &) {
                // Every evaluation makes a new database object over the same file, so invalidating
                // the provider gives a fresh object but keeps the stored rows.
                return std::make_shared<AppDatabase>(createDatabaseConnection(path), fakeClock);
            }),
            currentTenantIdProvider.overrideWith([session](Ref &) { return *session; }),
        });
    }

    // Signs in to t-1 or, with none, out: the session provider follows as after a sign-in.
    void setSession(std::optional<QString> tenantId)
    {
        *tenant = std::move(tenantId);
        // The value has to be written before this call, because the next evaluation reads it.
        // Without the invalidation the container would go on returning the value it computed
        // earlier.
        container->invalidate(currentTenantIdProvider);
    }

    // A request of the REST client that cannot reach the stopped backend.
    void failARequest()
    {
        // Callers stop the backend first. The request must go through the container's own client,
        // since its failure is what turns backendReachabilityProvider to unreachable.
        auto api = container->read(backendApiClientProvider);
        QVERIFY_THROWS_EXCEPTION(NetworkException, runTask(api->getJson(QStringLiteral("/x"))));
        QVERIFY(!container->read(backendReachabilityProvider)->isReachable());
    }

    // The catalogue's change feed answers only when the returned gate opens.
    std::shared_ptr<FakeGate> holdCatalogFeed()
    {
        auto gate = std::make_shared<FakeGate>();
        // Registered after the general pattern of init(), this exact route takes precedence over
        // it.
        backend->on("GET", "/api/catalog/sync/items",
            FakeReply::json(Json { { "items", Json::array() }, { "hasMore", false } })
                .heldBy(gate));
        return gate;
    }

    // Waits until the full synchronisation started so far has ended.
    bool syncSettled()
    {
        // Gives false when the wait times out, so callers wrap it in QVERIFY. The service is read
        // anew at each poll, which follows a replaced one.
        return waitUntil([&] { return !container->read(syncServiceProvider)->isRunning(); });
    }

    // The value once the evaluation ended (the fake answers without waiting).
    bool online()
    {
        // The read itself starts the evaluation. Meant for evaluations that end in a value; the
        // case of a failed query looks at the provider directly.
        if (!waitUntil([&] { return !container->read(isOnlineProvider).isLoading(); }))
            QTest::qFail("isOnlineProvider stayed loading", __FILE__, __LINE__);
        return *container->read(isOnlineProvider).valueOrNull();
    }

    // Equals the number of full synchronisations in these tests: the feed's page says there is no
    // more, so a run asks for it once.
    int feedRequests() const { return backend->requests("GET", "/api/catalog/sync/items").size(); }

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        backend = std::make_unique<FakeBackend>();
        backend->on("GET", QRegularExpression("/api/.*/sync.*"),
            FakeReply::json(Json { { "items", Json::array() }, { "hasMore", false } }));
        // Paths such as /api/catalog/sync/items/ids match both patterns. This one must be added
        // second so that id lists get a page with ids, not one with items.
        backend->on("GET", QRegularExpression("/api/.*/ids"),
            FakeReply::json(Json { { "ids", Json::array() }, { "hasMore", false } }));
        store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, QStringLiteral("token-1"));
        clock = std::make_shared<FakeClock>();
        connectivity = std::make_shared<FakeConnectivity>();
        tenant = std::make_shared<std::optional<QString>>(QStringLiteral("t-1"));
        makeContainer();
    }

    void cleanup()
    {
        // The container goes first, so nothing it built is left working against a backend that no
        // longer exists.
        container.reset();
        backend.reset();
    }

    void linksDecideOnline_data()
    {
        QTest::addColumn<Links>("links");
        QTest::addColumn<bool>("expected");
        QTest::newRow("wifi") << Links { LinkKind::Wifi } << true;
        QTest::newRow("ethernet") << Links { LinkKind::Ethernet } << true;
        QTest::newRow("vpn only") << Links { LinkKind::Vpn } << true;
        QTest::newRow("other") << Links { LinkKind::Other } << true;
        QTest::newRow("wifi and vpn") << Links { LinkKind::Wifi, LinkKind::Vpn } << true;
        // Both None and a report without any link mean offline; a VPN or an unknown kind of link
        // on its own is enough to be online.
        QTest::newRow("none") << Links { LinkKind::None } << false;
        QTest::newRow("empty report") << Links {} << false;
    }

    void linksDecideOnline()
    {
        QFETCH(Links, links);
        QFETCH(bool, expected);
        // The plain function and the provider are held to the same table, so the rule cannot
        // change in one of them alone.
        QCOMPARE(linksCountAsOnline(links), expected);
        connectivity->setLinks(links);
        QCOMPARE(online(), expected);
    }

    void hangingQueryCountsAsOfflineAfterFiveSeconds()
    {
        connectivity->setCheckMode(FakeConnectivity::CheckMode::Hang);
        // This read starts the query and its time limit. At 4999 ms the provider still loads, and
        // the last millisecond completes the five seconds.
        container->read(isOnlineProvider);
        clock->advance(4999ms);
        QVERIFY(container->read(isOnlineProvider).isLoading());
        clock->advance(1ms);
        QCOMPARE(online(), false);
    }

    void failedQueryFailsTheProvider()
    {
        // A query that fails surfaces as an error, unlike one that hangs, which turns into a plain
        // offline.
        connectivity->setCheckMode(FakeConnectivity::CheckMode::Fail);
        QVERIFY_THROWS_EXCEPTION(
            ConnectivityError, runTask(container->read(isOnlineProvider.future())));
        QVERIFY(container->read(isOnlineProvider).hasError());
    }

    void linkChangeReevaluates()
    {
        connectivity->setLinks({ LinkKind::None });
        QCOMPARE(online(), false);
        // Within the memo's second: the change must still be seen.
        connectivity->changeLinks({ LinkKind::Ethernet });
        QCOMPARE(online(), true);
        // One query for the first read and one for the change, though the clock never moved: a
        // link change bypasses the memo.
        QCOMPARE(connectivity->checkCount(), 2);
        connectivity->changeLinks({});
        QCOMPARE(online(), false);
    }

    void memoSparesQueriesWithinASecond()
    {
        QCOMPARE(online(), true);
        // Invalidating makes the provider evaluate again, but the memo of the same second answers,
        // so the count stays at 1. At exactly 1000 ms the memo no longer holds and a second query
        // goes out.
        container->invalidate(isOnlineProvider);
        QCOMPARE(online(), true);
        QCOMPARE(connectivity->checkCount(), 1);

        clock->advance(1000ms);
        container->invalidate(isOnlineProvider);
        QCOMPARE(online(), true);
        QCOMPARE(connectivity->checkCount(), 2);

        container->read(onlineMemoProvider)->clear(); // as sign-out does
        container->invalidate(isOnlineProvider);
        QCOMPARE(online(), true);
        QCOMPARE(connectivity->checkCount(), 3);
    }

    void statusStreamLeavesOutRepeats()
    {
        QList<Links> seen;
        // The handle has to stay in scope, as it holds the subscription. States without a value,
        // such as loading, are left out of the list.
        auto sub
            = container->listen(connectivityStatusProvider, [&](const AsyncValue<Links> &value) {
                  if (const Links *links = value.valueOrNull())
                      seen << *links;
              });
        connectivity->changeLinks({ LinkKind::Wifi });
        connectivity->changeLinks({ LinkKind::Wifi });
        connectivity->changeLinks({ LinkKind::None });
        // Only the directly preceding report counts as a repeat: the second Wifi is dropped, while
        // this one after None is passed on.
        connectivity->changeLinks({ LinkKind::Wifi });
        QCOMPARE(
            seen, (QList<Links> { { LinkKind::Wifi }, { LinkKind::None }, { LinkKind::Wifi } }));
    }

    void pendingCountFollowsTheQueueAndANewDatabase()
    {
        QList<int> counts;
        auto sub = container->listen(pendingSyncCountProvider, [&](const AsyncValue<int> &value) {
            if (const int *count = value.valueOrNull())
                counts << *count;
        });
        QVERIFY(waitUntil([&] { return counts == QList<int> { 0 }; }));
        auto database = container->read(appDatabaseProvider);
        runTask(database->enqueueOperation(
            QStringLiteral("x"), QStringLiteral("catalog_item"), QStringLiteral("DELETE")));
        QVERIFY(waitUntil([&] { return counts.size() == 2; }));
        QCOMPARE(counts.last(), 1);

        // A sign-out wipes and resets the database: the new stream starts at 0.
        runTask(database->clearAll());
        container->invalidate(appDatabaseProvider);
        // Drops the earlier 0 and 1, so the wait below can only be met by a report that comes
        // after this point.
        counts.clear();
        QVERIFY(waitUntil([&] { return !counts.isEmpty() && counts.last() == 0; }));
    }

    void replacedSyncServiceIsCancelled()
    {
        // Holding the old service keeps it usable after the container let go of it; its
        // synchronisation must then end without a single request.
        auto first = container->read(syncServiceProvider);
        container->invalidate(syncServiceProvider);
        QVERIFY(container->read(syncServiceProvider) != first);
        runTask(first->syncCache());
        QCOMPARE(backend->requestCount(), 0);
    }

    // ---- SyncOnStartWidget ----

    void startRunsAfterHalfASecond_data()
    {
        QTest::addColumn<Links>("links");
        QTest::addColumn<bool>("synced");
        QTest::newRow("wifi") << Links { LinkKind::Wifi } << true;
        QTest::newRow("ethernet only") << Links { LinkKind::Ethernet } << true;
        QTest::newRow("no link") << Links { LinkKind::None } << false;
        QTest::newRow("empty report") << Links {} << false;
    }

    void startRunsAfterHalfASecond()
    {
        QFETCH(Links, links);
        QFETCH(bool, synced);
        connectivity->setLinks(links);
        auto *child = new QLabel(QStringLiteral("root"));
        SyncOnStartWidget widget(*container, child);
        QCOMPARE(widget.child(), child);
        // The widget becomes the child's Qt parent and so deletes it, which is why the other tests
        // pass a new QLabel without keeping it.
        QCOMPARE(child->parentWidget(), &widget);

        clock->advance(499ms);
        QCOMPARE(connectivity->checkCount(), 0);
        // The platform's connectivity is not even set up before then (it slows the start).
        QVERIFY(!container->exists(connectivityServiceProvider));
        clock->advance(1ms);
        QCOMPARE(connectivity->checkCount(), 1);
        // A request can be waited for, but its absence only shows by giving the event loop some
        // real time, here 50 ms.
        if (synced)
            QVERIFY(waitUntil([&] { return feedRequests() == 1; }));
        else
            QTest::qWait(50);
        QCOMPARE(feedRequests(), synced ? 1 : 0);
    }

    void leavingBeforeHalfASecondStartsNothing()
    {
        auto widget = std::make_unique<SyncOnStartWidget>(*container, new QLabel);
        clock->advance(300ms);
        widget.reset();
        // Takes the clock to 1300 ms, well past the half second, and then a link comes up: neither
        // may reach the destroyed widget.
        clock->advance(1000ms);
        connectivity->changeLinks({ LinkKind::Wifi });
        QCOMPARE(connectivity->checkCount(), 0);
        QTest::qWait(50);
        QCOMPARE(backend->requestCount(), 0);
    }

    void linkChangeStartsACheck()
    {
        connectivity->setLinks({ LinkKind::None });
        SyncOnStartWidget widget(*container, new QLabel);
        clock->advance(500ms);
        QCOMPARE(feedRequests(), 0);
        // The check at 500 ms found no link and started nothing; the change alone has to start the
        // run.
        connectivity->changeLinks({ LinkKind::Mobile });
        QVERIFY(waitUntil([&] { return feedRequests() == 1; }));
    }

    void slowSyncIsLoggedAndCompletes()
    {
        const auto gate = holdCatalogFeed();
        SyncOnStartWidget widget(*container, new QLabel);
        clock->advance(500ms);
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));

        // QtTest fails a test whose announced message never comes, so this line also proves that
        // the message is written.
        QTest::ignoreMessage(QtCriticalMsg, "Synchronisation did not finish within 15 seconds");
        clock->advance(15000ms);
        gate->open();
        // The run goes on past the limit: the next feed is still pulled.
        QVERIFY(waitUntil(
            [&] { return backend->requests("GET", "/api/catalog/sync/groups").size() == 1; }));
        // Let the run end before the test does: its last write is the groups' reconcile mark.
        const auto database = container->read(appDatabaseProvider);
        QVERIFY(waitUntil([&] {
            return runTask(database->getLastSynced(QStringLiteral("reconcile:catalog_group")))
                .has_value();
        }));
    }

    void failingConnectivityQueryIsOnlyLogged()
    {
        connectivity->setCheckMode(FakeConnectivity::CheckMode::Fail);
        SyncOnStartWidget widget(*container, new QLabel);
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("Connectivity query failed; no synchronisation"));
        clock->advance(500ms);
        QCOMPARE(connectivity->checkCount(), 1);
        QTest::qWait(50);
        QCOMPARE(backend->requestCount(), 0);
    }

    // A request that cannot reach the backend makes the application offline, whatever the
    // links say; the probe's first answer makes it online again.
    void unreachableBackendIsOfflineUntilAProbeAnswers()
    {
        QCOMPARE(online(), true);
        backend->stopListening();
        failARequest();
        QCOMPARE(online(), false);
        clock->advance(5s); // the probe finds nothing either
        // The 10 s timer appears only once the failed probe has ended. Advancing before that would
        // move the clock past a timer not yet set, and no probe would find the restarted backend.
        QVERIFY(waitUntil([&] { return clock->pendingTimers(10s) == 1; }));
        QCOMPARE(online(), false);

        backend->startListening();
        clock->advance(10s);
        QVERIFY(
            waitUntil([&] { return container->read(backendReachabilityProvider)->isReachable(); }));
        QCOMPARE(online(), true);
    }

    // The backend coming back, found by the probe on its timer or at once when a link comes
    // up, starts a full synchronisation by itself.
    void backendBackStartsASync_data()
    {
        QTest::addColumn<bool>("byLink");
        QTest::newRow("probe after 5 s") << false;
        QTest::newRow("link comes up") << true;
    }

    void backendBackStartsASync()
    {
        QFETCH(bool, byLink);
        SyncOnStartWidget widget(*container, new QLabel);
        clock->advance(500ms);
        QVERIFY(waitUntil([&] { return feedRequests() == 1; }));
        QVERIFY(syncSettled());

        backend->stopListening();
        failARequest();
        // The backend listens again before any probe runs, yet the application still counts it as
        // unreachable: only a probe can find out.
        backend->startListening();
        if (byLink) {
            connectivity->changeLinks({ LinkKind::Ethernet });
            QCOMPARE(clock->pendingTimers(5s), 0); // probing already
        } else {
            clock->advance(5s);
        }
        QVERIFY(waitUntil([&] { return feedRequests() == 2; }));
        QCOMPARE(online(), true);
        QVERIFY(syncSettled());
    }

    // No run before a session exists; at sign-in one, then one every 5 minutes until
    // sign-out.
    void syncRunsOnlyWhileSignedIn()
    {
        setSession(std::nullopt);
        SyncOnStartWidget widget(*container, new QLabel);
        clock->advance(500ms);
        // The timer's whole period passes as well, to show that without a session neither the
        // start nor the period leads to a check.
        clock->advance(SyncOnStartWidget::syncPeriod);
        QTest::qWait(50);
        QCOMPARE(connectivity->checkCount(), 0);
        QCOMPARE(backend->requestCount(), 0);

        setSession(QStringLiteral("t-1"));
        QVERIFY(waitUntil([&] { return feedRequests() == 1; }));
        // The run must have ended before the clock moves on, because a trigger during a run joins
        // it and would not add a request.
        QVERIFY(syncSettled());
        clock->advance(SyncOnStartWidget::syncPeriod - 1ms);
        QTest::qWait(50);
        QCOMPARE(feedRequests(), 1);
        clock->advance(1ms);
        QVERIFY(waitUntil([&] { return feedRequests() == 2; }));
        QVERIFY(syncSettled());
        clock->advance(SyncOnStartWidget::syncPeriod);
        QVERIFY(waitUntil([&] { return feedRequests() == 3; }));
        QVERIFY(syncSettled());

        setSession(std::nullopt);
        // Three periods and a link change after sign-out leave the count at the 3 runs made
        // before: sign-in and two periods.
        clock->advance(SyncOnStartWidget::syncPeriod * 3);
        connectivity->changeLinks({ LinkKind::Wifi });
        QTest::qWait(50);
        QCOMPARE(feedRequests(), 3);
    }

    // Triggers that come while a run goes on join it.
    void triggersDuringARunJoinIt()
    {
        const auto gate = holdCatalogFeed();
        SyncOnStartWidget widget(*container, new QLabel);
        clock->advance(500ms);
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        connectivity->changeLinks({ LinkKind::Ethernet });
        connectivity->changeLinks({ LinkKind::Wifi });
        QTest::qWait(50);
        gate->open();
        QVERIFY(syncSettled());
        // Leaves time for a second run that might have been queued behind the first, so the count
        // below would show it.
        QTest::qWait(50);
        QVERIFY(syncSettled());
        QCOMPARE(feedRequests(), 1);
    }
};

LAPIDOR_TEST_MAIN(TestConnectivityProviders)
} // namespace tst_connectivity_providers
#include "tst_connectivity_providers.moc"
