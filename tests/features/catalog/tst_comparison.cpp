/*
 * Checks the comparison list from marking an item to loading it: the limit of four, which errors
 * make an item leave the list, and when a change of session empties it. The repository, local
 * database and API client are real, while the backend, clock, token store and session are
 * replaced. Each test marks ids through the notifier, reads the items provider, and then lets
 * queued work run, because items gone for good are removed after the computation and not during
 * it. init() builds this stack anew for each row and cleanup() takes it down from the container
 * outwards.
 */
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_exception.h"
#include "core/network/network_exception.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/storage/secure_storage_keys.h"
#include "features/catalog/data/catalog_local_datasource.h"
#include "features/catalog/data/catalog_repository_impl.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "features/catalog/presentation/comparison_providers.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/queued_work.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_comparison {

namespace {

// Put into the token store and also demanded by the fake backend, so both must use the same value
// for requests to be accepted.
const QString token = u"access-1"_s;

// Serves as the server's answer and, through CatalogItem::fromJson, as the cached copy, so the two
// look alike.
Json itemJson(const QString &id)
{
    return Json { { "id", id }, { "code", u"PM-%1"_s.arg(id) }, { "group", "monuments-single" },
        { "name", id }, { "uom", "pcs" }, { "basePrice", 100.0 },
        { "createdAt", "2024-01-01T00:00:00.000Z" }, { "updatedAt", "2024-01-02T00:00:00.000Z" } };
}

// The organisation is set both on the user and on the state, so the two agree in every session
// made here.
AuthState signedIn(const QString &userId, const QString &tenantId)
{
    AuthState state;
    state.authenticated = true;
    state.isLoading = false;
    state.user = User { .id = userId,
        .email = userId + u"@example.test"_s,
        .role = u"MANAGER"_s,
        .tenantId = tenantId };
    state.tenantId = tenantId;
    return state;
}

// A session without the sign-in machinery; the test replaces its state.
class FixedAuth : public AuthNotifier
{
public:
    AuthState build(Ref &) override { return signedIn(u"u1"_s, u"t1"_s); }
};

QString joined(const QStringList &ids)
{
    // An empty list gives an empty string, which QCOMPARE treats as equal to QString().
    return ids.join(u',');
}

QString idsOf(const QList<CatalogItem> &items)
{
    QStringList ids;
    for (const CatalogItem &item : items)
        ids << item.id;
    return joined(ids);
}

using AuthChange = std::function<AuthState(AuthState)>;

// Counts the log lines about items gone for good, passing every message on.
std::atomic<int> goneLogCount { 0 };
// Filled in by initTestCase(). The new handler calls it so that messages still reach the handler
// installed before.
QtMessageHandler previousHandler = nullptr;
void countingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Recognised by its wording. supersededComputationRemovesNothing() waits for this line, so it
    // depends on the text in the log staying the same. The counter is atomic because Qt may call a
    // message handler from any thread.
    if (message.contains(u"недоступна навсегда"_s))
        ++goneLogCount;
    if (previousHandler)
        previousHandler(type, context, message);
}
int goneLogs()
{
    return goneLogCount.load();
}

} // namespace

} // namespace tst_comparison
// Has to stand outside the namespace, which is therefore closed above and opened again below.
Q_DECLARE_METATYPE(tst_comparison::AuthChange)
namespace tst_comparison {

class TestComparison : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<AppDatabase> m_database;
    std::shared_ptr<CatalogLocalDatasource> m_local;
    std::unique_ptr<ProviderContainer> m_container;

    // Asks the container on each call, so a test gets the notifier that is in place at that
    // moment.
    std::shared_ptr<ComparisonNotifier> comparison() const
    {
        return m_container->read(comparisonProvider.notifier());
    }
    QString marked() const { return joined(m_container->read(comparisonProvider)); }

    // Lets the deferred removals of the last computation run.
    static void settle()
    {
        // Call it before checking marked(): until the queued removals have run, the list can still
        // hold an id that the server has declared gone.
        runQueuedWork(nullptr, 3);
    }

private Q_SLOTS:
    // Installed once for all tests, so the count keeps growing and a test compares it with a value
    // taken beforehand.
    void initTestCase() { previousHandler = qInstallMessageHandler(countingHandler); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_backend = std::make_unique<FakeBackend>();
        m_backend->requireBearerToken(token);
        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, token);
        m_clock = std::make_shared<FakeClock>();
        auto client = std::make_shared<BackendApiClient>(m_backend->baseUrl(), store, m_clock);
        m_database = std::make_shared<AppDatabase>(
            createDatabaseConnection(m_dir->filePath(u"lapidor.db"_s)), m_clock);
        // Shared by the repository and the tests, which use it to put a copy into the cache and to
        // see whether it is still there.
        m_local = std::make_shared<CatalogLocalDatasource>(m_database);
        auto repository = std::make_shared<CatalogRepositoryImpl>(
            std::make_shared<CatalogBackendDatasource>(client, m_clock), m_local, true, m_clock);
        m_container = std::make_unique<ProviderContainer>(
            std::vector<Override> {
                clockProvider.overrideWithValue(m_clock),
                authProvider.overrideWith([] { return std::make_shared<FixedAuth>(); }),
                catalogRepositoryProvider.overrideWithValue(repository),
            },
            [](int, const std::exception_ptr &) -> std::optional<std::chrono::milliseconds> {
                // No delay is given for another attempt, so an error such as a 500 reaches the
                // test as the final result.
                return std::nullopt;
            });
    }

    void cleanup()
    {
        // Runs what is still queued while the container and database exist. The container is
        // dropped next, as it holds the repository, and the directory last, since the database
        // file lies in it.
        settle();
        m_container.reset();
        m_local.reset();
        m_database.reset();
        // Fails the test if the backend got a request that no test had prepared a reply for.
        QCOMPARE(m_backend->unexpectedRequests(), QStringList());
        m_backend.reset();
        m_dir.reset();
    }

    void marksAtMostFour()
    {
        auto list = comparison();
        for (const QString &id : { u"a"_s, u"b"_s, u"c"_s, u"d"_s })
            QVERIFY(list->toggleItem(id));
        // On a full list marking returns false and changes nothing.
        QVERIFY(!list->toggleItem(u"e"_s));
        QCOMPARE(marked(), u"a,b,c,d"_s);
        QVERIFY(list->toggleItem(u"b"_s)); // unmarking works on a full list
        QCOMPARE(marked(), u"a,c,d"_s);
        // Unmarking b freed a place. New marks go to the end, so the order becomes a, c, d, e.
        QVERIFY(list->toggleItem(u"e"_s));
        QCOMPARE(marked(), u"a,c,d,e"_s);
        // An id that is not on the list is ignored.
        list->removeItem(u"zz"_s);
        list->removeItem(u"c"_s);
        QCOMPARE(marked(), u"a,d,e"_s);
        list->clear();
        QCOMPARE(marked(), QString());
        QCOMPARE(runTask(m_container->read(comparisonItemsProvider.future())).size(), 0);
        QCOMPARE(m_backend->requestCount(), 0); // an empty list asks nothing
    }

    void permanentlyMissing_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<bool>("permanent");
        // Takes the exception by its own type, so the pointer keeps that type and the check can
        // tell the classes apart.
        const auto e = [](auto exception) { return std::make_exception_ptr(exception); };
        QTest::newRow("404") << e(BackendApiException(404, {})) << true;
        QTest::newRow("403") << e(BackendApiException(403, {})) << true;
        // Speaks about the session, not about the item, so the item must stay.
        QTest::newRow("401") << e(BackendApiException(401, {})) << false;
        // For a backend error the status decides, even when the text says the item was not found.
        QTest::newRow("500 whatever it says")
            << e(BackendApiException(500, u"Catalog item not found"_s)) << false;
        // Without a status the text decides. The row below also says "not found", but about the
        // cache, and such an item may well exist on the server.
        QTest::newRow("other error saying so")
            << e(std::runtime_error("StateError: Catalog item not found: b")) << true;
        QTest::newRow("missing from the offline cache")
            << e(std::runtime_error("Item b not found in cache")) << false;
        QTest::newRow("no connection")
            << e(NetworkException(NetworkException::Kind::Socket, u"refused"_s)) << false;
    }

    void permanentlyMissing()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(bool, permanent);
        QCOMPARE(isPermanentlyMissingComparisonItem(error), permanent);
    }

    void loadsMarkedItems_data()
    {
        QTest::addColumn<int>("statusB"); // the server's answer for b (200: the item)
        QTest::addColumn<bool>("cachedB");
        QTest::addColumn<int>("statusC"); // 0: c is not marked
        QTest::addColumn<QString>("result"); // ids, or "error <status>"
        QTest::addColumn<QString>("markedAfter");
        QTest::addColumn<bool>("cachedBAfter");

        // The last column shows that an item fetched this way is not written to the cache.
        QTest::newRow("all there") << 200 << false << 200 << u"a,b,c"_s << u"a,b,c"_s << false;
        QTest::newRow("404: b leaves") << 404 << false << 0 << u"a"_s << u"a"_s << false;
        QTest::newRow("404 for a cached b: copy dropped, b leaves")
            << 404 << true << 0 << u"a"_s << u"a"_s << false;
        QTest::newRow("403: b leaves") << 403 << false << 0 << u"a"_s << u"a"_s << false;
        // One failing item fails the whole computation; a is not returned alone, and no mark is
        // lost.
        QTest::newRow("500: fails, both stay")
            << 500 << false << 0 << u"error 500"_s << u"a,b"_s << false;
        QTest::newRow("500 for a cached b: the cached copy answers")
            << 500 << true << 0 << u"a,b"_s << u"a,b"_s << true;
        // The outcome is the error for c, yet the 404 for b still counts, so b leaves and a and c
        // stay marked.
        QTest::newRow("404 and 500 in one round: fails, the gone one still leaves")
            << 404 << false << 500 << u"error 500"_s << u"a,c"_s << false;
    }

    void loadsMarkedItems()
    {
        QFETCH(int, statusB);
        QFETCH(bool, cachedB);
        QFETCH(int, statusC);
        QFETCH(QString, result);
        QFETCH(QString, markedAfter);
        QFETCH(bool, cachedBAfter);

        // Stored before anything is marked, so the copy is already there when the repository gets
        // its answer for b.
        if (cachedB)
            runTask(m_local->bulkCacheItems(
                m_local->wipeGuard(), { CatalogItem::fromJson(itemJson(u"b"_s)) }));
        const auto answer = [](const QString &id, int status) {
            return status == 200 ? FakeReply::json(itemJson(id))
                                 : FakeReply::json(Json { { "message", "no" } }, status);
        };
        m_backend->on(u"GET"_s, u"/api/catalog/items/a"_s, answer(u"a"_s, 200));
        m_backend->on(u"GET"_s, u"/api/catalog/items/b"_s, answer(u"b"_s, statusB));
        // With status 0 this reply is never asked for, because c is not marked below.
        m_backend->on(u"GET"_s, u"/api/catalog/items/c"_s, answer(u"c"_s, statusC));

        comparison()->toggleItem(u"a"_s);
        comparison()->toggleItem(u"b"_s);
        if (statusC != 0)
            comparison()->toggleItem(u"c"_s);
        QString outcome;
        // The error thrown inside the task comes out of runTask(). Errors of other types are not
        // caught and fail the test.
        try {
            outcome = idsOf(runTask(m_container->read(comparisonItemsProvider.future())));
        } catch (const BackendApiException &error) {
            outcome = u"error %1"_s.arg(error.statusCode());
        }
        QCOMPARE(outcome, result);
        // The result was compared before this; the marks are compared after it, since the removals
        // run here.
        settle();
        QCOMPARE(marked(), markedAfter);
        QCOMPARE(runTask(m_local->getCachedItem(u"b"_s)).has_value(), cachedBAfter);

        // Computed anew without the items that left.
        if (markedAfter == u"a"_s)
            QCOMPARE(idsOf(runTask(m_container->read(comparisonItemsProvider.future()))), u"a"_s);
    }

    void supersededComputationRemovesNothing()
    {
        // b is gone for the first computation only; the second one, started by marking c
        // while the first still waits, finds it.
        auto gate = std::make_shared<FakeGate>();
        m_backend->on(u"GET"_s, u"/api/catalog/items/a"_s, FakeReply::json(itemJson(u"a"_s)));
        m_backend->on(u"GET"_s, u"/api/catalog/items/c"_s, FakeReply::json(itemJson(u"c"_s)));
        // The first request for b gets a 404 that is held back until the gate opens, and the
        // second gets the item.
        m_backend->onSequence(u"GET"_s, u"/api/catalog/items/b"_s,
            { FakeReply::json(Json { { "message", "no" } }, 404).heldBy(gate),
                FakeReply::json(itemJson(u"b"_s)) });
        comparison()->toggleItem(u"a"_s);
        comparison()->toggleItem(u"b"_s);
        auto first = m_container->read(comparisonItemsProvider.future());
        // Both requests of the first computation must have arrived before c is marked. Otherwise
        // the second computation could be the one to take the held 404.
        QVERIFY(m_backend->waitForRequests(2));

        comparison()->toggleItem(u"c"_s);
        QCOMPARE(idsOf(runTask(m_container->read(comparisonItemsProvider.future()))), u"a,b,c"_s);
        // The future taken before c was marked also ends with the newer result, not with that of
        // the replaced computation.
        QCOMPARE(idsOf(runTask(std::move(first))), u"a,b,c"_s); // the current result

        const int before = goneLogs();
        gate->open();
        // The log line proves that the late 404 has been handled. Without this wait the check
        // below could pass just because the answer had not arrived yet.
        QVERIFY(waitUntil([&] { return goneLogs() > before; }));
        settle();
        QCOMPARE(marked(), u"a,b,c"_s);
    }

    void emptiedForAnotherUserOrOrganisation_data()
    {
        QTest::addColumn<AuthChange>("change");
        QTest::addColumn<bool>("emptied");
        QTest::newRow("another user")
            << AuthChange([](AuthState) { return signedIn(u"u2"_s, u"t1"_s); }) << true;
        QTest::newRow("another organisation")
            << AuthChange([](AuthState) { return signedIn(u"u1"_s, u"t2"_s); }) << true;
        QTest::newRow("signed out")
            << AuthChange([](AuthState) { return AuthState::cleared(); }) << true;
        // The state changes but the user and organisation do not, so the marks must survive.
        QTest::newRow("same user and organisation") << AuthChange([](AuthState state) {
            state.error = u"temporary"_s;
            return state;
        }) << false;
    }

    void emptiedForAnotherUserOrOrganisation()
    {
        QFETCH(AuthChange, change);
        QFETCH(bool, emptied);
        QStringList heard;
        // Kept until the end of the test, so the list has a listener when the session changes.
        auto watching = m_container->listen(
            comparisonProvider, [&heard](const QStringList &ids) { heard << joined(ids); });
        comparison()->toggleItem(u"a"_s);
        comparison()->toggleItem(u"b"_s);

        auto auth = m_container->read(authProvider.notifier());
        auth->setState(change(auth->state()));
        // Read straight after setState() with no queued work run, so the list has to be empty at
        // once.
        QCOMPARE(marked(), emptied ? QString() : u"a,b"_s);
        comparison()->toggleItem(u"c"_s);
        // The list goes on working after the change: c is alone on an emptied list and comes third
        // on one that was kept.
        QCOMPARE(marked(), emptied ? u"c"_s : u"a,b,c"_s);
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestComparison)
} // namespace tst_comparison
#include "tst_comparison.moc"
