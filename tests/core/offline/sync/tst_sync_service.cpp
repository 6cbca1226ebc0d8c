/*
 * Runs SyncService against a fake HTTP backend and a real SQLite file, in both directions: pulling
 * change feeds and id lists into the cache, and replaying the queue of offline changes to the
 * server. A test sets up routes and rows, lets syncCache(), reconcileCache(), syncQueue() or
 * fullSync() run, then compares the returned SyncResult, the requests the backend recorded and
 * what the database holds. Gates hold an answer back where something has to happen in the middle
 * of a run. The program is also its own child process: started with --replay-child, main() only
 * replays the queue, which lets one test kill a replay halfway.
 */
#include "core/async/shared_future.h"
#include "core/network/backend_api_client.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/offline/sync/order_line_gates.h"
#include "core/offline/sync/sync_operation_rejected.h"
#include "core/offline/sync/sync_service.h"
#include "core/storage/secure_storage_keys.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <mutex>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

using namespace lapidor;
using namespace lapidor::test;
using Json = nlohmann::ordered_json;

namespace {

// A complete record that the catalog_item handler accepts as it is. Tests change single fields of
// it to get a deleted, malformed or regrouped one.
Json serverItem(const QString &id, const QString &name = QStringLiteral("Стела"))
{
    return Json{{"id", id.toStdString()},
                {"code", "ST-1"},
                {"group", "monuments"},
                {"name", name.toStdString()},
                {"uom", "шт"},
                {"basePrice", 100.0},
                {"createdAt", "2026-01-01T00:00:00.000Z"},
                {"updatedAt", "2026-01-02T00:00:00.000Z"}};
}

// One page of a change feed. Without a cursor the key is left out altogether rather than set to
// null, which is what the tests of unfinished pages build on. Ids in deletedIds are a second way
// to report deletions, next to records that carry a deleted flag.
Json page(Json items, bool hasMore, std::optional<Json> cursor = std::nullopt,
          Json deletedIds = Json::array())
{
    Json p{{"items", std::move(items)}, {"deletedIds", std::move(deletedIds)}, {"hasMore", hasMore}};
    if (cursor)
        p["cursor"] = *cursor;
    return p;
}

// A queued item creation: the server's form without the server's fields.
Json itemPayload()
{
    // The id given here is erased again two lines below, so its text has no effect.
    Json item = serverItem(QStringLiteral("unused"));
    item.erase("id");
    item.erase("createdAt");
    item.erase("updatedAt");
    return item;
}

Json emptyPage()
{
    return page(Json::array(), false);
}

QString itemId(int n)
{
    // Five digits with leading zeros make text order equal number order: item-00003 sorts before
    // item-00150, while item-3 would come after item-150. The number starts at the sixth
    // character, which the paging routes below rely on when they read it back.
    return QStringLiteral("item-%1").arg(n, 5, 10, QLatin1Char('0'));
}

// Gives clearAll() a result, so that it can be held in a SharedFuture<bool>. The pointer is taken
// by value because the coroutine keeps its own copy of it across the suspension, whatever the
// caller does with its own.
QCoro::Task<bool> wipe(std::shared_ptr<AppDatabase> db)
{
    co_await db->clearAll();
    co_return true;
}

} // namespace

// QtTest runs init() and cleanup() around every test function and every data row, so each row has
// its own database file, backend and client. That lets the tests count requests from zero and
// expect fixed sets of cached ids.
class TestSyncService : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<FakeBackend> backend;
    std::shared_ptr<FakeSecureStore> store;
    std::shared_ptr<AppDatabase> db;
    // The service takes this pointer when it is created, so a test that needs another client has
    // to replace it before calling service().
    std::shared_ptr<BackendApiClient> api;

    std::shared_ptr<SyncService> service(const QString &tenant = QStringLiteral("t-1"))
    {
        // A new object at every call. Tests of what one service remembers or shares between calls
        // keep the returned pointer and use it again.
        return std::make_shared<SyncService>(db, tenant, api);
    }

    // The service of a version that cannot send that type yet.
    std::shared_ptr<SyncService> serviceWithout(const QString &entityType)
    {
        // The default handlers are copied before the type is taken out, so services made by
        // service() still know it.
        auto handlers = std::make_shared<SyncHandlers>(*defaultSyncHandlers());
        handlers->entities.remove(entityType);
        return std::make_shared<SyncService>(db, QStringLiteral("t-1"), api, handlers);
    }

    // Answers every change feed and id list with an empty page; routes added later win.
    void serveEmptyFeeds()
    {
        // The path of an id list, such as /api/catalog/sync/items/ids, matches this pattern too.
        // The one below therefore has to be registered after it, or a reconcile would get a page
        // without ids.
        backend->on("GET", QRegularExpression("/api/.*/sync.*"), FakeReply::json(emptyPage()));
        backend->on("GET", QRegularExpression("/api/.*/ids"),
                    FakeReply::json(Json{{"ids", Json::array()}, {"hasMore", false}}));
    }

    QList<qint64> pendingIds()
    {
        // Keeps the order in which the database hands out the rows. Comparisons against this list
        // check the queue order as well as its content.
        QList<qint64> ids;
        for (const auto &row : runTask(db->getPendingOperations()))
            ids << row.id;
        return ids;
    }

    // The row's stored error text; empty when there is none.
    QString storedError(qint64 id)
    {
        // Reads the file over a connection of its own, because the text is also wanted for rows
        // that have left the queue and no longer appear among the pending operations.
        SQLite::Database raw(dir->filePath("lapidor.db").toStdString());
        SQLite::Statement query(raw, R"(SELECT "error_message" FROM "offline_queue" WHERE "id" = ?)");
        // The cast picks one overload of bind: where int64_t is long, a qint64, being long long,
        // would fit several of them equally well.
        query.bind(1, static_cast<int64_t>(id));
        if (!query.executeStep() || query.getColumn(0).isNull())
            return {};
        return QString::fromStdString(query.getColumn(0).getString());
    }

    QStringList cachedIds(const QString &type)
    {
        QStringList ids;
        for (const auto &row : runTask(db->getCachedEntities(type)))
            ids << row.entityId;
        // Sorted, so the expected lists do not depend on the order in which the cache returns its
        // rows.
        ids.sort();
        return ids;
    }

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        backend = std::make_unique<FakeBackend>();
        // The backend accepts only requests with the token that the store gives to the client, so
        // every test that gets an answer has also sent its credentials.
        backend->requireBearerToken(QStringLiteral("token-1"));
        store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, QStringLiteral("token-1"));
        // A file rather than a database in memory, because several tests open it a second time:
        // through a raw connection, another AppDatabase or another process.
        db = std::make_shared<AppDatabase>(createDatabaseConnection(dir->filePath("lapidor.db")));
        api = std::make_shared<BackendApiClient>(backend->baseUrl(), store, Clock::system());
    }

    void cleanup()
    {
        // Client and database go before the backend. The directory is left to the next init(), so
        // the file is still there while the database closes.
        api.reset();
        db.reset();
        backend.reset();
    }

    void withoutOrganisationNothingHappens()
    {
        // An empty organisation ends even the full synchronisation at once, with a result equal to
        // a fresh one and nothing sent.
        const SyncResult result = runTask(service(QString())->fullSync());
        QCOMPARE(result, SyncResult{});
        QCOMPARE(backend->requestCount(), 0);
    }

    void pullWalksPagesWritesAndDeletes()
    {
        // Two cached rows for the two ways of deletion: gone-1 comes back as a record marked
        // deleted, gone-2 only as an id in the second page's deletedIds.
        runTask(db->upsertCachedEntity("catalog_item", "gone-1", "{}"));
        runTask(db->upsertCachedEntity("catalog_item", "gone-2", "{}"));
        Json deleted = serverItem("gone-1");
        deleted["deleted"] = true;
        // A price given as text is refused by the handler. The record is skipped with a warning
        // and the rest of its page is still written.
        Json malformed = serverItem("bad");
        malformed["basePrice"] = "not a number";
        serveEmptyFeeds();
        // Two pages, the first with hasMore and a cursor. Between them they carry two good
        // records, a deletion, one record without an id and a malformed one.
        backend->onSequence(
            "GET", "/api/catalog/sync/items",
            {FakeReply::json(page(Json::array({serverItem("a"), deleted, Json{{"name", "no id"}}}),
                                  true,
                                  Json{{"updatedAt", "2026-03-01T10:00:00.123456Z"}, {"id", "a"}})),
             FakeReply::json(page(Json::array({serverItem("b"), malformed}), false,
                                  Json{{"updatedAt", "2026-03-02T10:00:00.000Z"}, {"id", "b"}},
                                  Json::array({"gone-2"})))});

        // Messages announced here must really come, otherwise QtTest fails the test; both warnings
        // are thus part of what is checked.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("skipped malformed bad"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("skipped 2 of 4 record"));
        const SyncResult result = runTask(serviceWithout("engraving_template")->syncCache());

        const auto calls = backend->requests("GET", "/api/catalog/sync/items");
        QCOMPARE(calls.size(), 2);
        // With no mark stored, the first request has only the page size. The second carries both
        // parts of the cursor, the time with all six decimals exactly as received.
        QCOMPARE(calls[0].query, (QList<QPair<QString, QString>>{{"limit", "500"}}));
        QCOMPARE(calls[1].query, (QList<QPair<QString, QString>>{
                                     {"updatedSince", "2026-03-01T10:00:00.123456Z"},
                                     {"afterId", "a"},
                                     {"limit", "500"}}));
        QCOMPARE(cachedIds("catalog_item"), (QStringList{"a", "b"}));
        QCOMPARE(result.counts.value("catalog_item"), 4); // a, gone-1, b, bad
        QVERIFY(result.errors.isEmpty());
        // The mark is the cursor time of the last page, 2 March, and not that of the first one.
        const auto mark = runTask(db->getLastSynced("catalog_item"));
        QVERIFY(mark);
        QCOMPARE(mark->toUtc().toIso8601(), u"2026-03-02T10:00:00.000Z"_qs);
        // Types without a handler in this version are not asked for.
        QCOMPARE(backend->requests("GET", "/api/engraving/templates/sync").size(), 0);
    }

    void aFailingTypeIsRecordedAndTheNextStillRuns()
    {
        // 503 for the first type only. Its error is kept under the type's name, and the groups
        // that follow must be pulled all the same.
        backend->on("GET", "/api/catalog/sync/items", FakeReply::text("down", 503));
        backend->on("GET", "/api/catalog/sync/groups",
                    FakeReply::json(page(Json::array({Json{{"id", "g1"}, {"name", "Стелы"}}}), false)));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Sync catalog_item \\(backend\\) failed"));
        const SyncResult result = runTask(service()->syncCache());
        QCOMPARE(result.errors.value("catalog_item"), u"BackendApiException(503): down"_qs);
        QCOMPARE(cachedIds("catalog_group"), QStringList{"g1"});
        // A failed type gets no mark, so the next run asks for it from the beginning again and
        // misses nothing.
        QVERIFY(!runTask(db->getLastSynced("catalog_item")));
    }

    void reconcileKeepsQueuedRowsAndSkipsIncompleteWalks()
    {
        for (const char *id : {"keep", "drop", "queued"})
            runTask(db->upsertCachedEntity("catalog_item", id, "{}"));
        runTask(db->upsertCachedEntity("catalog_group", "g-drop", "{}"));
        // The row has no entity id of its own, only one inside its payload. The reconcile has to
        // look there too, or it would take the cached row for one the server deleted.
        runTask(db->enqueueOperation(std::nullopt, "catalog_item", "CREATE",
                                     QStringLiteral(R"({"id":"queued"})")));
        // Of the three cached items the server names only keep. That would leave two to remove,
        // but queued is protected by its pending creation, so the count is 1.
        backend->on("GET", "/api/catalog/sync/items/ids",
                    FakeReply::json(Json{{"ids", Json::array({"keep"})}, {"hasMore", false}}));
        // The group walk stops without a cursor while the server says there is more.
        backend->on("GET", "/api/catalog/sync/groups/ids",
                    FakeReply::json(Json{{"ids", Json::array()}, {"hasMore", true}}));
        // Announced twice because the group walk fails in both reconciles below, and each
        // announcement covers a single message.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Reconcile catalog_group failed"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Reconcile catalog_group failed"));
        auto sync = service();
        const SyncResult first = runTask(sync->reconcileCache());
        QCOMPARE(cachedIds("catalog_item"), (QStringList{"keep", "queued"}));
        QCOMPARE(first.counts.value("catalog_item"), 1);
        // An empty list with more to come says nothing about which groups still exist, so the
        // cached group stays.
        QCOMPARE(cachedIds("catalog_group"), QStringList{"g-drop"});
        QVERIFY(first.errors.contains("catalog_group"));

        // Within 24 hours the reconciled type is not asked again; the failed one is.
        backend->clearRequests();
        // The same service runs again at once. The items got a mark and are left alone, while the
        // groups, having none, are asked for once more.
        runTask(sync->reconcileCache());
        QCOMPARE(backend->requests("GET", "/api/catalog/sync/items/ids").size(), 0);
        QCOMPARE(backend->requests("GET", "/api/catalog/sync/groups/ids").size(), 1);
    }

    // A page of the id walk that leaves the end of the list unknown fails the type's walk: it
    // deletes nothing and writes no reconcile mark, so the type is tried again next time.
    void idWalkWithUnknownEndDeletesNothing_data()
    {
        QTest::addColumn<Json>("pages");
        QTest::addColumn<bool>("complete");

        // In these initialiser lists {"keep"} is an array with one string, so the page reads ids:
        // ["keep"]. It is a valid first page that promises another one.
        const Json first{{"ids", {"keep"}}, {"cursor", "keep"}, {"hasMore", true}};
        QTest::newRow("two pages, the last one ends it")
            << Json::array({first, Json{{"ids", Json::array()}, {"hasMore", false}}}) << true;
        QTest::newRow("second page without hasMore")
            << Json::array({first, Json{{"ids", Json::array()}}}) << false;
        QTest::newRow("hasMore missing") << Json::array({Json{{"ids", {"keep"}}}}) << false;
        // The text "false" is not taken for the boolean: reading it as the end of the list would
        // let the reconcile delete the row the page does not name.
        QTest::newRow("hasMore not a boolean")
            << Json::array({Json{{"ids", {"keep"}}, {"hasMore", "false"}}}) << false;
        QTest::newRow("hasMore null")
            << Json::array({Json{{"ids", {"keep"}}, {"hasMore", nullptr}}}) << false;
        QTest::newRow("ids missing") << Json::array({Json{{"hasMore", false}}}) << false;
        QTest::newRow("ids not a list")
            << Json::array({Json{{"ids", "keep"}, {"hasMore", false}}}) << false;
        QTest::newRow("page not an object") << Json::array({Json::array({"keep"})}) << false;
        QTest::newRow("more pages but no cursor")
            << Json::array({Json{{"ids", {"keep"}}, {"hasMore", true}}}) << false;
        QTest::newRow("more pages, empty cursor")
            << Json::array({Json{{"ids", {"keep"}}, {"cursor", ""}, {"hasMore", true}}}) << false;
        QTest::newRow("more pages, cursor not a text")
            << Json::array({Json{{"ids", {"keep"}}, {"cursor", 7}, {"hasMore", true}}}) << false;
    }

    void idWalkWithUnknownEndDeletesNothing()
    {
        QFETCH(Json, pages);
        QFETCH(bool, complete);

        // One row the server names and one it does not. The second may go only when the list was
        // walked to its end; on any doubt both stay.
        for (const char *id : {"keep", "drop"})
            runTask(db->upsertCachedEntity("catalog_item", id, "{}"));
        serveEmptyFeeds();
        QList<FakeReply> replies;
        for (const Json &p : pages)
            replies << FakeReply::json(p);
        // Added after the general id route, the sequence takes the place of its empty answer for
        // the items, while the other types still get that one.
        backend->onSequence("GET", "/api/catalog/sync/items/ids", replies);
        // Announced only for the failing rows, since a message that never comes would fail the
        // complete one.
        if (!complete)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Reconcile catalog_item failed"));

        const SyncResult result = runTask(service()->reconcileCache());
        // As many requests as prepared pages: the walk reads up to the page that breaks it and
        // neither repeats it nor goes on behind it.
        QCOMPARE(backend->requests("GET", "/api/catalog/sync/items/ids").size(),
                 qsizetype(pages.size()));
        QCOMPARE(backend->unexpectedRequests(), QStringList());
        QCOMPARE(cachedIds("catalog_item"),
                 complete ? QStringList{"keep"} : (QStringList{"drop", "keep"}));
        QCOMPARE(result.errors.contains("catalog_item"), !complete);
        // Mark and deletion go together. Had an incomplete walk left a mark, the type would not be
        // tried again for 24 hours.
        QCOMPARE(runTask(db->getLastSynced(SyncService::reconcileMetaKey("catalog_item")))
                     .has_value(),
                 complete);
    }

    // A change-feed page that says there is more but gives no way to continue ends the type's
    // pull: what came is kept, and the mark is the last cursor time seen, so the next run asks
    // from there again.
    void pullEndsAtAPageWithoutCursor_data()
    {
        QTest::addColumn<Json>("pages");
        QTest::addColumn<QStringList>("cached");
        QTest::addColumn<QString>("mark");

        // A complete cursor, time and id. The rows below take away the cursor itself, its id or
        // its form as an object.
        const Json cursorA{{"updatedAt", "2026-03-01T10:00:00.000Z"}, {"id", "a"}};
        QTest::newRow("first page") << Json::array({page(Json::array({serverItem("a")}), true)})
                                    << QStringList{"a"} << QString();
        QTest::newRow("after a page with a cursor")
            << Json::array({page(Json::array({serverItem("a")}), true, cursorA),
                            page(Json::array({serverItem("b")}), true)})
            << QStringList{"a", "b"} << u"2026-03-01T10:00:00.000Z"_qs;
        // The time alone is not enough to ask for the next page, but it still becomes the mark:
        // 11:00 here. A cursor that is not an object yields neither.
        QTest::newRow("cursor without id")
            << Json::array({page(Json::array({serverItem("a"), serverItem("b")}), true,
                                 Json{{"updatedAt", "2026-03-01T11:00:00.000Z"}})})
            << QStringList{"a", "b"} << u"2026-03-01T11:00:00.000Z"_qs;
        QTest::newRow("cursor not an object")
            << Json::array({page(Json::array({serverItem("a"), serverItem("b")}), true, Json("b"))})
            << QStringList{"a", "b"} << QString();
    }

    void pullEndsAtAPageWithoutCursor()
    {
        QFETCH(Json, pages);
        QFETCH(QStringList, cached);
        QFETCH(QString, mark);

        serveEmptyFeeds();
        QList<FakeReply> replies;
        for (const Json &p : pages)
            replies << FakeReply::json(p);
        backend->onSequence("GET", "/api/catalog/sync/items", replies);

        const SyncResult result = runTask(service()->syncCache());
        // No request follows the page without a usable cursor, although it says there is more.
        // Asking again would only return the same page.
        QCOMPARE(backend->requests("GET", "/api/catalog/sync/items").size(),
                 qsizetype(pages.size()));
        QCOMPARE(cachedIds("catalog_item"), cached);
        // Not an error, unlike an id walk that breaks off: a pull only adds what it has read, so a
        // shortened one loses nothing, while a reconcile deletes by what is absent.
        QVERIFY(result.errors.isEmpty());
        const auto stored = runTask(db->getLastSynced("catalog_item"));
        // A missing mark is compared as an empty text, which is how the table writes it.
        QCOMPARE(stored ? stored->toUtc().toIso8601() : QString(), mark);
    }

    // A server that always has more: each walk stops at 1000 pages. The pull keeps what it got
    // and marks the last cursor; the id walk is incomplete and deletes nothing.
    void fullSyncStopsEachWalkAtAThousandPages()
    {
        // Long: ctest runs it in an entry of its own, so the whole program keeps its time.
        if (qEnvironmentVariable("LAPIDOR_LONG_WALKS_APART") == QLatin1String("1"))
            QSKIP("run in a ctest entry of its own");
        // The row to watch: the id walk never names it, so a reconcile that took a thousand pages
        // for the whole list would delete it.
        runTask(db->upsertCachedEntity("catalog_item", "cached", "{}"));
        serveEmptyFeeds();
        // Page n (from 1) continues after "p<n-1>" and ends at "p<n>", n seconds into the year.
        const auto pageNumber = [](const RecordedRequest &request) {
            // A request without afterId is the first and gives 1; after "p7" the digits behind the
            // letter are read and the page is 8. The cursor alone carries the position, so the
            // routes need no counter.
            const QString after = request.queryValue("afterId").value_or(QString());
            return after.isEmpty() ? 1 : after.mid(1).toInt() + 1;
        };
        const DateTime start = DateTime::parse(u"2026-01-01T00:00:00.000Z"_qs);
        backend->on("GET", "/api/catalog/sync/items", [=](const RecordedRequest &request) {
            const int n = pageNumber(request);
            return FakeReply::json(
                page(Json::array(), true,
                     Json{{"updatedAt", start.addSeconds(n).toIso8601().toStdString()},
                          {"id", "p" + std::to_string(n)}}));
        });
        // Every answer claims more pages and gives a usable cursor, so nothing but the limit on
        // pages can end this walk.
        backend->on("GET", "/api/catalog/sync/items/ids", [=](const RecordedRequest &request) {
            const std::string id = "p" + std::to_string(pageNumber(request));
            return FakeReply::json(Json{{"ids", {id}}, {"cursor", id}, {"hasMore", true}});
        });
        // The same failure is reported twice, once by the reconcile and once by the full
        // synchronisation that called it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Reconcile catalog_item failed"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("fullSync: reconcile catalog_item failed"));

        // Two walks of 1000 requests each need far more than the usual time, hence the limit of
        // 240 seconds.
        const SyncResult result = runTask(service()->fullSync(), 240'000);
        QCOMPARE(backend->requests("GET", "/api/catalog/sync/items").size(), 1000);
        QCOMPARE(backend->requests("GET", "/api/catalog/sync/items/ids").size(), 1000);
        QCOMPARE(backend->requests("GET", "/api/catalog/sync/groups").size(), 1);
        // The failed reconcile is only logged and does not show in the result of the full
        // synchronisation. The pull that stopped at its limit is no error either.
        QVERIFY(result.errors.isEmpty());
        // The last cursor seen is that of page 1000, 1000 seconds after the start: 00:16:40. The
        // next pull can go on from there.
        QCOMPARE(runTask(db->getLastSynced("catalog_item"))->toUtc().toIso8601(),
                 start.addSeconds(1000).toIso8601());
        QCOMPARE(cachedIds("catalog_item"), QStringList{"cached"});
        QVERIFY(!runTask(db->getLastSynced(SyncService::reconcileMetaKey("catalog_item"))));
    }

    void replayRecordsEachOutcome()
    {
        backend->on("PUT", "/api/catalog/items/i-1", FakeReply::json(serverItem("i-1")));
        // The server no longer has the record. For a deletion that is the wanted state, so the row
        // counts as done.
        backend->on("DELETE", "/api/catalog/items/i-4", FakeReply::json(Json::object(), 404));
        // The id and phoneKey in this payload must not reach the server: the body checked below
        // holds the name alone.
        const auto ok = runTask(db->enqueueOperation("i-1", "catalog_item", "UPDATE",
                                                     QStringLiteral(R"({"name":"A","id":"i-1","phoneKey":"x"})")));
        const auto goneAlready = runTask(db->enqueueOperation("i-4", "catalog_item", "DELETE"));
        const auto payment = runTask(db->enqueueOperation("p-1", "payment", "DELETE"));
        // A creation without a payload counts as done, even though this service has no handler for
        // the type.
        const auto emptyCreate = runTask(db->enqueueOperation("t-2", "engraving_template", "CREATE"));
        // Has to be queued last: a row that is kept for later stops the run, and whatever came
        // after it would not be replayed.
        const auto task = runTask(db->enqueueOperation("t-1", "engraving_template", "UPDATE",
                                                       QStringLiteral(R"({"name":"D"})")));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("rejected permanently"));
        const SyncResult result = runTask(serviceWithout("engraving_template")->syncQueue());

        QCOMPARE(backend->requests("PUT", "/api/catalog/items/i-1").first().json(), (Json{{"name", "A"}}));
        QCOMPARE(result.synced, 3); // i-1, the 404 deletion, the empty create
        QCOMPARE(result.rejected, 1); // payment
        // The rejected row is counted among the failed ones as well, so 2 stands for the payment
        // and the kept update.
        QCOMPARE(result.failed, 2);
        QCOMPARE(result.errors.value(QStringLiteral("queue_%1").arg(payment)),
                 QStringLiteral("sync-rejected: payment DELETE sync: unsupported entity type (op=%1)").arg(payment));
        // A type without a handler yet is kept for a later version.
        QVERIFY(result.errors.value(QStringLiteral("queue_%1").arg(task)).contains("kept pending"));
        // Done and rejected rows have both left the queue; only the update that waits for a
        // handler is still in it.
        QCOMPARE(pendingIds(), QList<qint64>{task});
        Q_UNUSED(ok);
        Q_UNUSED(goneAlready);
        Q_UNUSED(emptyCreate);
    }

    // Rows that can never go through leave the queue, and the run goes on.
    void permanentRejectionsLetTheRunGoOn_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status"); // the server's answer to the row; 0: none is sent
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("error");
        const QString name = QStringLiteral(R"({"name":"B"})");
        QTest::newRow("400") << "UPDATE" << 400 << name << R"(BackendApiException(400): {"message":"bad"})";
        QTest::newRow("409") << "UPDATE" << 409 << name << R"(BackendApiException(409): {"message":"bad"})";
        QTest::newRow("422") << "UPDATE" << 422 << name << R"(BackendApiException(422): {"message":"bad"})";
        QTest::newRow("update of a record the server does not have")
            << "UPDATE" << 404 << name << R"(BackendApiException(404): {"message":"bad"})";
        QTest::newRow("create answered 422") << "CREATE" << 422 << "item"
                                             << R"(BackendApiException(422): {"message":"bad"})";
        // Status 0 marks the rows that are turned down before anything is sent. They never reach
        // the routes, which is checked by the number of requests.
        QTest::newRow("payload not an object") << "UPDATE" << 0 << "[1,2]" << "invalid json payload";
        // An empty error means that the text is not compared with a fixed one. It still has to be
        // the same in the result and in the database.
        QTest::newRow("payload value of the wrong kind") << "CREATE" << 0 << R"({"name":5})" << "";
    }
    void permanentRejectionsLetTheRunGoOn()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QString, payload);
        QFETCH(QString, error);
        const Json refusal{{"message", "bad"}};
        // Both routes give the same refusal, so the row gets it whether it is sent as an update or
        // as a creation.
        backend->on("PUT", "/api/catalog/items/i-2", FakeReply::json(refusal, status));
        backend->on("POST", "/api/catalog/items", FakeReply::json(refusal, status));
        backend->on("PUT", "/api/catalog/items/next", FakeReply::json(serverItem("next")));
        // The table only says item; the full creation is built here, because the record must be
        // complete enough to be sent and refused by the server.
        if (payload == "item")
            payload = QString::fromStdString(itemPayload().dump());
        // Creations are queued without an entity id, updates against i-2, for which the refusing
        // route is set up.
        const auto failing = runTask(db->enqueueOperation(
            operation == "CREATE" ? std::nullopt : std::optional<QString>("i-2"), "catalog_item",
            operation, payload));
        // A good row behind the bad one. That it is sent and counted shows the run did not stop at
        // the rejection.
        const auto next = runTask(db->enqueueOperation("next", "catalog_item", "UPDATE", QStringLiteral(R"({"name":"N"})")));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("rejected permanently"));
        // A payload that is a list causes a second warning, from decoding it, before the one about
        // the rejection.
        if (payload.startsWith(u'['))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("decoded to list"));
        const SyncResult result = runTask(service()->syncQueue());

        QCOMPARE(result.rejected, 1);
        QCOMPARE(result.failed, 1);
        QCOMPARE(result.synced, 1);
        if (!error.isEmpty())
            QCOMPARE(result.errors.value(QStringLiteral("queue_%1").arg(failing)), error);
        // Sent exactly once, as POST or PUT, or not at all when the payload alone decides. A
        // permanent refusal is not tried a second time.
        QCOMPARE(backend->requests("POST", "/api/catalog/items").size() + backend->requests("PUT", "/api/catalog/items/i-2").size(),
                 status == 0 ? 0 : 1);
        QCOMPARE(backend->requests("PUT", "/api/catalog/items/next").size(), 1);
        QCOMPARE(pendingIds(), QList<qint64>{});
        // The reason is stored with the row too, so it can still be read after the row has left
        // the queue.
        QCOMPARE(storedError(failing), result.errors.value(QStringLiteral("queue_%1").arg(failing)));
        Q_UNUSED(next);
    }

    // A row that may still go through stops the run: nothing queued after it overtakes it.
    void retriedFailuresStopTheRun_data()
    {
        QTest::addColumn<QString>("entityType");
        QTest::addColumn<int>("status"); // 0: the connection is refused
        QTest::newRow("500") << "catalog_item" << 500;
        QTest::newRow("503") << "catalog_item" << 503;
        QTest::newRow("408") << "catalog_item" << 408;
        QTest::newRow("429") << "catalog_item" << 429;
        // 403 belongs to the answers worth another try, with timeouts, rate limits and server
        // errors, and not to the refusals of the table above.
        QTest::newRow("403") << "catalog_item" << 403;
        QTest::newRow("network") << "catalog_item" << 0;
        // Nothing is sent for this row, so its status is never used; the missing handler alone
        // holds it back.
        QTest::newRow("no handler in this version") << "engraving_template" << 200;
    }
    void retriedFailuresStopTheRun()
    {
        QFETCH(QString, entityType);
        QFETCH(int, status);
        // The temporary backend lives only to the end of the statement that reads its address.
        // Afterwards the port is closed and a connection to it is refused.
        if (status == 0) {
            // A port that nothing listens on any more.
            const QString deadUrl = std::make_unique<FakeBackend>()->baseUrl();
            api = std::make_shared<BackendApiClient>(deadUrl, store, Clock::system());
        }
        backend->on("PUT", "/api/catalog/items/i-1", FakeReply::json(Json{{"message", "later"}}, status));
        backend->on("PUT", "/api/catalog/items/i-2", FakeReply::json(serverItem("i-2")));
        const auto first = runTask(db->enqueueOperation("i-1", entityType, "UPDATE", QStringLiteral(R"({"name":"A"})")));
        const auto second = runTask(db->enqueueOperation("i-2", "catalog_item", "UPDATE", QStringLiteral(R"({"name":"B"})")));

        // All rows run without the template handler; it only matters for the last one, as the
        // others use catalog items.
        const SyncResult result = runTask(serviceWithout("engraving_template")->syncQueue());

        // One failure although two rows remain: the second was never tried, so it adds nothing to
        // the counts.
        QCOMPARE(result.failed, 1);
        QCOMPARE(result.rejected, 0);
        QCOMPARE(result.synced, 0);
        QVERIFY(result.errors.contains(QStringLiteral("queue_%1").arg(first)));
        QCOMPARE(backend->requests("PUT", "/api/catalog/items/i-2").size(), 0);
        // Both rows stay in their old order, so the next run starts again with the one that
        // failed.
        QCOMPARE(pendingIds(), (QList<qint64>{first, second}));
        QVERIFY(!storedError(first).isEmpty());
        QCOMPARE(storedError(second), QString()); // untouched
    }

    // One 503 on a group made offline: its items wait and then follow the server's id.
    void aFailedGroupCreationHoldsBackItsItems()
    {
        // The group has a local id in its payload, and the three items below name it as theirs
        // before the server knows it.
        runTask(db->enqueueOperation(std::nullopt, "catalog_group", "CREATE",
                                     QStringLiteral(R"({"id":"local-group","name":"Новая"})")));
        for (const QString id : {"local-1", "local-2", "local-3"}) {
            Json item = itemPayload();
            item["code"] = id.toStdString(); // codes are unique
            item["group"] = "local-group";
            runTask(db->enqueueOperation(id, "catalog_item", "CREATE", QString::fromStdString(item.dump())));
        }
        backend->on("POST", "/api/catalog/groups", FakeReply::json(Json{{"id", "srv-group"}, {"name", "Новая"}}));
        // Sends back the id and the group of the request, so the answer changes nothing about the
        // item.
        backend->on("POST", "/api/catalog/items", [](const RecordedRequest &request) {
            Json created = serverItem(QString::fromStdString(request.json().value("id", "")));
            created["group"] = request.json()["group"];
            return FakeReply::json(created, 201);
        });
        // Registered last, this sequence answers first and with one reply only. Once it is used
        // up, the route above it takes the second try.
        backend->onSequence("POST", "/api/catalog/groups", {FakeReply::text("busy", 503)});

        auto sync = service();
        const SyncResult first = runTask(sync->syncQueue());
        QCOMPARE(first.failed, 1);
        QCOMPARE(first.rejected, 0);
        // Sending the items now would name a group the server has never heard of. All four rows
        // stay pending instead.
        QCOMPARE(backend->requests("POST", "/api/catalog/items").size(), 0);
        QCOMPARE(pendingIds().size(), 4);

        const SyncResult second = runTask(sync->syncQueue());
        QCOMPARE(second.synced, 4);
        QCOMPARE(second.failed, 0);
        const auto items = backend->requests("POST", "/api/catalog/items");
        QCOMPARE(items.size(), 3);
        // The server gave the group another id than the local one, and the queued items were
        // rewritten to it before they went out.
        for (const auto &request : items)
            QCOMPARE(request.json().value("group", ""), std::string("srv-group"));
    }

    // The later rows of the same record keep their order after a failure: a deletion never
    // goes ahead of the creation, nor an older value after a newer one.
    void laterChangesWaitForAFailedOne_data()
    {
        // Each row describes two changes to the same record i-1, of which the first meets a single
        // 503.
        QTest::addColumn<QString>("firstOperation");
        QTest::addColumn<QString>("secondOperation");
        QTest::addColumn<QStringList>("secondRun"); // requests of the next run, in order
        QTest::newRow("creation, then deletion") << "CREATE" << "DELETE"
                                                 << QStringList{"POST /api/catalog/items", "DELETE /api/catalog/items/i-1"};
        // The update lines carry the name that was sent, since method and path are the same for
        // both and would not show their order.
        QTest::newRow("two updates") << "UPDATE" << "UPDATE"
                                     << QStringList{"PUT /api/catalog/items/i-1 old", "PUT /api/catalog/items/i-1 new"};
    }
    void laterChangesWaitForAFailedOne()
    {
        QFETCH(QString, firstOperation);
        QFETCH(QString, secondOperation);
        QFETCH(QStringList, secondRun);
        const Json created = itemPayload();
        backend->on("POST", "/api/catalog/items", FakeReply::json(serverItem("i-1"), 201));
        backend->on("PUT", "/api/catalog/items/i-1", FakeReply::json(serverItem("i-1")));
        backend->on("DELETE", "/api/catalog/items/i-1", FakeReply::empty(204));
        // Takes whatever request on the items comes first, by any method, and answers 503 once.
        // After that the routes registered above apply.
        backend->onSequence("*", QRegularExpression("/api/catalog/items.*"), {FakeReply::text("busy", 503)});
        runTask(db->enqueueOperation("i-1", "catalog_item", firstOperation,
                                     firstOperation == "CREATE" ? QString::fromStdString(created.dump())
                                                                : QStringLiteral(R"({"name":"old"})")));
        // A deletion is queued without a payload, an update with the newer name.
        runTask(db->enqueueOperation("i-1", "catalog_item", secondOperation,
                                     secondOperation == "DELETE" ? std::optional<QString>()
                                                                 : QStringLiteral(R"({"name":"new"})")));

        auto sync = service();
        QCOMPARE(runTask(sync->syncQueue()).failed, 1);
        // Exactly one request: the second change was held back and not merely sent and refused.
        QCOMPARE(backend->requestCount(), 1);
        backend->clearRequests();
        QCOMPARE(runTask(sync->syncQueue()).synced, 2);
        QStringList sent;
        for (const auto &request : backend->requests()) {
            // Builds the line the table expects, such as "PUT /api/catalog/items/i-1 old"; the
            // other methods show only method and path.
            QString line = request.method + u' ' + request.path;
            if (request.method == "PUT")
                line += u' ' + QString::fromStdString(request.json().value("name", ""));
            sent << line;
        }
        QCOMPARE(sent, secondRun);
        QCOMPARE(pendingIds(), QList<qint64>{});
    }

    // The key is the row's: the same on every send, stored before the first one (also for a
    // row queued before keys existed); a row done after a failure keeps no error text.
    void replayedCreationsCarryTheRowsKey()
    {
        const auto queued = runTask(db->enqueueOperation(std::nullopt, "catalog_item", "CREATE",
                                                         QString::fromStdString(itemPayload().dump())));
        const auto legacy = runTask(db->enqueueOperation(std::nullopt, "catalog_group", "CREATE",
                                                         QStringLiteral(R"({"id":"g1","name":"Стелы"})")));
        {
            // Takes the key away again, which gives the row the form of one queued before keys
            // existed. The block closes this second connection before the service starts to write.
            SQLite::Database raw(dir->filePath("lapidor.db").toStdString(), SQLite::OPEN_READWRITE);
            raw.exec("UPDATE offline_queue SET idempotency_key = NULL WHERE id = " + std::to_string(legacy));
        }
        backend->on("POST", "/api/catalog/items", FakeReply::json(serverItem("srv-1"), 201));
        backend->on("POST", "/api/catalog/groups", FakeReply::json(Json{{"id", "g1"}, {"name", "Стелы"}}, 201));
        // One 503 for the group, so that its creation goes out twice and the two keys can be
        // compared.
        backend->onSequence("POST", "/api/catalog/groups", {FakeReply::text("busy", 503)});

        const auto rows = runTask(db->getPendingOperations());
        const QString key = rows.at(0).idempotencyKey.value_or(QString());
        // QUuid::fromString gives the null id for a text that is no UUID, so this checks the form
        // of the key as well as its presence.
        QVERIFY(!QUuid::fromString(key).isNull());
        QVERIFY(!rows.at(1).idempotencyKey);

        auto sync = service();
        // The item goes through in this run and only the group fails, which leaves the group as
        // the first pending row below.
        QCOMPARE(runTask(sync->syncQueue()).failed, 1);
        // Read between the two runs: the key was written to the row although its send failed. Had
        // it been made for each request, a second send would look like a new creation.
        const QString legacyKey = runTask(db->getPendingOperations()).at(0).idempotencyKey.value_or(QString());
        QVERIFY(!legacyKey.isEmpty());
        QVERIFY(legacyKey != key);
        QCOMPARE(runTask(sync->syncQueue()).synced, 1);

        QCOMPARE(backend->requests("POST", "/api/catalog/items").first().header("Idempotency-Key"), key.toUtf8());
        const auto groups = backend->requests("POST", "/api/catalog/groups");
        QCOMPARE(groups.size(), 2);
        // Both sends of the group, the failed and the successful one, carry the key found in the
        // row after the first run.
        for (const auto &request : groups)
            QCOMPARE(request.header("Idempotency-Key"), legacyKey.toUtf8());
        // The 503 had left its text in the row; success must remove it, or a finished row would
        // still look failed.
        QCOMPARE(storedError(legacy), QString());
        QCOMPARE(pendingIds(), QList<qint64>{});
        Q_UNUSED(queued);
    }

    // A creation with an id of our choosing answered 409: done when the server has the
    // record (an earlier send went through), rejected when it does not.
    void aConflictOnAChosenIdIsDoneWhenTheRecordExists_data()
    {
        QTest::addColumn<QString>("entityType");
        QTest::addColumn<bool>("exists");
        QTest::newRow("item there") << "catalog_item" << true;
        QTest::newRow("item not there") << "catalog_item" << false;
        QTest::newRow("group there") << "catalog_group" << true;
        QTest::newRow("group not there") << "catalog_group" << false;
    }
    void aConflictOnAChosenIdIsDoneWhenTheRecordExists()
    {
        QFETCH(QString, entityType);
        QFETCH(bool, exists);
        // The two types keep their chosen id in different places: the item in the row's entity id,
        // the group inside its payload.
        const bool item = entityType == "catalog_item";
        const Json conflict{{"message", "id taken"}};
        backend->on("POST", "/api/catalog/items", FakeReply::json(conflict, 409));
        backend->on("POST", "/api/catalog/groups", FakeReply::json(conflict, 409));
        // After the 409 an item is looked up by its own address.
        backend->on("GET", "/api/catalog/items/chosen",
                    exists ? FakeReply::json(serverItem("chosen")) : FakeReply::json(Json{{"message", "no"}}, 404));
        // Groups are looked for in the whole list, so a missing one shows as an empty list and not
        // as a 404.
        backend->on("GET", "/api/catalog/groups",
                    FakeReply::json(exists ? Json::array({Json{{"id", "chosen"}, {"name", "Стелы"}}}) : Json::array()));
        const auto row = runTask(db->enqueueOperation(
            item ? std::optional<QString>("chosen") : std::nullopt, entityType, "CREATE",
            item ? QString::fromStdString(itemPayload().dump())
                 : QStringLiteral(R"({"id":"chosen","name":"Стелы"})")));

        if (!exists)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("rejected permanently"));
        const SyncResult result = runTask(service()->syncQueue());
        QCOMPARE(result.synced, exists ? 1 : 0);
        // Rejected only when the lookup finds nothing; then the id was refused for another reason
        // and a further try would end the same way.
        QCOMPARE(result.rejected, exists ? 0 : 1);
        QCOMPARE(storedError(row), exists ? QString() : u"BackendApiException(409): {\"message\":\"id taken\"}"_qs);
        QCOMPARE(pendingIds(), QList<qint64>{});
    }

    // The replay is killed after the server took the creation but before its answer came;
    // the next replay sends the same key and the server keeps one record.
    void aCreationKilledMidRequestIsMadeOnce()
    {
        // What the server remembers, shared by the route and the test. The mutex guards both
        // members and is taken by the route as well as by the final check.
        struct Ledger
        {
            std::mutex mutex;
            QMap<QByteArray, Json> answers; // by Idempotency-Key
            int records = 0;
        };
        auto ledger = std::make_shared<Ledger>();
        auto gate = std::make_shared<FakeGate>();
        backend->on("POST", "/api/catalog/items", [ledger, gate](const RecordedRequest &request) {
            std::lock_guard lock(ledger->mutex);
            const QByteArray key = request.header("Idempotency-Key");
            // Without a key every send is a new record, as on a real server.
            if (!key.isEmpty() && ledger->answers.contains(key))
                return FakeReply::json(ledger->answers.value(key), 201);
            // Counted and stored before the answer is held back, so the record exists from the
            // moment the gate reports a waiting request.
            ++ledger->records;
            const Json answer = serverItem(QStringLiteral("srv-%1").arg(ledger->records));
            ledger->answers.insert(key, answer);
            // The record is committed; the answer of the first send never gets out.
            return FakeReply::json(answer, 201).heldBy(gate);
        });
        const auto row = runTask(db->enqueueOperation(std::nullopt, "catalog_item", "CREATE",
                                                      QString::fromStdString(itemPayload().dump())));

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // Starts this same program. With its name and the four arguments argc is 5, which is what
        // main() looks for; the child works on the same file and the same backend.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--replay-child"), dir->filePath("lapidor.db"), backend->baseUrl(),
                     QStringLiteral("token-1")});
        QVERIFY(child.waitForStarted());
        // A held answer means the server has made the record while the child does not know it yet:
        // the moment to kill it. The minute allows for the start of a process.
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }, 60000));
        child.kill();
        // The child has to be gone before this process replays, or both could be working on the
        // queue.
        QVERIFY(child.waitForFinished());
        // Lets go of the answer nobody waits for any more. The second send finds its key in the
        // ledger and is answered without the gate.
        gate->open();

        const SyncResult result = runTask(service()->syncQueue());
        QCOMPARE(result.synced, 1);
        const auto sends = backend->requests("POST", "/api/catalog/items");
        QCOMPARE(sends.size(), 2);
        // Equal keys show that the child had stored the key in the file before sending; one kept
        // only in its memory would have died with it.
        QCOMPARE(sends.at(1).header("Idempotency-Key"), sends.at(0).header("Idempotency-Key"));
        {
            std::lock_guard lock(ledger->mutex);
            QCOMPARE(ledger->records, 1);
        }
        QCOMPARE(pendingIds(), QList<qint64>{});
        Q_UNUSED(row);
    }

    // Callers that arrive while a replay runs share it.
    void twoCallersShareOneRun()
    {
        auto gate = std::make_shared<FakeGate>();
        backend->on("PUT", "/api/catalog/items/i-1", FakeReply::json(serverItem("i-1")).heldBy(gate));
        runTask(db->enqueueOperation("i-1", "catalog_item", "UPDATE", QStringLiteral(R"({"name":"A"})")));
        auto sync = service();
        auto first = SharedFuture<SyncResult>::fromTask(sync->syncQueue());
        // The first replay is on the wire now and held by the gate, so the second call surely
        // comes while it runs.
        QVERIFY(backend->waitForRequests(1));
        auto second = SharedFuture<SyncResult>::fromTask(sync->syncQueue());
        gate->open();
        QVERIFY(waitUntil([&] { return first.isDone() && second.isDone(); }));
        QCOMPARE(first.peek()->synced, 1);
        // The second caller receives the result of the run it joined and not an empty one of its
        // own.
        QCOMPARE(*second.peek(), *first.peek());
        QCOMPARE(backend->requestCount(), 1);
    }

    // Two services over one file, each with its own database object (as after a sign-out
    // reset), replay the queue one after the other: every row goes out once.
    void twoServicesOverOneFileReplayOnce()
    {
        for (int i = 0; i < 20; ++i) {
            // Item codes are unique on the server, so each of the twenty gets its own.
            Json item = itemPayload();
            item["code"] = "C-" + std::to_string(i);
            runTask(db->enqueueOperation(std::nullopt, "catalog_item", "CREATE", QString::fromStdString(item.dump())));
        }
        backend->on("POST", "/api/catalog/items", FakeReply::json(serverItem("srv"), 201));
        auto otherDb = std::make_shared<AppDatabase>(createDatabaseConnection(dir->filePath("lapidor.db")));
        auto one = service();
        // Own database object and another organisation, yet the same file. What keeps the two
        // replays apart has to work across service objects.
        auto other = std::make_shared<SyncService>(otherDb, QStringLiteral("t-2"), api);
        auto first = SharedFuture<SyncResult>::fromTask(one->syncQueue());
        auto second = SharedFuture<SyncResult>::fromTask(other->syncQueue());
        QVERIFY(waitUntil([&] { return first.isDone() && second.isDone(); }));
        QVERIFY(!first.hasError() && !second.hasError());
        // How the rows divide between the two is left open; only the sum counts. Replays that
        // overlapped could send rows twice and go beyond 20 requests.
        QCOMPARE(first.peek()->synced + second.peek()->synced, 20);
        QCOMPARE(backend->requests("POST", "/api/catalog/items").size(), 20);
    }

    // A done row whose mark cannot be written is not counted as synced: it stays pending,
    // with its id rewrite undone, and the run stops; the next run sends it with its key.
    void aFailedMarkStopsTheRunAndKeepsTheRow()
    {
        // Cached under its local id, so the test can see whether the change to the server's id was
        // carried out or undone.
        runTask(db->upsertCachedEntity("catalog_item", "local-1", QStringLiteral(R"({"id":"local-1"})")));
        const auto create = runTask(db->enqueueOperation("local-1", "catalog_item", "CREATE",
                                                         QString::fromStdString(itemPayload().dump())));
        const auto update = runTask(db->enqueueOperation("local-1", "catalog_item", "UPDATE",
                                                         QStringLiteral(R"({"name":"B"})")));
        backend->on("POST", "/api/catalog/items", FakeReply::json(serverItem("srv-1"), 201));
        backend->on("PUT", "/api/catalog/items/srv-1", FakeReply::json(serverItem("srv-1")));
        const auto execRaw = [&](const char *sql) {
            SQLite::Database raw(dir->filePath("lapidor.db").toStdString(), SQLite::OPEN_READWRITE);
            raw.exec(sql);
        };
        // The trigger lets SQLite refuse every update that sets a row to synced, with a text that
        // can be recognised in the result. The server has accepted the creation by then.
        execRaw(R"(CREATE TRIGGER refuse_done BEFORE UPDATE OF "synced" ON "offline_queue" )"
                R"(WHEN NEW."synced" = 1 BEGIN SELECT RAISE(ABORT, 'disk is full'); END)");

        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("Failed to mark operation .* as synced"));
        auto sync = service();
        const SyncResult first = runTask(sync->syncQueue());
        QCOMPARE(first.synced, 0);
        QCOMPARE(first.failed, 1);
        // A failed mark is reported under a key of its own ending in _db, apart from the errors of
        // the request itself.
        QVERIFY(first.errors.value(QStringLiteral("queue_%1_db").arg(create)).contains("disk is full"));
        QCOMPARE(pendingIds(), (QList<qint64>{create, update}));
        // The answer named the record srv-1. As the mark failed, the update behind it still has to
        // say local-1, because the creation will be replayed under that id.
        QCOMPARE(runTask(db->getPendingOperations()).at(1).entityId.value_or(QString()), u"local-1"_qs);
        QCOMPARE(cachedIds("catalog_item"), QStringList{"local-1"});
        // The run stopped before the update, which could only be sent once the new id is fixed.
        QCOMPARE(backend->requests("PUT", "/api/catalog/items/srv-1").size(), 0);

        execRaw("DROP TRIGGER refuse_done");
        const SyncResult second = runTask(sync->syncQueue());
        QCOMPARE(second.synced, 2);
        const auto sends = backend->requests("POST", "/api/catalog/items");
        // The creation goes out a second time, inevitably, as the row was still pending. The same
        // key lets a server recognise it as the one it already made.
        QCOMPARE(sends.size(), 2);
        QCOMPARE(sends.at(1).header("Idempotency-Key"), sends.at(0).header("Idempotency-Key"));
        // With the mark written, the rewrite holds: the cache has the server's id, and the update
        // goes to the server's address.
        QCOMPARE(cachedIds("catalog_item"), QStringList{"srv-1"});
        QCOMPARE(backend->requests("PUT", "/api/catalog/items/srv-1").size(), 1);
    }

    // A done row is marked while the next one is on the wire. When that mark fails, the row
    // sent meanwhile is not marked either: both stay pending, nothing after them is sent, and
    // the next run sends both again in queue order, so the later change still lands last.
    void aFailedMarkKeepsTheRowSentMeanwhilePending()
    {
        const auto first = runTask(db->enqueueOperation(
            "item-1", "catalog_item", "UPDATE", QStringLiteral(R"({"name":"A"})")));
        const auto second = runTask(db->enqueueOperation(
            "item-1", "catalog_item", "UPDATE", QStringLiteral(R"({"name":"B"})")));
        const auto third = runTask(db->enqueueOperation(
            "item-2", "catalog_item", "UPDATE", QStringLiteral(R"({"name":"C"})")));
        backend->on("PUT", "/api/catalog/items/item-1", FakeReply::json(serverItem("item-1")));
        backend->on("PUT", "/api/catalog/items/item-2", FakeReply::json(serverItem("item-2")));
        const auto execRaw = [&](const std::string &sql) {
            SQLite::Database raw(dir->filePath("lapidor.db").toStdString(), SQLite::OPEN_READWRITE);
            raw.exec(sql);
        };
        // Refuses the mark of the first row only. The second could be marked, so if it stays
        // pending, that is the service's doing and not the trigger's.
        execRaw(R"(CREATE TRIGGER refuse_first BEFORE UPDATE OF "synced" ON "offline_queue" )"
                R"(WHEN NEW."synced" = 1 AND OLD."id" = )"
            + std::to_string(first) + R"( BEGIN SELECT RAISE(ABORT, 'disk is full'); END)");

        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression("Failed to mark operation .* as synced"));
        auto sync = service();
        const SyncResult run = runTask(sync->syncQueue());
        QCOMPARE(run.synced, 0);
        // One failure for the first row. The second, perhaps already sent, appears neither as
        // synced nor as failed.
        QCOMPARE(run.failed, 1);
        QVERIFY(
            run.errors.value(QStringLiteral("queue_%1_db").arg(first)).contains("disk is full"));
        // Had the second row been marked, the next run would send only A again and the older name
        // would overwrite B on the server.
        QCOMPARE(pendingIds(), (QList<qint64> { first, second, third }));
        QCOMPARE(backend->requests("PUT", "/api/catalog/items/item-2").size(), 0);

        execRaw("DROP TRIGGER refuse_first");
        const SyncResult again = runTask(sync->syncQueue());
        QCOMPARE(again.synced, 3);
        QCOMPARE(pendingIds(), QList<qint64> {});
        QStringList names;
        for (const auto &request : backend->requests("PUT", "/api/catalog/items/item-1"))
            names << QString::fromStdString(
                Json::parse(request.body.toStdString())["name"].get<std::string>());
        // At least A from the first run, then A and B from the second; B may also have gone out in
        // the first, which makes four. Only the last two are fixed.
        QVERIFY2(names.size() >= 3 && names.last() == u"B"_qs, qPrintable(names.join(u',')));
        QCOMPARE(names.mid(names.size() - 2), (QStringList { u"A"_qs, u"B"_qs }));
    }

    void offlineCreatedRecordsFollowTheServersIds_data()
    {
        QTest::addColumn<int>("items");
        QTest::newRow("one item") << 1;
        // More rows than one decoding job takes: rows decoded before the rewrite, in a job run
        // while the group was on the wire, are decoded again.
        QTest::newRow("seventy items") << 70;
    }
    void offlineCreatedRecordsFollowTheServersIds()
    {
        QFETCH(int, items);
        // A group and items in it made offline, then the first item renamed, all queued.
        const auto localId = [](int n) {
            return n == 0 ? QStringLiteral("local-item") : QStringLiteral("local-item-%1").arg(n);
        };
        runTask(db->enqueueOperation(std::nullopt, "catalog_group", "CREATE",
                                     QStringLiteral(R"({"id":"local-group","name":"Новая"})")));
        QStringList serverIds;
        for (int n = 0; n < items; ++n) {
            // The cached copies name both the item and its group by local ids, and both have to
            // change with the server's answers.
            runTask(db->upsertCachedEntity(
                "catalog_item", localId(n),
                QStringLiteral(R"({"id":"%1","group":"local-group"})").arg(localId(n))));
            // Built by hand here: the local variable hides the function of the same name.
            Json itemPayload = serverItem(localId(n));
            itemPayload.erase("id");
            itemPayload.erase("createdAt");
            itemPayload.erase("updatedAt");
            itemPayload["group"] = "local-group";
            runTask(db->enqueueOperation(localId(n), "catalog_item", "CREATE",
                                         QString::fromStdString(itemPayload.dump())));
            serverIds << QString(localId(n)).replace("local-", "srv-");
        }
        // Still queued under the local id. It can only succeed if the creation's answer rewrites
        // the row before it is sent.
        runTask(db->enqueueOperation("local-item", "catalog_item", "UPDATE",
                                     QStringLiteral(R"({"name":"Переименована"})")));

        backend->on("POST", "/api/catalog/groups",
                    FakeReply::json(Json{{"id", "srv-group"}, {"name", "Новая"}}));
        backend->on("POST", "/api/catalog/items", [](const RecordedRequest &request) {
            // The payload was queued without an id, so the one read here was added from the row's
            // entity id when the creation was sent.
            const QString id = QString::fromStdString(request.json().value("id", ""));
            return FakeReply::json(serverItem(QString(id).replace("local-", "srv-")));
        });
        backend->on("PUT", "/api/catalog/items/srv-item", FakeReply::json(serverItem("srv-item")));

        const SyncResult result = runTask(service()->syncQueue());
        // The items, the group and the rename: 3 rows in the first case, 72 in the second.
        QCOMPARE(result.synced, items + 2);
        QCOMPARE(result.failed, 0);
        const auto created = backend->requests("POST", "/api/catalog/items");
        QCOMPARE(created.size(), items);
        for (const auto &request : created)
            QCOMPARE(request.json().value("group", ""), std::string("srv-group"));
        QCOMPARE(backend->requests("PUT", "/api/catalog/items/srv-item").size(), 1);
        // No update may go to the local address, which the server does not know.
        QCOMPARE(backend->requests("PUT", "/api/catalog/items/local-item").size(), 0);
        serverIds.sort();
        QCOMPARE(cachedIds("catalog_item"), serverIds);
        // The cached text itself was rewritten, not only the key it is stored under: it was saved
        // with local-group.
        const auto cached = runTask(db->getCachedEntity("catalog_item", "srv-item"));
        QVERIFY(cached->jsonData.contains("\"group\":\"srv-group\""));
    }

    void orderLineChecksRejectBeforeAnyRequest_data()
    {
        QTest::addColumn<QString>("entityType");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("reason");
        // A quantity may be absent from an update, but an explicit null asks to clear it and is
        // refused.
        QTest::newRow("qty cleared") << "order_item" << "UPDATE" << R"({"orderId":"o1","qty":null})"
                                     << "qty cannot be cleared";
        QTest::newRow("no order") << "order_item" << "CREATE" << R"({"data":{}})"
                                  << "malformed payload (orderId/data)";
        QTest::newRow("unknown status") << "order_status" << "UPDATE" << R"({"status":"IN_PROGRESS"})"
                                        << "unknown status \"IN_PROGRESS\"";
        // The number is given as text. The message shows the quotes, so that the wrong kind can be
        // told from a wrong value.
        QTest::newRow("percent as text") << "order_progress" << "UPDATE"
                                         << R"({"stage":"cut","percent":"50"})"
                                         << "malformed payload (stage=cut, percent=\"50\")";
    }
    void orderLineChecksRejectBeforeAnyRequest()
    {
        QFETCH(QString, entityType);
        QFETCH(QString, operation);
        QFETCH(QString, payload);
        QFETCH(QString, reason);
        // One row with a single flaw for each case, all against line-1. No routes are set up,
        // since none of them may lead to a request.
        const auto id = runTask(db->enqueueOperation("line-1", entityType, operation, payload));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("rejected permanently"));
        const SyncResult result = runTask(service()->syncQueue());
        QCOMPARE(result.rejected, 1);
        // The first arg() fills type, operation and reason in one pass, the second puts the row's
        // number into the remaining place.
        QCOMPARE(result.errors.value(QStringLiteral("queue_%1").arg(id)),
                 QStringLiteral("sync-rejected: %1 %2 sync: %3 (op=%4)")
                     .arg(entityType, operation, reason)
                     .arg(id));
        QCOMPARE(backend->requestCount(), 0);
    }

    void orderGates_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        QTest::newRow("new") << "NEW" << "BYN" << "";
        // An order with a blank currency is accepted, so an absent value does not count as a
        // mismatch.
        QTest::newRow("contract, empty currency") << "CONTRACT" << " " << "";
        QTest::newRow("prepaid") << "PREPAID" << "BYN"
                                 << "sync-rejected: Заказ в статусе «Предоплата» закрыт: позиции не "
                                    "редактируются (orderId=o1, gate=item-add)";
        // The code is given in small letters and appears in capitals in the refusal, so it is
        // normalised before it is compared and reported.
        QTest::newRow("euro") << "QUOTE" << "eur"
                              << "sync-rejected: Order currency mismatch for order o1: order is EUR, "
                                 "catalog prices are BYN. An order item must use the order currency "
                                 "— totalAmount is a single currency-less number and cannot mix "
                                 "currencies. (gate=item-add)";
    }
    void orderGates()
    {
        QFETCH(QString, status);
        QFETCH(QString, currency);
        QFETCH(QString, refusal);
        const Json live{{"status", status.toStdString()}, {"currency", currency.toStdString()},
                        {"totalAmount", 10.0}};
        QString got;
        // The status is asked before the currency, and the first refusal ends the block. An order
        // that passes both leaves the text empty, which the table uses for accepted.
        try {
            assertOrderAcceptsLineMutation("item-add", live, "o1");
            assertOrderCurrencyMatchesCatalog(live, "o1");
        } catch (const SyncOperationRejected &e) {
            got = QString::fromUtf8(e.what());
        }
        QCOMPARE(got, refusal);
    }

    void mergedResult_data()
    {
        QTest::addColumn<bool>("pullFailed");
        QTest::addColumn<bool>("pushFailed");
        QTest::addColumn<bool>("hasErrors");
        QTest::addColumn<QString>("error");
        QTest::newRow("both fine") << false << false << false << "";
        QTest::newRow("pull failed") << true << false << true << "pull down";
        QTest::newRow("push failed") << false << true << true << "push down";
        QTest::newRow("both failed") << true << true << true << "pull down; push down";
    }
    void mergedResult()
    {
        QFETCH(bool, pullFailed);
        QFETCH(bool, pushFailed);
        QFETCH(bool, hasErrors);
        QFETCH(QString, error);
        // A run that failed as a whole is made with failedWith(). Errors of single types are added
        // to the map below in every case, even when neither run failed.
        SyncResult pull = pullFailed ? SyncResult::failedWith("pull down") : SyncResult{};
        pull.counts.insert("catalog_item", 3);
        pull.errors.insert("catalog_group", "from pull");
        SyncResult push = pushFailed ? SyncResult::failedWith("push down") : SyncResult{};
        push.synced = 2;
        push.errors.insert("catalog_group", "from push");
        push.errors.insert("queue_7", "boom");
        const SyncResult merged = SyncService::mergeRuns(pull, push);
        // In the first case the merged map holds errors and the flag is still false: only a run
        // that failed as a whole sets it, not a failed type or row.
        QCOMPARE(merged.hasErrors, hasErrors);
        // When both failed, the pull's text comes first and the push's follows after a semicolon.
        QCOMPARE(merged.error.value_or(QString()), error);
        QCOMPARE(merged.counts.value("catalog_item"), 3);
        QCOMPARE(merged.synced, 2);
        // Both runs report an error for the same type. The pull's is kept, while queue_7, which
        // only the push has, is taken over as it is.
        QCOMPARE(merged.errors.value("catalog_group"), u"from pull"_qs);
        QCOMPARE(merged.errors.value("queue_7"), u"boom"_qs);
    }

    // A pull and reconcile of thousands of items over many pages: every page is fetched once,
    // the server's deletions reach the cache and a queued row survives them. How long the UI
    // thread waits meanwhile is the stall benchmark's (bench_sync_stall), not a timed test's.
    void aLargePullAndReconcileOverManyPages()
    {
        // Long: ctest runs it in an entry of its own, so the whole program keeps its time.
        if (qEnvironmentVariable("LAPIDOR_LONG_WALKS_APART") == QLatin1String("1"))
            QSKIP("run in a ctest entry of its own");
        constexpr int itemCount = 4000;
        constexpr int pageSize = 500;
        constexpr int goneOnServer = 150;
        // Known to the cache alone. The pull does not mention it, so only the reconcile can remove
        // it.
        runTask(db->upsertCachedEntity("catalog_item", "cached-only", "{}"));
        serveEmptyFeeds();
        const auto pageAfter = [](const RecordedRequest &request) {
            // A first request starts at 0. After "item-00499" the text behind the first five
            // characters is 499, so the next page starts at 500.
            const QString after = request.queryValue("afterId").value_or(QString());
            return after.isEmpty() ? 0 : after.mid(5).toInt() + 1;
        };
        backend->on("GET", "/api/catalog/sync/items", [=](const RecordedRequest &request) {
            const int first = pageAfter(request);
            // The last index is part of the page: 0 to 499 at first, 3500 to 3999 at the end,
            // where hasMore becomes false.
            const int last = std::min(first + pageSize, itemCount) - 1;
            Json items = Json::array();
            for (int n = first; n <= last; ++n)
                items.push_back(serverItem(itemId(n), QStringLiteral("Стела %1").arg(n)));
            return FakeReply::json(page(std::move(items), last + 1 < itemCount,
                Json{{"updatedAt", "2026-03-01T10:00:00.000Z"}, {"id", itemId(last).toStdString()}}));
        });
        // The server no longer has the first items.
        backend->on("GET", "/api/catalog/sync/items/ids", [=](const RecordedRequest &request) {
            const int first = pageAfter(request);
            const int last = std::min(first + pageSize, itemCount) - 1;
            Json ids = Json::array();
            // The first page names only 150 to 499, but its cursor is still item-00499. Leaving
            // items out does not move the borders of the pages.
            for (int n = std::max(first, goneOnServer); n <= last; ++n)
                ids.push_back(itemId(n).toStdString());
            return FakeReply::json(Json{{"ids", std::move(ids)},
                                        {"cursor", itemId(last).toStdString()},
                                        {"hasMore", last + 1 < itemCount}});
        });
        // A pending change to an item the server has dropped. Its cached row has to outlive the
        // reconcile, or the offline change would lose its record.
        runTask(db->enqueueOperation(itemId(3), "catalog_item", "UPDATE", QStringLiteral("{}")));

        auto sync = service();
        const SyncResult pulled = runTask(sync->syncCache(), 120'000);
        const SyncResult reconciled = runTask(sync->reconcileCache(), 120'000);

        QCOMPARE(pulled.counts.value("catalog_item"), itemCount);
        // 4000 items in pages of 500 are 8 requests, none repeated and none after the last page.
        QCOMPARE(backend->requests("GET", "/api/catalog/sync/items").size(), 8);
        // Gone: the row only the cache had and the items the server dropped, but the queued one.
        QCOMPARE(reconciled.counts.value("catalog_item"), 1 + goneOnServer - 1);
        const QStringList ids = cachedIds("catalog_item");
        // 4000 pulled, 150 gone and the queued one kept: 3851 rows.
        QCOMPARE(ids.size(), itemCount - goneOnServer + 1);
        // Sorted, the kept item-00003 comes first and item-00150, the first one the server still
        // has, directly after it.
        QCOMPARE(ids.first(), itemId(3));
        QCOMPARE(ids[1], itemId(goneOnServer));
        // An item of the last page, read with its text, to show that the pages were written to
        // their end and with the right content.
        const auto row = runTask(db->getCachedEntity("catalog_item", itemId(3999)));
        QVERIFY(row);
        QCOMPARE(jsonString(jsonParse(row->jsonData.toUtf8()), "name"), u"Стела 3999"_qs);
    }

    // A sign-out while a page is being written on the database thread: its wipe runs after the
    // write and removes it, and the pull asks for nothing more.
    void signOutDuringAPageWriteLeavesTheWipedCacheEmpty()
    {
        // A copy of the default handlers, in which only the step that normalises catalog items is
        // replaced. It gives the test a point in the middle of a page's write.
        auto handlers = std::make_shared<SyncHandlers>(*defaultSyncHandlers());
        const EntitySyncHandler::Normalizer normalize = handlers->entity("catalog_item")->normalize;
        std::optional<SharedFuture<bool>> wiped;
        // Set by the first record, so the wipe is asked for once although the page has two.
        // Atomic, as it is used on the database thread.
        auto asked = std::make_shared<std::atomic<bool>>(false);
        const std::shared_ptr<AppDatabase> database = db;
        // The blocking call makes the database thread wait until the UI thread has asked for the
        // wipe, which then lies behind the write in progress. It depends on the UI thread still
        // handling events, as it does inside runTask(); called on the UI thread itself it would
        // wait for ever.
        handlers->entities["catalog_item"].normalize = [&, asked, database](Json record) {
            // On the database thread: the UI thread asks for the wipe meanwhile.
            if (!asked->exchange(true))
                QMetaObject::invokeMethod(
                    this, [&] { wiped = SharedFuture<bool>::fromTask(wipe(database)); },
                    Qt::BlockingQueuedConnection);
            return normalize(std::move(record));
        };
        serveEmptyFeeds();
        // The page promises another one, so a pull that did not notice the wipe would show itself
        // by a second request.
        backend->on("GET", "/api/catalog/sync/items",
                    FakeReply::json(page(Json::array({serverItem("a"), serverItem("b")}), true,
                                         Json{{"updatedAt", "2026-03-01T10:00:00Z"}, {"id", "b"}})));

        auto sync = std::make_shared<SyncService>(db, QStringLiteral("t-1"), api, handlers);
        const SyncResult result = runTask(sync->syncCache());
        QVERIFY(wiped);
        // The wipe may end after the pull does. Without this wait the checks of the cache could
        // come too early.
        QVERIFY(waitUntil([&] { return wiped->isDone(); }));
        // The run has to report that it was cut short: no next page, no next type and no mark.
        QVERIFY(result.hasErrors);
        QCOMPARE(backend->requests("GET", "/api/catalog/sync/items").size(), 1);
        QCOMPARE(backend->requests("GET", "/api/catalog/sync/groups").size(), 0);
        QCOMPARE(cachedIds("catalog_item"), QStringList{});
        QVERIFY(!runTask(db->getLastSynced("catalog_item")));
    }

    // A page that cannot be read fails its type with the reader's error; nothing of it is
    // written and the next type still runs.
    void anUnreadablePageFailsItsType_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("error");

        const QByteArray json = "application/json";
        QTest::newRow("not JSON") << QByteArray(R"({"items":[{"id":"a"})") << json
                                  << "Invalid JSON at byte";
        // The HTTP status was 200. The 500 comes from the client, which uses it for an answer it
        // cannot use.
        QTest::newRow("a list") << QByteArray(R"([{"id":"a"}])") << json
                                << "BackendApiException(500): Backend response is not an object";
        // The byte 0xFF cannot occur anywhere in UTF-8, so the text is refused even though its
        // brackets and quotes are in order.
        QTest::newRow("not UTF-8") << QByteArray("{\"items\":[{\"id\":\"\xff\"}]}") << json
                                   << "not valid UTF-8";
        // 600 open brackets, closed correctly: only the depth is wrong, as it exceeds the limit of
        // 512.
        QTest::newRow("too deep") << QByteArray(600, '[') + QByteArray(600, ']') << json
                                  << "nested deeper than 512";
    }

    void anUnreadablePageFailsItsType()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, error);

        serveEmptyFeeds();
        backend->on("GET", "/api/catalog/sync/items", FakeReply::text(body, 200, contentType));
        backend->on("GET", "/api/catalog/sync/groups",
                    FakeReply::json(page(Json::array({Json{{"id", "g1"}, {"name", "Стелы"}}}), false)));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Sync catalog_item \\(backend\\) failed"));
        const SyncResult result = runTask(service()->syncCache());
        // Compared by a part of the text, because some messages go on with details such as the
        // position of the error.
        QVERIFY2(result.errors.value("catalog_item").contains(error),
                 qPrintable(result.errors.value("catalog_item")));
        QCOMPARE(cachedIds("catalog_item"), QStringList{});
        QCOMPARE(cachedIds("catalog_group"), QStringList{"g1"});
    }

    void signOutDuringAPullLeavesTheWipedCacheEmpty()
    {
        auto gate = std::make_shared<FakeGate>();
        serveEmptyFeeds();
        backend->on("GET", "/api/catalog/sync/items",
                    FakeReply::json(page(Json::array({serverItem("a")}), false,
                                         Json{{"updatedAt", "2026-03-01T10:00:00Z"}, {"id", "a"}}))
                        .heldBy(gate));
        auto sync = service();
        auto pull = SharedFuture<SyncResult>::fromTask(sync->syncCache());
        // The request is out and its answer held, so the wipe below falls between the question and
        // the write of the page.
        QVERIFY(backend->waitForRequests(1));
        runTask(db->clearAll()); // the sign-out's wipe
        gate->open();
        QVERIFY(waitUntil([&] { return pull.isDone(); }));
        QCOMPARE(cachedIds("catalog_item"), QStringList{});
        // A mark left over from the old session would make the next one start behind records it
        // has never received.
        QVERIFY(!runTask(db->getLastSynced("catalog_item")));
        QVERIFY(pull.peek()->hasErrors);
    }

    // The reconcile of a session that ended meanwhile removes nothing the next session cached
    // and writes no mark.
    void signOutDuringAReconcileWritesNothing()
    {
        auto gate = std::make_shared<FakeGate>();
        serveEmptyFeeds();
        // A complete and empty list, the most dangerous answer here: applied to the new session's
        // cache it would remove every item.
        backend->on("GET", "/api/catalog/sync/items/ids",
                    FakeReply::json(Json{{"ids", Json::array()}, {"hasMore", false}}).heldBy(gate));
        auto sync = service();
        auto reconcile = SharedFuture<SyncResult>::fromTask(sync->reconcileCache());
        QVERIFY(backend->waitForRequests(1));
        runTask(db->clearAll()); // the sign-out's wipe
        // The next session opens a new object over the same file and caches a row.
        AppDatabase next(createDatabaseConnection(dir->filePath("lapidor.db")));
        runTask(next.upsertCachedEntity("catalog_item", "next-session", "{}"));
        gate->open();
        QVERIFY(waitUntil([&] { return reconcile.isDone(); }));
        // Called by itself, the reconcile ends with an exception, whereas a pull that meets a wipe
        // returns a result with hasErrors set.
        QVERIFY(reconcile.hasError());
        QCOMPARE(cachedIds("catalog_item"), QStringList{"next-session"});
        // Goes through all types of the service, since a mark for just one of them would put off
        // its reconcile in the new session.
        for (const auto &spec : SyncService::typeSpecs())
            QVERIFY(!runTask(next.getLastSynced(
                SyncService::reconcileMetaKey(QString::fromLatin1(spec.entityType)))));
    }

    // After a replay the records it made are read again: an order made offline loses its
    // offline number and names its customer by the server's id, with the server's copy of
    // the customer. A record a pending change still names keeps its local form.
    void replayedCreationsAreReadAgain()
    {
        // Dated 5 January, while the server's copies below say 6 January. That is how the end of
        // the test tells which copy of the customer is embedded in the order.
        const Json localCustomer { { "id", "local-c1" }, { "fullName", "Анна" },
            { "createdAt", "2026-01-05T10:00:00Z" }, { "updatedAt", "2026-01-05T10:00:00Z" } };
        runTask(db->upsertCachedEntity(
            "customer", "local-c1", QString::fromStdString(localCustomer.dump())));
        runTask(db->upsertCachedEntity("order", "o1",
            QString::fromStdString(Json { { "id", "o1" }, { "orderNumber", "ORD-OFFLINE-o1" },
                { "customerId", "local-c1" }, { "status", "NEW" }, { "currency", "BYN" },
                { "customer", localCustomer }, { "createdAt", "2026-01-05T10:00:00Z" },
                { "updatedAt", "2026-01-05T10:00:00Z" } }
                                       .dump())));
        runTask(db->upsertCachedEntity(
            "order", "o2", QStringLiteral(R"({"id":"o2","orderNumber":"ORD-OFFLINE-o2"})")));
        runTask(db->enqueueOperation(
            "local-c1", "customer", "CREATE", QStringLiteral(R"({"fullName":"Анна"})")));
        // The orders name the customer by its local id and are queued behind its creation, so they
        // go out with srv-c1.
        runTask(db->enqueueOperation("o1", "order", "CREATE",
            QStringLiteral(R"({"customerId":"local-c1","currency":"BYN"})")));
        runTask(db->enqueueOperation("o2", "order", "CREATE",
            QStringLiteral(R"({"customerId":"local-c1","currency":"BYN"})")));
        // Fails for now: o2 has a change the server has not seen.
        runTask(db->enqueueOperation("o2", "order", "UPDATE", QStringLiteral(R"({"notes":"x"})")));

        const Json serverCustomer { { "id", "srv-c1" }, { "fullName", "Анна" },
            { "createdAt", "2026-01-06T10:00:00Z" }, { "updatedAt", "2026-01-06T10:00:00Z" } };
        const auto serverOrder = [&](const char *id, const char *number) {
            return Json { { "id", id }, { "orderNumber", number }, { "customerId", "srv-c1" },
                { "customer", serverCustomer }, { "status", "NEW" }, { "currency", "BYN" },
                { "createdAt", "2026-01-06T10:00:00Z" }, { "updatedAt", "2026-01-06T10:00:00Z" } };
        };
        backend->on("POST", "/api/customers", FakeReply::json(serverCustomer, 201));
        backend->on("GET", "/api/customers/srv-c1", FakeReply::json(serverCustomer));
        // The answers depend on the order of sending: o1 has to be created before o2, as they were
        // queued.
        backend->onSequence("POST", "/api/orders",
            { FakeReply::json(serverOrder("o1", "ORD-1"), 201),
                FakeReply::json(serverOrder("o2", "ORD-2"), 201) });
        backend->on("GET", "/api/orders/o1", FakeReply::json(serverOrder("o1", "ORD-1")));
        backend->on("GET", "/api/orders/o2", FakeReply::json(serverOrder("o2", "ORD-2")));
        backend->on("PUT", "/api/orders/o2", FakeReply::text("busy", 503));

        const SyncResult result = runTask(service()->syncQueue());
        // The customer and both orders are done, the update of o2 meets the 503. The reading back
        // still takes place after a run that failed in part.
        QCOMPARE(result.synced, 3);
        QCOMPARE(result.failed, 1);

        const Json order
            = jsonParse(runTask(db->getCachedEntity("order", "o1"))->jsonData.toUtf8());
        QCOMPARE(order.value("orderNumber", ""), std::string("ORD-1"));
        QCOMPARE(order.value("customerId", ""), std::string("srv-c1"));
        QCOMPARE(order.at("customer").value("id", ""), std::string("srv-c1"));
        QVERIFY(QString::fromStdString(order.at("customer").dump()).contains("2026-01-06"));
        // The row under the local id is gone, not just joined by a second one under the server's
        // id.
        QCOMPARE(cachedIds("customer"), QStringList { "srv-c1" });
        QCOMPARE(backend->requests("GET", "/api/customers/srv-c1").size(), 1);
        QCOMPARE(backend->requests("GET", "/api/orders/o1").size(), 1);
        // o2 waits for its change: the server's copy would hide it.
        QCOMPARE(backend->requests("GET", "/api/orders/o2").size(), 0);
        QVERIFY(runTask(db->getCachedEntity("order", "o2"))->jsonData.contains("ORD-OFFLINE-o2"));
    }

    // The records a replay made are read back four at a time, and every one is written.
    void madeRecordsAreReadBackFourAtATime()
    {
        // Seven records, so that a limit of four leaves some waiting. The cached copies have the
        // default name, which tells them from what is read back.
        for (int n = 1; n <= 7; ++n) {
            const QString id = itemId(n);
            Json payload = itemPayload();
            payload["id"] = id.toStdString();
            runTask(db->upsertCachedEntity("catalog_item", id, jsonDumpString(payload)));
            runTask(db->enqueueOperation(id, "catalog_item", "CREATE", jsonDumpString(payload)));
        }
        backend->on("POST", "/api/catalog/items", [](const RecordedRequest &request) {
            return FakeReply::json(
                serverItem(QString::fromStdString(request.json()["id"].get<std::string>())), 201);
        });
        auto gate = std::make_shared<FakeGate>();
        // Holds every single read. How many wait at the gate is then the number of reads under way
        // at once.
        backend->on("GET", QRegularExpression("/api/catalog/items/item-\\d+"),
            [gate](const RecordedRequest &request) {
                return FakeReply::json(serverItem(request.path.section(u'/', -1), "С сервера"))
                    .heldBy(gate);
            });
        auto run = SharedFuture<SyncResult>::fromTask(service()->syncQueue());
        QVERIFY(waitUntil([&] { return gate->waiting() == 4; }));
        QTest::qWait(50); // a fifth read would have gone out by now
        QCOMPARE(gate->waiting(), 4);
        gate->open();
        QVERIFY(waitUntil([&] { return run.isDone(); }));
        QCOMPARE(run.peek()->synced, 7);
        int reads = 0;
        // Each record is asked for by its own address; a total of 7 shows that the three that had
        // to wait were neither lost nor read twice.
        for (int n = 1; n <= 7; ++n)
            reads += int(backend->requests("GET", "/api/catalog/items/" + itemId(n)).size());
        QCOMPARE(reads, 7);
        // The name given only by the read route proves that the answers were written to the cache,
        // including those that came after the first four.
        for (int n = 1; n <= 7; ++n)
            QVERIFY(runTask(db->getCachedEntity("catalog_item", itemId(n)))
                        ->jsonData.contains("С сервера"));
    }

    // A wipe while a walk waits for a page ends the walk there: no further page, no mark,
    // nothing cached.
    void aWipeEndsAWalkBeforeItsNextPage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mark");
        // The mark's key also tells the two cases apart: the change feed is marked by the type's
        // name, the id list with a prefix before it.
        QTest::newRow("pull") << "/api/catalog/sync/items"
                              << "catalog_item";
        QTest::newRow("reconcile") << "/api/catalog/sync/items/ids"
                                   << "reconcile:catalog_item";
    }

    void aWipeEndsAWalkBeforeItsNextPage()
    {
        QFETCH(QString, path);
        QFETCH(QString, mark);
        const bool pull = mark == "catalog_item";
        auto gate = std::make_shared<FakeGate>();
        serveEmptyFeeds();
        // In both forms the first page has a usable cursor and says there is more, so nothing but
        // the wipe can stop the walk.
        const Json first = pull
            ? page(Json::array({ serverItem("a") }), true,
                Json { { "updatedAt", "2026-03-01T10:00:00Z" }, { "id", "a" } })
            : Json { { "ids", Json::array({ "a" }) }, { "cursor", "a" }, { "hasMore", true } };
        // Only the first request is held. A further one would be answered at once, so a walk that
        // wrongly went on would be seen in the count and not hang at the gate.
        backend->on("GET", path, [first, gate](const RecordedRequest &request) {
            return request.queryValue("afterId") ? FakeReply::json(first)
                                                 : FakeReply::json(first).heldBy(gate);
        });
        runTask(db->upsertCachedEntity("catalog_item", "a", "{}"));
        auto sync = service();
        // The full synchronisation, so that the same test covers the pull and the reconcile; the
        // other feeds answer with empty pages.
        auto run = SharedFuture<SyncResult>::fromTask(sync->fullSync());
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        runTask(db->clearAll()); // the sign-out's wipe
        gate->open();
        QVERIFY(waitUntil([&] { return run.isDone(); }));
        QCOMPARE(backend->requests("GET", path).size(), 1);
        QVERIFY(!runTask(db->getLastSynced(mark)));
        QCOMPARE(cachedIds("catalog_item"), QStringList {});
        // The wipe ends more than the walk it hits: the reconcile does not move on to the next
        // type.
        QCOMPARE(backend->requests("GET", "/api/catalog/sync/groups/ids").size(), 0);
    }
};

// The replay in a process of its own, which the kill case ends mid-request:
// --replay-child <database file> <backend base URL> <access token>
int replayChild(int argc, char **argv)
{
    // The application object has to exist before the tasks below, which need an event loop for
    // their requests.
    QCoreApplication app(argc, argv);
    auto store = std::make_shared<FakeSecureStore>();
    store->set(storagekeys::backendAccessToken, QString::fromUtf8(argv[4]));
    // The file given by the parent already holds the queued row, so this process finds its work
    // there and needs no setup of its own.
    auto db = std::make_shared<AppDatabase>(createDatabaseConnection(QString::fromLocal8Bit(argv[2])));
    auto api = std::make_shared<BackendApiClient>(QString::fromUtf8(argv[3]), store, Clock::system());
    auto sync = std::make_shared<SyncService>(db, QStringLiteral("t-1"), api);
    // Ends after two minutes at the latest, so a child that is never killed does not stay behind.
    // The result is not looked at, as the test judges by what the server received.
    runTask(sync->syncQueue(), 120000);
    return 0;
}

int main(int argc, char **argv)
{
    // Has to be decided before qExec() sees the arguments, because QtTest would not know this
    // option. Requiring exactly five entries also means that replayChild() can read argv[2] to
    // argv[4] without checks of its own.
    if (argc == 5 && qstrcmp(argv[1], "--replay-child") == 0)
        return replayChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestSyncService test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sync_service.moc"
