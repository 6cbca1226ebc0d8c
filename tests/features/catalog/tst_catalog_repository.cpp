/*
 * Runs the catalog repository against a fake server, a fake clock and a real SQLite file, to show
 * where reads are answered from and where writes end up. Online, reads go to the server and fall
 * back to the cache for certain failures; writes go to the server first and then into the cache.
 * Offline, or with the server unreachable, writes change the cache and add a row to the queue.
 * init() builds the whole stack anew for each test and cleanup() takes it down in dependency
 * order, after checking that no unplanned request was made. Repositories made within one test
 * share the local datasource, so one sees what another has stored.
 */
#include "core/async/shared_future.h"
#include "core/network/backend_api_client.h"
#include "core/offline/cache_fallback.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/storage/secure_storage_keys.h"
#include "core/utils/uuid.h"
#include "features/catalog/data/catalog_local_datasource.h"
#include "features/catalog/data/catalog_repository_impl.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "support/database_file.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QTemporaryDir>
#include <QtTest>
#include <SQLiteCpp/SQLiteCpp.h>

#include <functional>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tst_catalog_repository {

namespace {

// Given both to the fake server, which asks for it, and to the store the client reads, so that
// requests are let through.
const QString token = u"access-1"_s;
const QRegularExpression anyPath(u".*"_s);

// Holds just the keys an item needs; the rest take their defaults. The fixed times lie apart from
// the fake clock, so a time set by the repository can be told from one that was stored.
Json itemJson(const QString &id, const QString &code, const QString &name)
{
    return Json { { "id", id }, { "code", code }, { "group", "monuments" }, { "name", name },
        { "uom", "pcs" }, { "basePrice", 100.0 }, { "createdAt", "2024-01-01T00:00:00.000Z" },
        { "updatedAt", "2024-01-02T00:00:00.000Z" } };
}

CatalogItem item(const QString &id, const QString &code, const QString &name)
{
    return CatalogItem::fromJson(itemJson(id, code, name));
}

// Keeps the list order, so a comparison with the joined text checks sorting as well as content.
QString idsOf(const QList<CatalogItem> &items)
{
    QStringList ids;
    for (const CatalogItem &item : items)
        ids.append(item.id);
    return ids.join(u',');
}

CreateCatalogItemDto payload()
{
    return { .code = u"NEW-1"_s,
        .group = u"monuments"_s,
        .name = u"Новая стела"_s,
        .uom = u"pcs"_s,
        .basePrice = 1200,
        .attributes = Json { { "color", "grey" } } };
}

// A TypeError is reduced to its name, because its message depends on which key was at fault. Other
// exceptions are compared by their full text.
QString failureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TypeError &) {
        return u"TypeError"_s;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

// Runs a call that is expected to fail. Should it succeed, the fixed text makes the comparison
// fail and says why.
template <typename T> QString failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (...) {
        return failureText(std::current_exception());
    }
    return u"no failure"_s;
}

// Runs one repository call by name; the text only tells that it ended.
QCoro::Task<QString> runOperation(
    std::shared_ptr<CatalogRepositoryImpl> repo, QString operation, CreateCatalogItemDto dto)
{
    // The parameters are taken by value because a coroutine can outlive the expression that called
    // it: the repository and the payload passed in are temporaries, and references to them would
    // dangle after the first suspension.
    if (operation == u"getItems"_s)
        co_return QString::number((co_await repo->getItems(20, {})).items.size());
    if (operation == u"getGroups"_s)
        co_return QString::number((co_await repo->getGroups()).size());
    if (operation == u"createItemWithId"_s)
        co_return (co_await repo->createItemWithId(u"n1"_s, std::move(dto))).id;
    // The last branch has no test of the name, so an unknown operation also lands here.
    co_return (co_await repo->updateItem(u"n1"_s, Json { { "name", "Новое имя" } })).id;
}

using QueueRow = QueueFileRow;

// A test tenant the providers' tenant follows.
class TenantNotifier : public Notifier<std::optional<QString>>
{
public:
    // The value before any setState(); the provider test later moves it to a second tenant.
    std::optional<QString> build(Ref &) override { return u"tenant-1"_s; }
};
const NotifierProvider<TenantNotifier> testTenantProvider {
    [] { return std::make_shared<TenantNotifier>(); }, "testTenantProvider"
};

} // namespace

class TestCatalogRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void failureKinds_data();
    void failureKinds();
    void readFallback_data();
    void readFallback();
    void cacheReadsSkipBadRows();
    void offlineReadsNeverAskTheServer();
    void memoKeepsCachedItemsFor30Seconds();
    void writeThroughRenewsTheMemo();
    void memoForgetsAFailedRead();
    void groupSummaryKeepsCachedDetails();
    void queuedItemOutlivesA404();
    void failedCacheWriteAfterServerSaveIsOnlyLogged();

    void offlineCreate_data();
    void offlineCreate();
    void offlineUpdate_data();
    void offlineUpdate();
    void offlineDelete();
    void onlineWritesGoToServerAndCache();
    void writesOfAnUnreachableServerAreQueued_data();
    void writesOfAnUnreachableServerAreQueued();
    void writesOfAWipedSessionAreDropped_data();
    void writesOfAWipedSessionAreDropped();

    void providersFollowTenantAndConnectivity();

private:
    // Builds a new repository and a new backend datasource over the shared m_local. Without a URL
    // it uses the client of the fake server; with one it makes its own client, which is how a test
    // reaches an address where nobody answers. The online flag is fixed for the life of the
    // repository.
    std::shared_ptr<CatalogRepositoryImpl> repository(
        bool online, const QString &baseUrl = QString())
    {
        auto client = baseUrl.isEmpty()
            ? m_client
            : std::make_shared<BackendApiClient>(baseUrl, m_store, m_clock);
        return std::make_shared<CatalogRepositoryImpl>(
            std::make_shared<CatalogBackendDatasource>(client, m_clock), m_local, online, m_clock);
    }

    // Fills the cache past the repository, so nothing is queued. The wipe guard is taken at the
    // moment of writing and therefore belongs to the current state of the store.
    void seed(const QList<CatalogItem> &items)
    {
        runTask(m_local->bulkCacheItems(m_local->wipeGuard(), items));
    }

    // Reads by the file's path and not through the repository, so the tests judge what was really
    // stored.
    QList<QueueRow> queueRows() const { return readQueueRows(m_path); }

    // Gives an empty result when there is no such row. Callers that dereference it at once rely on
    // the row being there.
    std::optional<Json> cachedRow(const QString &id) const
    {
        return readCachedJson(m_path, u"catalog_item"_s, id);
    }

    // Owns the folder of the database file. It must outlive the database, which is why cleanup()
    // releases it last.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<FakeSecureStore> m_store;
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<BackendApiClient> m_client;
    std::shared_ptr<AppDatabase> m_database;
    std::shared_ptr<CatalogLocalDatasource> m_local;
};

void TestCatalogRepository::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A failed check here makes Qt Test skip the test body, and the members below are then not
    // set.
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(u"lapidor.db"_s);
    m_backend = std::make_unique<FakeBackend>();
    m_backend->requireBearerToken(token);
    m_store = std::make_shared<FakeSecureStore>();
    m_store->set(storagekeys::backendAccessToken, token);
    m_clock = std::make_shared<FakeClock>();
    m_client = std::make_shared<BackendApiClient>(m_backend->baseUrl(), m_store, m_clock);
    // Shares the fake clock with the client and the repositories, so one advance() moves time for
    // the whole stack.
    m_database = std::make_shared<AppDatabase>(createDatabaseConnection(m_path), m_clock);
    m_local = std::make_shared<CatalogLocalDatasource>(m_database);
}

void TestCatalogRepository::cleanup()
{
    // The backend is missing when init() stopped early. Otherwise a request that no route was
    // planned for fails the test here, which is what lets a test prove that the server was left
    // alone.
    if (m_backend)
        QCOMPARE(m_backend->unexpectedRequests(), QStringList());
    // Goes from user to used: the datasource holds the database, and the database holds its file
    // open, which some systems refuse to delete. The folder therefore comes last.
    m_local.reset();
    m_database.reset();
    m_client.reset();
    m_backend.reset();
    m_dir.reset();
}

// Sorts errors by two questions: may the cache answer instead, and is the record gone? No row says
// yes to both, since a record that is gone must not be served from an old copy.
void TestCatalogRepository::failureKinds_data()
{
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<bool>("gone");

    // A generic lambda keeps the exact type of the exception. Passing it as a base class would
    // copy the base part alone and lose the kind under test.
    const auto e = [](auto exception) { return std::make_exception_ptr(exception); };
    QTest::newRow("socket") << e(NetworkException(NetworkException::Kind::Socket, u"refused"_s))
                            << true << false;
    QTest::newRow("time-out") << e(NetworkException(NetworkException::Kind::Timeout, u"slow"_s))
                              << true << false;
    // Among the 4xx codes here, 408 and 429 let the cache answer, since they speak of a passing
    // state of the server and not of the request.
    QTest::newRow("408") << e(BackendApiException(408, {})) << true << false;
    QTest::newRow("429") << e(BackendApiException(429, {})) << true << false;
    QTest::newRow("500") << e(BackendApiException(500, u"boom"_s)) << true << false;
    QTest::newRow("503 refresh") << e(BackendApiException(503, u"Token refresh failed"_s))
                                 << true << false;
    QTest::newRow("400") << e(BackendApiException(400, {})) << false << false;
    // The last code below the 5xx range, which pins the boundary at 500.
    QTest::newRow("499") << e(BackendApiException(499, {})) << false << false;
    QTest::newRow("401") << e(BackendApiException(401, {})) << false << false;
    QTest::newRow("403") << e(BackendApiException(403, {})) << false << false;
    QTest::newRow("404") << e(BackendApiException(404, {})) << false << true;
    // Two errors of one type are told apart by their text, so a change to this wording changes how
    // a hidden record is treated.
    QTest::newRow("tombstone") << e(StateError(u"Запись скрыта"_s)) << false << true;
    QTest::newRow("other state error") << e(StateError(u"Нет прав"_s)) << false << false;
    // An answer that cannot be read counts like a server that is down: the cached copy is better
    // than nothing.
    QTest::newRow("record missing a key") << e(TypeError(u"no createdAt"_s)) << true << false;
    QTest::newRow("malformed JSON") << e(FormatException(u"Invalid JSON at byte 3"_s)) << true
                                    << false;
    QTest::newRow("programming fault") << e(ArgumentError(u"bad"_s)) << false << false;
}

void TestCatalogRepository::failureKinds()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(bool, fallback);
    QFETCH(bool, gone);
    QCOMPARE(cacheMayAnswer(error), fallback);
    QCOMPARE(recordGoneOnServer(error), gone);
}

void TestCatalogRepository::readFallback_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("status"); // 0: the server cannot be reached
    QTest::addColumn<QString>("result"); // ids, or the error's text
    QTest::addColumn<bool>("rowKept"); // the cached copy of i1 afterwards

    const QString refused401 = BackendApiException::textForm(401, u"{\"message\":\"no\"}"_s);
    const QString refused403 = BackendApiException::textForm(403, u"{\"message\":\"no\"}"_s);

    // The cache holds i1 and i2 of one family: a cached page is collapsed to i1.
    QTest::newRow("items, unreachable") << u"getItems"_s << 0 << u"i1"_s << true;
    QTest::newRow("items, 503") << u"getItems"_s << 503 << u"i1"_s << true;
    QTest::newRow("items, 500") << u"getItems"_s << 500 << u"i1"_s << true;
    QTest::newRow("items, 429") << u"getItems"_s << 429 << u"i1"_s << true;
    QTest::newRow("items, 408") << u"getItems"_s << 408 << u"i1"_s << true;
    QTest::newRow("items, unreadable 200") << u"getItems"_s << 200 << u"i1"_s << true;
    // A refusal of access must reach the caller. Answering from the cache would hide it.
    QTest::newRow("items, 401") << u"getItems"_s << 401 << refused401 << true;
    QTest::newRow("items, 403") << u"getItems"_s << 403 << refused403 << true;
    QTest::newRow("item, unreachable") << u"getItem"_s << 0 << u"i1"_s << true;
    QTest::newRow("item, 503") << u"getItem"_s << 503 << u"i1"_s << true;
    QTest::newRow("item, 401") << u"getItem"_s << 401 << refused401 << true;
    QTest::newRow("item, 403") << u"getItem"_s << 403 << refused403 << true;
    QTest::newRow("item, 404 drops the cached copy")
        << u"getItem"_s << 404
        << BackendApiException::textForm(404, u"{\"message\":\"no\"}"_s) << false;
    // With nothing cached to fall back on, the caller gets the server's own error and not one
    // about the cache.
    QTest::newRow("uncached item, 503: the server's error")
        << u"getItem missing"_s << 503
        << BackendApiException::textForm(503, u"{\"message\":\"no\"}"_s) << true;
    // Groups come in the order of sortOrder: g2 has 1 and g1 has 2.
    QTest::newRow("groups, 503") << u"getGroups"_s << 503 << u"g2,g1"_s << true;
    QTest::newRow("item, unreadable 200") << u"getItem"_s << 200 << u"i1"_s << true;
    QTest::newRow("groups, unreadable 200") << u"getGroups"_s << 200 << u"g2,g1"_s << true;
    QTest::newRow("groups, 403") << u"getGroups"_s << 403 << refused403 << true;
    // Siblings are the members of one family, so this list is not collapsed as a page of items is.
    QTest::newRow("siblings, unreachable") << u"getVariantSiblings"_s << 0 << u"i1,i2"_s << true;
    QTest::newRow("siblings, 401") << u"getVariantSiblings"_s << 401 << refused401 << true;
    QTest::newRow("siblings, unreadable 200") << u"getVariantSiblings"_s << 200 << u"i1,i2"_s
                                              << true;
}

void TestCatalogRepository::readFallback()
{
    QFETCH(QString, operation);
    QFETCH(int, status);
    QFETCH(QString, result);
    QFETCH(bool, rowKept);

    // Stored in the reverse of the expected order, so the results prove sorting and not just the
    // order of insertion.
    seed({ item(u"i2"_s, u"PM-1-2"_s, u"Б"_s), item(u"i1"_s, u"PM-1-1"_s, u"А"_s) });
    CatalogGroup first { .id = u"g1"_s, .name = u"Первая"_s, .sortOrder = 2 };
    CatalogGroup second { .id = u"g2"_s, .name = u"Вторая"_s, .sortOrder = 1 };
    runTask(m_local->bulkCacheGroups(m_local->wipeGuard(), { first, second }));
    if (status == 200) // every route answers a record without its required keys
        m_backend->on(u"*"_s, anyPath,
            FakeReply::json(Json { { "items", Json::array({ Json { { "id", "broken" } } }) } }));
    else if (status != 0)
        m_backend->on(u"*"_s, anyPath, FakeReply::json(Json { { "message", "no" } }, status));

    // A result that begins with the exception's name marks the rows where the cache must not be
    // used.
    const bool fromCache = !result.startsWith(u"BackendApiException"_s);
    // The log names the method, so a row called "getItem missing" is cut to its first word.
    const QString logged = operation.section(u' ', 0, 0) + u" remote failed, trying cache: "_s;
    // An expected message that never arrives fails the test as well, so the first branch demands
    // the warning. The second forbids it. The uncached item warns too, because its cache is tried
    // before the server's error is passed on.
    if (fromCache || operation == u"getItem missing"_s)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^"_s + logged));
    else
        QTest::failOnWarning(QRegularExpression(u"trying cache"_s));

    // Status 0 points the client at an address without a server, so the failure is one of the
    // network and not an HTTP answer.
    const auto repo = repository(true, status == 0 ? unreachableBaseUrl() : QString());
    QString answer;
    try {
        if (operation == u"getItems"_s)
            answer = idsOf(runTask(repo->getItems(20, {})).items);
        else if (operation == u"getItem"_s)
            answer = runTask(repo->getItem(u"i1"_s)).id;
        else if (operation == u"getItem missing"_s)
            answer = runTask(repo->getItem(u"i9"_s)).id;
        else if (operation == u"getGroups"_s) {
            QStringList ids;
            for (const CatalogGroup &group : runTask(repo->getGroups()))
                ids.append(group.id);
            answer = ids.join(u',');
        } else
            answer = idsOf(runTask(repo->getVariantSiblings(u"pm-1"_s)));
    } catch (...) {
        answer = failureText(std::current_exception());
    }
    QCOMPARE(answer, result);
    // Of all the failures in the table, 404 alone removes the cached copy; a passing failure or a
    // refusal must leave it.
    QCOMPARE(cachedRow(u"i1"_s).has_value(), rowKept);
}

void TestCatalogRepository::cacheReadsSkipBadRows()
{
    seed({ item(u"good"_s, u"G-1"_s, u"Хорошая"_s) });
    // Written through the database and past the datasource, which takes items and would not
    // produce such rows: this one is valid JSON but no object.
    runTask(m_database->upsertCachedEntity(u"catalog_item"_s, u"list"_s, u"[1,2]"_s));
    Json noDate = itemJson(u"nodate"_s, u"N-1"_s, u"Без даты"_s);
    noDate.erase("createdAt");
    runTask(m_database->upsertCachedEntity(u"catalog_item"_s, u"nodate"_s, jsonDumpString(noDate)));
    // A complete record that carries a deletion mark. It can be read, so it is left out of the
    // list without a warning.
    Json deleted = itemJson(u"gone"_s, u"D-1"_s, u"Удалённая"_s);
    deleted["deleted"] = true;
    runTask(m_database->upsertCachedEntity(u"catalog_item"_s, u"gone"_s, jsonDumpString(deleted)));

    QTest::ignoreMessage(QtWarningMsg,
        "CatalogLocalDatasource.getCachedItems: skipped malformed cached item id=list (not a JSON "
        "object)");
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(u"^CatalogLocalDatasource.getCachedItems: skipped malformed cached "
                           "item id=nodate: "_s));
    // Four rows are stored and two cannot be read. The deleted one is among the four but is not
    // counted as skipped.
    QTest::ignoreMessage(
        QtWarningMsg, "CatalogLocalDatasource.getCachedItems: skipped 2 of 4 cached item(s)");
    QCOMPARE(idsOf(runTask(m_local->getCachedItems())), u"good"_s);

    // A single read still gives a row marked deleted.
    QCOMPARE(runTask(m_local->getCachedItem(u"gone"_s))->id, u"gone"_s);

    // The summary row has a text where a number belongs. It is reported and treated as absent, not
    // passed on as an error.
    runTask(m_database->upsertCachedEntity(
        u"catalog_meta"_s, u"catalog"_s, u"{\"maxPrice\":\"дорого\"}"_s));
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(u"^CatalogLocalDatasource.getCachedMeta: malformed cached summary"_s));
    QVERIFY(!runTask(m_local->getCachedMeta()).has_value());
}

void TestCatalogRepository::offlineReadsNeverAskTheServer()
{
    // No routes: any request would show in cleanup.
    seed({ item(u"a"_s, u"PM-2-1"_s, u"Альфа"_s), item(u"b"_s, u"PM-2-2"_s, u"Бета"_s),
        item(u"c"_s, u"ZZ-1"_s, u"Вега"_s) });
    const auto repo = repository(false);
    QVERIFY(repo->isOffline());

    // Items a and b are one family, PM-2, so the page shows a for both; c stands alone.
    QCOMPARE(idsOf(runTask(repo->getItems(20, {})).items), u"a,c"_s);
    QCOMPARE(idsOf(runTask(repo->getItems(20, { .groups = { u"monuments"_s } })).items), u"a,c"_s);
    // Asked by family, both members appear, although the page above hid one.
    QCOMPARE(idsOf(runTask(repo->getVariantSiblings(u"PM-2"_s))), u"a,b"_s);
    // The family is matched without regard to letter case.
    QCOMPARE(runTask(repo->getVariantCount(u"pm-2"_s)), 2);
    QCOMPARE(runTask(repo->getVariantCount(QString())), 0);
    // An item hidden by collapsing can still be opened by its id.
    QCOMPARE(runTask(repo->getItem(u"b"_s)).name, u"Бета"_s);
    QCOMPARE(failureOf(repo->getItem(u"x"_s)), u"Item x not found in cache"_s);
    QCOMPARE(m_backend->requestCount(), 0);
}

void TestCatalogRepository::memoKeepsCachedItemsFor30Seconds()
{
    seed({ item(u"a"_s, u"A-1"_s, u"Альфа"_s) });
    const auto repo = repository(false);
    // This first read fills the memo and starts its 30 seconds.
    QCOMPARE(idsOf(runTask(repo->getItems(20, {})).items), u"a"_s);

    // Written behind the repository's back: unseen while the memo lives.
    runTask(
        m_local->cacheItem(m_local->wipeGuard(), u"b"_s, itemJson(u"b"_s, u"B-1"_s, u"Бета"_s)));
    // One millisecond before the limit the old list still stands. The next step reaches exactly 30
    // 000 ms, and there the memo is already out of date.
    m_clock->advance(29'999ms);
    QCOMPARE(idsOf(runTask(repo->getItems(20, {})).items), u"a"_s);
    m_clock->advance(1ms);
    QCOMPARE(idsOf(runTask(repo->getItems(20, {})).items), u"a,b"_s);

    // The repository's own writes drop the memo at once.
    const CatalogItem created = runTask(repo->createItem(payload()));
    // Time has not moved since the last read, so the third item can show up only if the write
    // itself dropped the memo.
    QCOMPARE(runTask(repo->getItems(20, {})).total, 3);
    runTask(repo->deleteItem(created.id));
    QCOMPARE(idsOf(runTask(repo->getItems(20, {})).items), u"a,b"_s);
}

void TestCatalogRepository::writeThroughRenewsTheMemo()
{
    // The cache starts with one item that the server's page does not contain, which makes the
    // source of each answer visible.
    seed({ item(u"a"_s, u"A-1"_s, u"Альфа"_s) });
    // The server's page holds two members of one family: it is returned as sent.
    const Json serverPage { { "items",
        Json::array({ itemJson(u"v1"_s, u"PM-7-1"_s, u"Вега 1"_s),
            itemJson(u"v2"_s, u"PM-7-2"_s, u"Вега 2"_s) }) } };
    // Replies are used in turn: the first failure fills the memo from the cache, the page is then
    // stored, and the second failure has to show the cache with that page in it.
    m_backend->onSequence(u"GET"_s, u"/api/catalog/items"_s,
        { FakeReply::json(Json { { "message", "down" } }, 503), FakeReply::json(serverPage),
            FakeReply::json(Json { { "message", "down" } }, 503) });
    const auto repo = repository(true);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^getItems remote failed"_s));
    QCOMPARE(idsOf(runTask(repo->getItems(20, {})).items), u"a"_s);
    QCOMPARE(idsOf(runTask(repo->getItems(20, {})).items), u"v1,v2"_s);
    // Well within 30 seconds, yet the cache is decoded again; the cached page is collapsed.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^getItems remote failed"_s));
    // v1 and v2 are both in the cache now, but a page read from there shows one per family, so v2
    // is missing. A memo left from the first read would have given just a.
    QCOMPARE(idsOf(runTask(repo->getItems(20, {})).items), u"a,v1"_s);
}

void TestCatalogRepository::offlineCreate_data()
{
    QTest::addColumn<QString>("givenId"); // empty: createItem

    QTest::newRow("new id") << QString();
    QTest::newRow("given id") << u"chosen-by-form"_s;
}

void TestCatalogRepository::offlineCreate()
{
    QFETCH(QString, givenId);

    const auto repo = repository(false);
    const CatalogItem created = givenId.isEmpty()
        ? runTask(repo->createItem(payload()))
        : runTask(repo->createItemWithId(givenId, payload()));

    if (givenId.isEmpty()) {
        QVERIFY(isUuid(created.id));
        // In the 8-4-4-4-12 layout of a UUID the hyphens stand at 8, 13, 18 and 23, so position 14
        // holds the version digit; 4 means a random one.
        QCOMPARE(created.id.at(14), u'4');
        QCOMPARE(created.id, created.id.toLower());
    } else {
        QCOMPARE(created.id, givenId);
    }
    // The fake clock moves just when told to, so the times can be compared exactly.
    QCOMPARE(created.createdAt, m_clock->now());
    QCOMPARE(created.updatedAt, created.createdAt);
    QCOMPARE(created.name, u"Новая стела"_s);

    const QList<QueueRow> rows = queueRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].operation, u"CREATE"_s);
    QCOMPARE(rows[0].entityType, u"catalog_item"_s);
    QCOMPARE(rows[0].entityId, created.id);
    QVERIFY(rows[0].payload);
    const Json queued = jsonParse(rows[0].payload->toUtf8());
    // The queued text is the payload as given. The id travels in the row's own column, and the
    // loop below checks that it and the two times made up locally do not leak into what will be
    // sent.
    QCOMPARE(queued, payload().toJson());
    for (const char *key : { "id", "createdAt", "updatedAt" })
        QVERIFY2(!queued.contains(key), key);

    const std::optional<Json> cached = cachedRow(created.id);
    QVERIFY(cached);
    // The cached copy is complete, with id and times, so the new item can be opened before the
    // server knows of it.
    QCOMPARE(CatalogItem::fromJson(*cached), created);
    QCOMPARE(runTask(repo->getItem(created.id)), created);
}

void TestCatalogRepository::offlineUpdate_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<Json>("changes");
    QTest::addColumn<QString>("failure");

    QTest::newRow("price and attributes")
        << u"i1"_s
        << Json { { "basePrice", 950.5 }, { "attributes", { { "costPrice", 400 } } } } << QString();
    QTest::newRow("not cached") << u"nowhere"_s << Json { { "basePrice", 1.0 } }
                                << u"Товар недоступен офлайн — откройте его при подключении к сети"_s;
    // The cached item is rebuilt with the change before anything is stored, so a value of the
    // wrong type is caught early.
    QTest::newRow("a change of the wrong type")
        << u"i1"_s << Json { { "basePrice", "дорого" } } << u"TypeError"_s;
}

void TestCatalogRepository::offlineUpdate()
{
    QFETCH(QString, id);
    QFETCH(Json, changes);
    QFETCH(QString, failure);

    CatalogItem original = item(u"i1"_s, u"ST-1"_s, u"Стела"_s);
    original.attributes = Json { { "color", "black" } };
    original.tags = { u"sale"_s };
    seed({ original });
    const auto repo = repository(false);
    // Moves the clock after the repository is built, so updatedAt must come from the time of the
    // update and not from that of construction.
    m_clock->advance(5s);

    if (!failure.isEmpty()) {
        QCOMPARE(failureOf(repo->updateItem(id, changes)), failure);
        // A failed update leaves no trace: nothing waits in the queue and the cached item is as
        // before.
        QCOMPARE(queueRows().size(), 0);
        QCOMPARE(CatalogItem::fromJson(*cachedRow(u"i1"_s)), original);
        return;
    }

    const CatalogItem updated = runTask(repo->updateItem(id, changes));
    const QList<QueueRow> rows = queueRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].operation, u"UPDATE"_s);
    QCOMPARE(rows[0].entityId, id);
    // Just the changed keys are queued, not the whole item, so sending them later does not
    // overwrite other fields with old values.
    QCOMPARE(rows[0].payload, jsonDumpString(changes));

    CatalogItem expected = original;
    expected.basePrice = 950.5;
    expected.attributes = Json { { "costPrice", 400 } }; // replaced, not merged
    expected.updatedAt = m_clock->now();
    QCOMPARE(updated, expected);
    QCOMPARE(CatalogItem::fromJson(*cachedRow(id)), expected);
}

void TestCatalogRepository::offlineDelete()
{
    seed({ item(u"i1"_s, u"ST-1"_s, u"Стела"_s) });
    const auto repo = repository(false);
    QCOMPARE(runTask(repo->getItems(20, {})).total, 1); // warm the memo

    runTask(repo->deleteItem(u"i1"_s));

    const QList<QueueRow> rows = queueRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].operation, u"DELETE"_s);
    QCOMPARE(rows[0].entityType, u"catalog_item"_s);
    QCOMPARE(rows[0].entityId, u"i1"_s);
    // A deletion carries no payload at all; this is a null column and not an empty text.
    QCOMPARE(rows[0].payload, std::nullopt);
    QVERIFY(!cachedRow(u"i1"_s));
    QCOMPARE(failureOf(repo->getItem(u"i1"_s)), u"Item i1 not found in cache"_s);
    // The memo was warm and the clock stood still, so the empty page shows that the deletion
    // dropped it.
    QCOMPARE(runTask(repo->getItems(20, {})).total, 0);
}

void TestCatalogRepository::onlineWritesGoToServerAndCache()
{
    Json answer = itemJson(u"n1"_s, u"NEW-1"_s, u"Новая стела"_s);
    m_backend->on(u"POST"_s, u"/api/catalog/items"_s, FakeReply::json(answer, 201));
    const auto repo = repository(true);

    const CatalogItem created = runTask(repo->createItemWithId(u"n1"_s, payload()));
    // The id chosen by the caller is sent in the body, so the server and the cache use the same
    // one.
    QCOMPARE(m_backend->requests(u"POST"_s, u"/api/catalog/items"_s).first().json()["id"], "n1");
    // After an online write the cache holds the record that the server answered with.
    QCOMPARE(CatalogItem::fromJson(*cachedRow(u"n1"_s)), created);

    answer["name"] = "Переименована";
    m_backend->on(u"PUT"_s, u"/api/catalog/items/n1"_s, FakeReply::json(answer));
    const Json changes { { "name", "Переименована" } };
    runTask(repo->updateItem(u"n1"_s, changes));
    // An online update sends the changes alone, as the queue does for an offline one.
    QCOMPARE(m_backend->requests(u"PUT"_s, u"/api/catalog/items/n1"_s).first().json(), changes);
    QCOMPARE((*cachedRow(u"n1"_s))["name"], "Переименована");

    // A failed server delete keeps the cached copy and queues nothing.
    m_backend->onSequence(u"DELETE"_s, u"/api/catalog/items/n1"_s,
        { FakeReply::json(Json { { "message", "down" } }, 500), FakeReply::empty(204) });
    // The server decides first. Removing the cached copy before its answer would lose an item that
    // still exists there.
    QVERIFY(failureOf(repo->deleteItem(u"n1"_s)).startsWith(u"BackendApiException(500)"_s));
    QVERIFY(cachedRow(u"n1"_s));
    runTask(repo->deleteItem(u"n1"_s));
    QVERIFY(!cachedRow(u"n1"_s));

    // Online writes the server answered never touch the queue, not even with a failure.
    m_backend->on(u"POST"_s, u"/api/catalog/items"_s, FakeReply::json(Json::object(), 503));
    QVERIFY(failureOf(repo->createItem(payload())).startsWith(u"BackendApiException(503)"_s));
    // Counts the rows left by the whole test: the writes that succeeded and those the server
    // answered with an error all stayed out of the queue. An unreachable server is a different
    // case and does fill it.
    QCOMPARE(queueRows().size(), 0);
}

void TestCatalogRepository::writesOfAnUnreachableServerAreQueued_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("queued"); // operation and entity id ("new": a new UUID)

    QTest::newRow("createItem") << u"createItem"_s << u"CREATE new"_s;
    QTest::newRow("createItemWithId") << u"createItemWithId"_s << u"CREATE n1"_s;
    QTest::newRow("updateItem") << u"updateItem"_s << u"UPDATE i1"_s;
    QTest::newRow("deleteItem") << u"deleteItem"_s << u"DELETE i1"_s;
}

// Server down with the link up: the write takes the offline road instead of failing.
void TestCatalogRepository::writesOfAnUnreachableServerAreQueued()
{
    // The operation column picks the call below and also begins the warning that is expected.
    QFETCH(QString, operation);
    QFETCH(QString, queued);

    seed({ item(u"i1"_s, u"A-1"_s, u"Альфа"_s) });
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(u"^"_s + operation + u" server unreachable, queued offline: "_s));
    const auto repo = repository(true, unreachableBaseUrl());
    if (operation == u"createItem"_s)
        runTask(repo->createItem(payload()));
    else if (operation == u"createItemWithId"_s)
        runTask(repo->createItemWithId(u"n1"_s, payload()));
    else if (operation == u"updateItem"_s)
        runTask(repo->updateItem(u"i1"_s, Json { { "name", "Бета" } }));
    else
        runTask(repo->deleteItem(u"i1"_s));

    const QList<QueueRow> rows = queueRows();
    QCOMPARE(rows.size(), 1);
    // A new id differs on each run, so a valid UUID is replaced by the word "new" before the
    // comparison. Rows with a given id compare it as it is.
    const QString id
        = queued.endsWith(u" new"_s) && isUuid(rows[0].entityId) ? u"new"_s : rows[0].entityId;
    QCOMPARE(rows[0].operation + u' ' + id, queued);
    // Creating and updating leave a cached row, deleting removes it, just as when the repository
    // knows that it is offline.
    QCOMPARE(cachedRow(rows[0].entityId).has_value(), rows[0].operation != u"DELETE"_s);
}

void TestCatalogRepository::writesOfAWipedSessionAreDropped_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Json>("answer");

    // Twenty items fill exactly the page that runOperation() asks for.
    Json items = Json::array();
    for (int i = 1; i <= 20; ++i)
        items.push_back(itemJson(u"i%1"_s.arg(i), u"ST-%1"_s.arg(i), u"Стела %1"_s.arg(i)));
    QTest::newRow("item list") << u"getItems"_s << u"GET"_s << u"/api/catalog/items"_s
                               << Json { { "items", items }, { "total", 20 } };
    QTest::newRow("groups") << u"getGroups"_s << u"GET"_s << u"/api/catalog/groups"_s
                            << Json::array({ Json { { "id", "g1" }, { "name", "Стелы" } } });
    const Json created = itemJson(u"n1"_s, u"NEW-1"_s, u"Новая стела"_s);
    QTest::newRow("online create")
        << u"createItemWithId"_s << u"POST"_s << u"/api/catalog/items"_s << created;
    QTest::newRow("online update")
        << u"updateItem"_s << u"PUT"_s << u"/api/catalog/items/n1"_s << created;
}

// A call whose answer arrives after the sign-out's wipe writes nothing into the wiped store.
void TestCatalogRepository::writesOfAWipedSessionAreDropped()
{
    QFETCH(QString, operation);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(Json, answer);

    // Keeps the answer back until it is opened, which lets the test place the wipe between the
    // request and its answer.
    auto gate = std::make_shared<FakeGate>();
    m_backend->on(method, path, FakeReply::json(answer).heldBy(gate));
    // Starts the call without waiting for it. Running it to its end here would block for ever, as
    // the gate is still shut.
    const auto call
        = SharedFuture<QString>::fromTask(runOperation(repository(true), operation, payload()));
    // The wipe must come after the call has begun. Otherwise the call would simply belong to the
    // emptied store and might write to it.
    QVERIFY(m_backend->waitForRequests(1));
    runTask(m_database->clearAll());
    // Registered before the gate opens, since the warning comes as soon as the answer is handled.
    // If the write were not dropped, the message would be missing and the test would fail.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"local store wiped"_s));
    gate->open();
    QVERIFY(waitUntil([&] { return call.isDone(); }));
    // Dropping the cache write is no error for the caller, who still gets the server's answer.
    QVERIFY(!call.hasError());

    // Reads run after every write issued before them.
    QCOMPARE(runTask(m_database->getCachedEntities(u"catalog_item"_s)).size(), 0);
    QCOMPARE(runTask(m_database->getCachedEntities(u"catalog_group"_s)).size(), 0);
    // The next session opens a new object over the same file.
    AppDatabase next(createDatabaseConnection(m_path), m_clock);
    QCOMPARE(runTask(next.getCachedEntities(u"catalog_item"_s)).size(), 0);
    QCOMPARE(runTask(next.getCachedEntities(u"catalog_group"_s)).size(), 0);
}

void TestCatalogRepository::providersFollowTenantAndConnectivity()
{
    // Left unfinished for most of the test, so the online state is neither true nor false at
    // first. The provider below captures a copy, and completing this one still reaches it.
    Completer<bool> online;
    ProviderContainer container({
        clockProvider.overrideWithValue(m_clock),
        backendApiClientProvider.overrideWithValue(m_client),
        appDatabaseProvider.overrideWithValue(m_database),
        currentTenantIdProvider.overrideWith(
            [](Ref &ref) { return ref.watch(testTenantProvider); }),
        isOnlineProvider.overrideWith([online](Ref &) { return online.future().wait(); }),
    });
    m_backend->on(u"GET"_s, u"/api/catalog/items"_s,
        FakeReply::json(Json { { "items", Json::array({ itemJson(u"a"_s, u"PM-3-1"_s, u"А"_s) }) } }));

    // Connectivity still unknown: the server is asked.
    const auto first = container.read(catalogRepositoryProvider);
    QVERIFY(!std::dynamic_pointer_cast<CatalogRepositoryImpl>(first)->isOffline());
    QCOMPARE(runTask(first->getVariantCount(u"PM-3"_s)), 1);
    // The repeated question is answered without the server, which the request count after it
    // proves.
    QCOMPARE(runTask(first->getVariantCount(u"PM-3"_s)), 1);
    QCOMPARE(m_backend->requests(u"GET"_s, u"/api/catalog/items"_s).size(), 1);

    // Another organisation: a new datasource, so the family is asked for again.
    const auto datasource = container.read(catalogDatasourceProvider);
    // A change of tenant must replace the datasource, because the counts it remembers belong to
    // the former organisation.
    container.read(testTenantProvider.notifier())->setState(u"tenant-2"_s);
    QVERIFY(container.read(catalogDatasourceProvider) != datasource);
    const auto second = container.read(catalogRepositoryProvider);
    QVERIFY(second != first);
    QCOMPARE(runTask(second->getVariantCount(u"PM-3"_s)), 1);
    // One request per tenant makes two: the count remembered for the first was not reused for the
    // second.
    QCOMPARE(m_backend->requests(u"GET"_s, u"/api/catalog/items"_s).size(), 2);

    // Offline reported: a new repository that stays off the server.
    online.complete(false);
    const auto third = container.read(catalogRepositoryProvider);
    // The online flag is fixed when a repository is made, so a change of connectivity has to give
    // a new one.
    QVERIFY(third != second);
    QVERIFY(std::dynamic_pointer_cast<CatalogRepositoryImpl>(third)->isOffline());
}

void TestCatalogRepository::memoForgetsAFailedRead()
{
    seed({ item(u"a"_s, u"A-1"_s, u"Альфа"_s) });
    const auto repo = repository(false);
    {
        // The table gone for a moment: the read fails...
        SQLite::Database file(m_path.toStdString(), SQLite::OPEN_READWRITE);
        // The scope closes this second connection before the repository reads, so that it holds no
        // lock on the file.
        file.exec("ALTER TABLE cached_entities RENAME TO cached_entities_away");
    }
    // An error in the local store itself is passed to the caller and not turned into an empty
    // page.
    QVERIFY(failureOf(repo->getItems(20, {})).contains(u"no such table"_s));
    {
        SQLite::Database file(m_path.toStdString(), SQLite::OPEN_READWRITE);
        file.exec("ALTER TABLE cached_entities_away RENAME TO cached_entities");
    }
    // ...and the next read, well within 30 seconds, reads again instead of failing again.
    QCOMPARE(idsOf(runTask(repo->getItems(20, {})).items), u"a"_s);
}

void TestCatalogRepository::groupSummaryKeepsCachedDetails()
{
    // Stands for a group whose details came with a full record. Icon, description, parent, cover
    // and sort order are missing from the list answer sent below and must survive it.
    const CatalogGroup synced { .id = u"g1"_s, .name = u"Старое имя"_s, .icon = u"grave"_s,
        .description = u"Вертикальные памятники"_s, .parentGroupId = u"root"_s,
        .coverUri = u"https://cdn.example/g1.jpg"_s, .sortOrder = 3, .count = 1 };
    const CatalogGroup root { .id = u"root"_s, .name = u"Памятники"_s, .sortOrder = 1 };
    runTask(m_local->bulkCacheGroups(m_local->wipeGuard(), { synced, root }));
    // A row that cannot be read has nothing to merge with, so the summary is expected to replace
    // it.
    runTask(m_database->upsertCachedEntity(u"catalog_group"_s, u"broken"_s, u"[1]"_s));
    Json hidden = CatalogGroup { .id = u"old"_s, .name = u"Снятая"_s, .sortOrder = 9 }.toJson();
    hidden["deleted"] = true;
    runTask(m_database->upsertCachedEntity(u"catalog_group"_s, u"old"_s, jsonDumpString(hidden)));

    // The list answer: id, name and count only.
    m_backend->on(u"GET"_s, u"/api/catalog/groups"_s,
        FakeReply::json(Json::array({ Json { { "id", "g1" }, { "name", "Вертикальные" }, { "count", 7 } },
            Json { { "id", "g9" }, { "name", "Новая" }, { "count", 2 } },
            Json { { "id", "broken" }, { "name", "Починенная" }, { "count", 0 } } })));
    const auto groups = runTask(repository(true)->getGroups());
    // The caller gets what the server sent, three groups, and not the larger set that is in the
    // cache.
    QCOMPARE(groups.size(), 3);

    // Offline, the cached groups keep what the full records brought; the summary renewed name
    // and count, added the unknown group and replaced the unreadable row. The deleted one and
    // the broken row read before never show.
    QList<CatalogGroup> cached = runTask(m_local->getCachedGroups());
    QStringList ids;
    for (const CatalogGroup &group : cached)
        ids.append(group.id);
    // These are g1, root, g9 and broken. The row marked deleted is stored as well but stays
    // hidden.
    QCOMPARE(ids.size(), 4);
    // Both were added from a summary without a sort order and have 0, so their order between
    // themselves is not fixed. They are compared as a set and picked by id further down.
    QCOMPARE(QSet<QString>(ids.begin(), ids.begin() + 2), (QSet<QString> { u"g9"_s, u"broken"_s }));
    // Then follow the groups with an order of their own: root has 1 and g1 has 3.
    QCOMPARE(ids.mid(2), (QStringList { u"root"_s, u"g1"_s }));
    CatalogGroup expected = synced;
    expected.name = u"Вертикальные"_s;
    expected.count = 7;
    QCOMPARE(cached.last(), expected);
    const CatalogGroup added = ids.first() == u"g9"_s ? cached.first() : cached.at(1);
    QCOMPARE(added, (CatalogGroup { .id = u"g9"_s, .name = u"Новая"_s, .count = 2 }));
}

void TestCatalogRepository::queuedItemOutlivesA404()
{
    const auto offline = repository(false);
    runTask(offline->createItemWithId(u"n1"_s, payload()));
    // Answers each GET with 404, as a server does for an item it has never been told of.
    m_backend->on(u"GET"_s, anyPath, FakeReply::json(Json { { "message", "Not found" } }, 404));
    const auto online = repository(true);

    // Unknown to the server until its CREATE is sent: the cached copy is the item.
    QCOMPARE(runTask(online->getItem(u"n1"_s)).name, u"Новая стела"_s);
    QVERIFY(cachedRow(u"n1"_s).has_value());
    // The update finds the cached copy, which shows that the 404 did not remove it.
    QCOMPARE(runTask(offline->updateItem(u"n1"_s, Json { { "name", "Стела 2" } })).name,
        u"Стела 2"_s);

    // Once nothing queued names it, a 404 means the item is gone.
    for (const OfflineQueueData &row : runTask(m_database->getPendingOperations()))
        runTask(m_database->markOperationSynced(row.id));
    // The same request as before now fails, because no waiting operation explains why the server
    // does not know the item.
    QCOMPARE(failureOf(online->getItem(u"n1"_s)),
        BackendApiException::textForm(404, u"{\"message\":\"Not found\"}"_s));
    QVERIFY(!cachedRow(u"n1"_s).has_value());
}

void TestCatalogRepository::failedCacheWriteAfterServerSaveIsOnlyLogged()
{
    Json saved = itemJson(u"s1"_s, u"S-1"_s, u"Сохранённая"_s);
    m_backend->on(u"POST"_s, u"/api/catalog/items"_s, FakeReply::json(saved, 201));
    seed({ item(u"a"_s, u"A-1"_s, u"Альфа"_s) }); // the database exists before the table goes
    {
        SQLite::Database file(m_path.toStdString(), SQLite::OPEN_READWRITE);
        // With the table gone, storing the server's answer must fail, while the server has already
        // accepted the item.
        file.exec("DROP TABLE cached_entities");
    }
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(u"^cacheItem after remote write failed for s1: "_s));
    // The server has the item: the save succeeded, once.
    QCOMPARE(runTask(repository(true)->createItemWithId(u"s1"_s, payload())).id, u"s1"_s);
    // Passing on the cache error would invite the user to save again and create the item twice.
    // One request shows that the repository does not repeat the save either.
    QCOMPARE(m_backend->requests(u"POST"_s, u"/api/catalog/items"_s).size(), 1);
}

LAPIDOR_TEST_GUILESS_MAIN(TestCatalogRepository)
} // namespace tst_catalog_repository
#include "tst_catalog_repository.moc"
