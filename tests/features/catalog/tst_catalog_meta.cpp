/*
 * Checks the catalogue summary from three sides: its JSON form, its computation from server
 * replies, and the choice between a fresh and a cached copy. A fake backend, a client holding the
 * token that backend expects, and a database in a temporary directory are built before each test.
 * The computation tests register replies first, then inspect both the summary and the recorded
 * requests. The provider tests put the same client, clock and database into a ProviderContainer,
 * so what a provider caches can be read back from the test's own database.
 */
#include "core/async/shared_future.h"
#include "core/network/backend_api_client.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/storage/secure_storage_keys.h"
#include "features/catalog/data/catalog_meta_computation.h"
#include "features/catalog/data/catalog_meta_providers.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

// Stays outside the namespaces below, because the macro specialises a Qt template that lives in
// the global namespace.
Q_DECLARE_METATYPE(lapidor::CatalogMeta)

namespace tst_catalog_meta {

namespace {

// init gives this one value to both the backend and the secure store; if the two differed, the
// client's requests would not carry the required bearer token.
const QString token = u"access-1"_s;

// Builds an item as the server would send it, with the id doubling as code and name. Keys in extra
// are written last, so they add a field or replace a default one: { "material", "Мрамор" } adds, {
// "name", "x" } would overwrite.
Json itemJson(const QString &id, double price, const Json &extra = Json::object())
{
    Json item { { "id", id }, { "code", id }, { "group", "monuments" }, { "name", id },
        { "uom", "pcs" }, { "basePrice", price }, { "createdAt", "2024-01-01T00:00:00Z" },
        { "updatedAt", "2024-01-01T00:00:00Z" } };
    for (auto it = extra.begin(); it != extra.end(); ++it)
        item[it.key()] = it.value();
    return item;
}

// pages is only the page count the server claims. It is not derived from items, which lets a test
// claim 12 pages while serving a single item.
Json itemsPage(const Json &items, int pages)
{
    return Json { { "items", items }, { "pages", pages } };
}

// Sets neither stoneNames nor tags; a test that needs them fills them in afterwards.
CatalogMeta meta(QStringList materials, double maxPrice, QMap<QString, qint64> counts = {},
    DateTime updatedAt = DateTime::local(2025, 6, 1, 12))
{
    CatalogMeta meta;
    meta.materials = std::move(materials);
    meta.maxPrice = maxPrice;
    meta.groupCounts = std::move(counts);
    meta.updatedAt = updatedAt;
    return meta;
}

} // namespace

// Qt Test runs the private slots and feeds each X_data table to the slot X. init and cleanup run
// around every data row, so no row sees the requests or cached summaries of another.
class TestCatalogMeta : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void readsJson_data();
    void readsJson();
    void writesJsonThatReadsBack();
    void computesFromServer();
    void computationBounds_data();
    void computationBounds();
    void providerSources_data();
    void providerSources();
    void maxPriceFallsBackToDefaults();
    void summaryOfAWipedSessionIsNotCached();

private:
    // Holds the database file, so it has to outlive m_database.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<FakeSecureStore> m_store;
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<BackendApiClient> m_client;
    std::shared_ptr<AppDatabase> m_database;
};

void TestCatalogMeta::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_backend = std::make_unique<FakeBackend>();
    // Set before any request is made, so each test also covers that the client sends its token.
    m_backend->requireBearerToken(token);
    m_store = std::make_shared<FakeSecureStore>();
    m_store->set(storagekeys::backendAccessToken, token);
    m_clock = std::make_shared<FakeClock>();
    // Needs the backend to exist already, since the client takes its base URL from it.
    m_client = std::make_shared<BackendApiClient>(m_backend->baseUrl(), m_store, m_clock);
    m_database = std::make_shared<AppDatabase>(
        createDatabaseConnection(m_dir->filePath(u"lapidor.db"_s)), m_clock);
}

void TestCatalogMeta::cleanup()
{
    // Runs after every row, so a request to a path the test did not plan for fails that row even
    // when its own checks passed.
    if (m_backend)
        QCOMPARE(m_backend->unexpectedRequests(), QStringList());
    // Users go before what they use: the database before the directory with its file, the client
    // before the backend it talks to.
    m_database.reset();
    m_client.reset();
    m_backend.reset();
    m_dir.reset();
}

void TestCatalogMeta::readsJson_data()
{
    // The expected value is JSON text rather than a summary, so key order and number format are
    // checked too: 5000 goes in as an integer and comes out as 5000.0.
    QTest::addColumn<Json>("json");
    QTest::addColumn<QString>("expected"); // the summary as JSON text, or "TypeError"

    QTest::newRow("all keys")
        << Json { { "materials", { "Гранит" } }, { "stoneNames", { "Габбро" } },
               { "tags", { "" } }, { "maxPrice", 5000 }, { "groupCounts", { { "g", 3 } } },
               { "updatedAt", "2025-06-01T12:00:00.000Z" } }
        << u"{\"materials\":[\"Гранит\"],\"stoneNames\":[\"Габбро\"],\"tags\":[\"\"],"
           "\"maxPrice\":5000.0,\"groupCounts\":{\"g\":3},"
           "\"updatedAt\":\"2025-06-01T12:00:00.000Z\"}"_s;
    // Bad parts are dropped one by one instead of failing the whole summary. Of the materials only
    // the string "a" stays, null tags become an empty list, the count "3" is left out because it
    // is text, and fractions are cut towards zero: 2.9 gives 2 and -1.5 gives -1. An unreadable
    // date turns into the start of 2000, without a Z and so not in UTC.
    QTest::newRow("lenient parts")
        << Json { { "materials", { "a", 1, nullptr } }, { "tags", nullptr },
               { "groupCounts", { { "x", 2.9 }, { "y", "3" }, { "z", -1.5 } } },
               { "updatedAt", "не дата" } }
        << u"{\"materials\":[\"a\"],\"stoneNames\":[],\"tags\":[],\"maxPrice\":100000.0,"
           "\"groupCounts\":{\"x\":2,\"z\":-1},\"updatedAt\":\"2000-01-01T00:00:00.000\"}"_s;
    QTest::newRow("empty object")
        << Json::object()
        << u"{\"materials\":[],\"stoneNames\":[],\"tags\":[],\"maxPrice\":100000.0,"
           "\"groupCounts\":{},\"updatedAt\":\"2000-01-01T00:00:00.000\"}"_s;
    // The leniency ends here: a missing maxPrice gets the default, but one of the wrong type
    // throws, as does a materials value that is no list.
    QTest::newRow("max price as text") << Json { { "maxPrice", "100" } } << u"TypeError"_s;
    QTest::newRow("materials not a list") << Json { { "materials", "Гранит" } } << u"TypeError"_s;
    QTest::newRow("not an object") << Json::array() << u"TypeError"_s;
}

void TestCatalogMeta::readsJson()
{
    QFETCH(Json, json);
    QFETCH(QString, expected);

    QString actual;
    try {
        // Reading and writing are chained, so one text comparison covers both directions.
        actual = jsonDumpString(CatalogMeta::fromJson(json).toJson());
    } catch (const TypeError &) {
        // Only TypeError is turned into text. Another exception type would not pass as the
        // expected failure.
        actual = u"TypeError"_s;
    }
    QCOMPARE(actual, expected);
}

void TestCatalogMeta::writesJsonThatReadsBack()
{
    // The fractional price shows that maxPrice is not rounded on the way through.
    CatalogMeta original = meta({ u"Гранит"_s, u"Мрамор"_s }, 1234.5, { { u"g"_s, 7 } });
    original.stoneNames = { u"Габбро"_s };
    original.tags = { u""_s, u"sale"_s };
    // Goes through dumped text and back, not just through Json values, so Cyrillic letters and the
    // empty tag must survive encoding as well.
    QCOMPARE(CatalogMeta::fromJson(jsonParse(jsonDump(original.toJson()))), original);

    const CatalogMeta defaults = CatalogMeta::defaults();
    QCOMPARE(defaults.maxPrice, 100000.0);
    // The default summary carries instant 0, and the next check requires it to be marked as local
    // time.
    QCOMPARE(defaults.updatedAt.microsecondsSinceEpoch(), 0);
    QVERIFY(!defaults.updatedAt.isUtc());
}

void TestCatalogMeta::computesFromServer()
{
    // The first group has no id and is counted under its name, "monuments"; the second has both
    // and is counted under its id, "g2".
    m_backend->on(u"GET"_s, u"/api/catalog/groups"_s,
        FakeReply::json(Json::array({ { { "name", "monuments" }, { "count", 3 } },
            { { "id", "g2" }, { "name", "Ограды" }, { "count", 1 } } })));
    // The items are out of order on purpose for the checks below: "Мрамор" comes before "Гранит",
    // "sale" occurs twice, b has an empty material, and c has no stone name.
    const Json items = Json::array({
        itemJson(u"a"_s, 900, { { "material", "Мрамор" }, { "stoneName", "Каррара" },
                                  { "tags", { "sale", "" } } }),
        itemJson(u"b"_s, 5000, { { "material", "" }, { "stoneName", "Габбро" },
                                   { "attributes", { { "priceStatus", "unknown" } } } }),
        itemJson(u"c"_s, 1500, { { "material", "Гранит" }, { "tags", { "sale" } } }),
    });
    m_backend->on(u"GET"_s, u"/api/catalog/items"_s, FakeReply::json(itemsPage(items, 1)));

    const CatalogMeta computed = runTask(computeCatalogMeta(
        std::make_shared<CatalogBackendDatasource>(m_client, m_clock), m_clock));

    // Values come back sorted and without repeats. The empty material of b is dropped, while the
    // empty tag of a is kept two checks below.
    QCOMPARE(computed.materials, (QStringList { u"Гранит"_s, u"Мрамор"_s }));
    QCOMPARE(computed.stoneNames, (QStringList { u"Габбро"_s, u"Каррара"_s }));
    QCOMPARE(computed.tags, (QStringList { u""_s, u"sale"_s }));
    QCOMPARE(computed.maxPrice, 1500.0); // the unknown price of b does not count
    QCOMPARE(computed.groupCounts, (QMap<QString, qint64> { { u"monuments"_s, 3 }, { u"g2"_s, 1 } }));
    // The summary is stamped by the injected clock, so this holds only while the fake clock gives
    // the same time to the computation and to this call.
    QCOMPARE(computed.updatedAt, m_clock->now());

    // Paging starts at 1, and the computation asks for active items only, 200 at a time.
    const auto request = m_backend->requests(u"GET"_s, u"/api/catalog/items"_s).first();
    QCOMPARE(request.queryValue(u"active"_s), u"true"_s);
    QCOMPARE(request.queryValue(u"pageSize"_s), u"200"_s);
    QCOMPARE(request.queryValue(u"page"_s), u"1"_s);
}

void TestCatalogMeta::computationBounds_data()
{
    QTest::addColumn<int>("groupsStatus");
    QTest::addColumn<int>("pages"); // the page count the server claims
    QTest::addColumn<Json>("items"); // on every page
    QTest::addColumn<int>("itemRequests");
    QTest::addColumn<double>("maxPrice");
    QTest::addColumn<int>("groupCount");

    // Every page repeats this one item, so the number of requests can grow while materials and top
    // price stay the same.
    const Json priced = Json::array({ itemJson(u"a"_s, 700, { { "material", "Гранит" } }) });
    const Json unknown = Json::array({ itemJson(
        u"a"_s, 700, { { "material", "Гранит" }, { "attributes", { { "priceStatus", "unknown" } } } }) });
    // The server claims 12 pages, but the computation gives up after 10, so a summary of a very
    // large catalogue covers only its first pages.
    QTest::newRow("stops after 10 pages") << 200 << 12 << priced << 10 << 700.0 << 1;
    QTest::newRow("stops at the last page") << 200 << 3 << priced << 3 << 700.0 << 1;
    // With the only price unknown there is no maximum to take, and the result is the default
    // 100000 rather than 0 or the item's 700.
    QTest::newRow("all prices unknown") << 200 << 1 << unknown << 1 << 100000.0 << 1;
    // A failed groups request costs only the counts; the material and the price of 700 still come
    // from the items.
    QTest::newRow("groups failing leave counts empty") << 500 << 1 << priced << 1 << 700.0 << 0;
}

void TestCatalogMeta::computationBounds()
{
    QFETCH(int, groupsStatus);
    QFETCH(int, pages);
    QFETCH(Json, items);
    QFETCH(int, itemRequests);
    QFETCH(double, maxPrice);
    QFETCH(int, groupCount);

    // The body is valid in every row, so in the 500 row it is the status alone that makes the
    // groups fail.
    m_backend->on(u"GET"_s, u"/api/catalog/groups"_s,
        FakeReply::json(Json::array({ { { "name", "g" }, { "count", 1 } } }), groupsStatus));
    m_backend->on(u"GET"_s, u"/api/catalog/items"_s, FakeReply::json(itemsPage(items, pages)));

    const CatalogMeta computed = runTask(computeCatalogMeta(
        std::make_shared<CatalogBackendDatasource>(m_client, m_clock), m_clock));
    const auto requests = m_backend->requests(u"GET"_s, u"/api/catalog/items"_s);
    QCOMPARE(requests.size(), itemRequests);
    // Together with the count this pins the paging: after 10 requests the last one must have asked
    // for page 10.
    QCOMPARE(requests.last().queryValue(u"page"_s), QString::number(itemRequests));
    QCOMPARE(computed.maxPrice, maxPrice);
    QCOMPARE(computed.groupCounts.size(), groupCount);
    QCOMPARE(computed.materials, QStringList { u"Гранит"_s });
}

void TestCatalogMeta::providerSources_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("cached");
    QTest::addColumn<int>("itemsStatus"); // 0: no request expected
    QTest::addColumn<QString>("result"); // "cached", "computed" or the error's start

    // Being offline does not forbid the network. It only puts a cached summary first; with none,
    // the next row still asks the server.
    QTest::newRow("offline with a cached summary") << false << true << 0 << u"cached"_s;
    QTest::newRow("offline without one computes") << false << false << 200 << u"computed"_s;
    QTest::newRow("online computes and caches") << true << true << 200 << u"computed"_s;
    QTest::newRow("server failing: cached") << true << true << 503 << u"cached"_s;
    QTest::newRow("server failing, nothing cached")
        << true << false << 503 << u"BackendApiException(503)"_s;
    // A refusal is passed on even though a summary is cached, unlike 503, 429 and an unreadable
    // answer, which fall back to it.
    QTest::newRow("refused: no cached data") << true << true << 403 << u"BackendApiException(403)"_s;
    QTest::newRow("server busy: cached") << true << true << 429 << u"cached"_s;
    // A negative status: a 200 answer holding an item the program cannot read.
    QTest::newRow("unreadable answer: cached") << true << true << -200 << u"cached"_s;
}

void TestCatalogMeta::providerSources()
{
    QFETCH(bool, online);
    QFETCH(bool, cached);
    QFETCH(int, itemsStatus);
    QFETCH(QString, result);

    const auto local = std::make_shared<CatalogLocalDatasource>(m_database);
    // Its material and its price of 42 differ from anything the server serves here, so the source
    // of an answer can be told from its content.
    const CatalogMeta stored = meta({ u"Кеш"_s }, 42.0);
    // Stored before the container exists, so the provider finds the row on its first read. The
    // write needs a wipe guard taken from the same data source.
    if (cached)
        runTask(local->cacheMeta(local->wipeGuard(), stored));
    if (itemsStatus != 0) {
        m_backend->on(u"GET"_s, u"/api/catalog/groups"_s, FakeReply::json(Json::array()));
        Json item = itemJson(u"a"_s, 800, { { "material", "Сервер" } });
        // Without createdAt the item cannot be read. The status is sent as its absolute value, so
        // -200 arrives as a plain 200 and the failure lies in the body alone.
        if (itemsStatus < 0)
            item.erase("createdAt");
        m_backend->on(u"GET"_s, u"/api/catalog/items"_s,
            FakeReply::json(itemsPage(Json::array({ item }), 1), std::abs(itemsStatus)));
    }

    ProviderContainer container({
        clockProvider.overrideWithValue(m_clock),
        backendApiClientProvider.overrideWithValue(m_client),
        appDatabaseProvider.overrideWithValue(m_database),
        currentTenantIdProvider.overrideWithValue(u"tenant-1"_s),
        isOnlineProvider.overrideWithValue(online),
    });
    // Waits until the online state has its value, so the summary is not requested while that is
    // still pending.
    QCOMPARE(runTask(container.read(isOnlineProvider.future())), online);

    QString answer;
    try {
        const CatalogMeta value = runTask(container.read(catalogMetaProvider.future()));
        // No row expects "unexpected", so a summary that matches neither source fails the check
        // below and is named in its message.
        answer = value == stored ? u"cached"_s
            : value.materials == QStringList { u"Сервер"_s } ? u"computed"_s
                                                                : u"unexpected"_s;
    } catch (const std::exception &error) {
        answer = QString::fromUtf8(error.what());
    }
    // Compares only the start, since an exception's text may go on after the status code.
    QVERIFY2(answer.startsWith(result), qPrintable(answer));
    if (itemsStatus == 0)
        QCOMPARE(m_backend->requestCount(), 0);
    // Also runs for the offline row without a cached summary, so a summary computed offline must
    // be stored too.
    if (result == u"computed"_s) // the new summary replaced the cached row
        QCOMPARE(runTask(local->getCachedMeta())->materials, QStringList { u"Сервер"_s });
}

// With nothing cached and the items failing with 503, the summary provider reports an error, as a
// row above shows. The maximum price provider must instead give the default 100000.
void TestCatalogMeta::maxPriceFallsBackToDefaults()
{
    m_backend->on(u"GET"_s, u"/api/catalog/groups"_s, FakeReply::json(Json::array()));
    m_backend->on(u"GET"_s, u"/api/catalog/items"_s, FakeReply::json(Json::object(), 503));
    ProviderContainer container({
        clockProvider.overrideWithValue(m_clock),
        backendApiClientProvider.overrideWithValue(m_client),
        appDatabaseProvider.overrideWithValue(m_database),
        currentTenantIdProvider.overrideWithValue(u"tenant-1"_s),
        isOnlineProvider.overrideWithValue(true),
    });
    QCOMPARE(runTask(container.read(catalogMaxPriceProvider.future())), 100000.0);
}

// A summary whose computation ends after the sign-out's wipe is answered but not cached.
void TestCatalogMeta::summaryOfAWipedSessionIsNotCached()
{
    // Both replies wait on this gate, which keeps the computation unfinished while the database is
    // wiped.
    auto gate = std::make_shared<FakeGate>();
    m_backend->on(u"GET"_s, u"/api/catalog/groups"_s, FakeReply::json(Json::array()).heldBy(gate));
    m_backend->on(u"GET"_s, u"/api/catalog/items"_s,
        FakeReply::json(itemsPage(Json::array({ itemJson(u"a"_s, 800) }), 1)).heldBy(gate));
    ProviderContainer container({
        clockProvider.overrideWithValue(m_clock),
        backendApiClientProvider.overrideWithValue(m_client),
        appDatabaseProvider.overrideWithValue(m_database),
        currentTenantIdProvider.overrideWithValue(u"tenant-1"_s),
        isOnlineProvider.overrideWithValue(true),
    });
    // Starts the computation without waiting for it. Waiting here with runTask would never end, as
    // the gate is opened only further down.
    const auto summary
        = SharedFuture<CatalogMeta>::fromTask(container.read(catalogMetaProvider.future()));
    // Makes sure the computation has begun before the wipe. If the wipe came first, the summary
    // would belong to the time after it and could rightly be cached.
    QVERIFY(m_backend->waitForRequests(1));
    runTask(m_database->clearAll());
    gate->open();
    QVERIFY(waitUntil([&] { return summary.isDone(); }));
    QVERIFY(!summary.hasError());
    // The price of the held item shows that the caller still gets the server's answer and not the
    // defaults.
    QCOMPARE(summary.peek()->maxPrice, 800.0);
    QCOMPARE(runTask(m_database->getCachedEntities(u"catalog_meta"_s)).size(), 0);
}

LAPIDOR_TEST_GUILESS_MAIN(TestCatalogMeta)
} // namespace tst_catalog_meta
#include "tst_catalog_meta.moc"
