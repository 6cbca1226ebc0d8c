/*
 * Exercises the offline database against real SQLite files: opening and upgrading the schema, the
 * cache of entities, the queue of pending operations, the sync marks and the stream of pending
 * counts. A test gets a fresh folder and fake clock from init(), opens a database with open() and
 * waits for its tasks through runTask(). What the public methods don't show is read with query()
 * or through a second, raw connection to the same file. Tests that prepare a file by hand close
 * that connection before the database opens it, since opening is what triggers the schema check
 * and upgrade.
 */
#include "core/network/backend_api_exception.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/offline/database/tombstone_error.h"
#include "core/utils/errors.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QUuid>
#include <QtTest>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace lapidor {
// Readable QCOMPARE failures.
char *toString(const CachedEntity &row)
{
    // QCOMPARE finds these overloads by argument-dependent lookup, so they have to sit in the
    // namespace of the row types. It also frees the returned text with delete[], which is why the
    // string goes through QTest::toString and is not a pointer into a temporary.
    return QTest::toString(row.toString());
}
char *toString(const OfflineQueueData &row)
{
    return QTest::toString(row.toString());
}
} // namespace lapidor

using namespace lapidor;
using namespace std::chrono_literals;
using lapidor::test::FakeClock;
using lapidor::test::runTask;

namespace tst_app_database {

namespace {

// Runs SQL of the test's own on the database's connection, in line with its other work.
void exec(AppDatabase &db, QString sql)
{
    // The SQL is moved into the lambda because the work runs on the database thread. runTask
    // returns when that work is done, so a trigger or table made here is in place for the test's
    // next line.
    runTask(db.connection()->run(
        [sql = std::move(sql)](SQLite::Database &raw) { raw.exec(sql.toStdString()); }));
}

// The rows of a query, each as its columns joined with "|" (NULL shown as "null").
QStringList query(AppDatabase &db, QString sql)
{
    // The statement is created, stepped and destroyed within one job on the database thread, and
    // only copied strings leave it. An empty result gives an empty list, not a list with one empty
    // row.
    return runTask(db.connection()->run([sql = std::move(sql)](SQLite::Database &raw) {
        SQLite::Statement statement(raw, sql.toStdString());
        QStringList rows;
        while (statement.executeStep()) {
            QStringList columns;
            for (int i = 0; i < statement.getColumnCount(); ++i) {
                const SQLite::Column column = statement.getColumn(i);
                // getText() on NULL would give an empty string, so NULL has to be told apart
                // before the text is read.
                columns << (column.isNull() ? u"null"_qs : QString::fromUtf8(column.getText()));
            }
            rows << columns.join(u'|');
        }
        return rows;
    }));
}

// Sorted, so that a comparison depends on which rows came back and not on the order in which the
// query gave them.
QStringList ids(const QList<CachedEntity> &rows)
{
    QStringList result;
    for (const CachedEntity &row : rows)
        result << row.entityId;
    result.sort();
    return result;
}

// Collects what a stream delivers.
struct Recorder
{
    QList<int> values;
    int errors = 0;
    bool done = false;
    StreamSubscription subscription;

    void listen(const Stream<int> &stream)
    {
        // The callbacks capture this, so a Recorder has to stay at its address while the stream
        // can still deliver. Errors are only counted, which lets a test assert that there were
        // none.
        subscription = stream.listen([this](const int &v) { values << v; },
            [this](std::exception_ptr) { ++errors; }, [this] { done = true; });
    }
};

// Wraps a task so that its completion leaves a trace: the result goes to results and the index to
// order, hence equal positions in both belong together when all wrapped tasks share one results
// list. The pointers are kept across the co_await, so what they point to must outlive the task.
template <class T>
QCoro::Task<void> noteWhenDone(
    QCoro::Task<T> task, int index, QList<int> *order, QList<T> *results, bool *offThread)
{
    results->append(co_await std::move(task));
    order->append(index);
    // What follows the co_await runs on the thread that resumed the coroutine. The flag is only
    // ever raised, so one flag can serve many tasks and still show a single wrong resumption.
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        *offThread = true;
}

// noteWhenDone stores a value of type T and cannot do so for void, so a task without a result is
// turned into one that gives true.
QCoro::Task<bool> finished(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return true;
}

// The vector is taken by value so that the tasks live in this coroutine's frame until the last is
// done. Awaiting them one after another doesn't put them in order: they were started when they
// were created, and a task that is already finished just continues the loop.
QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>> tasks)
{
    for (auto &task : tasks)
        co_await std::move(task);
}

} // namespace

class TestAppDatabase : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared with the databases that open() makes, so advancing it here changes the time they
    // store from then on.
    std::shared_ptr<FakeClock> m_clock;

    // The docs folder does not exist after init(). The database's connection makes it, but a raw
    // SQLite connection would not, so tests that write the file by hand call mkpath first.
    QString path() const { return m_dir->filePath(u"docs/lapidor.db"_qs); }
    std::unique_ptr<AppDatabase> open()
    {
        // Can be called again within a test to reopen the same file, once the earlier database is
        // destroyed, or to open a file that the test prepared itself.
        return std::make_unique<AppDatabase>(createDatabaseConnection(path()), m_clock);
    }
    // The fake clock's time as stored: whole seconds, read back as local time.
    DateTime storedNow() const
    {
        // Cuts to whole seconds by taking off the remainder: 61,500,000 microseconds become
        // 61,000,000. A comparison with the clock's exact time would fail as soon as a test
        // advances it by a fraction of a second.
        const qint64 us = m_clock->now().microsecondsSinceEpoch();
        return DateTime::fromMicrosecondsSinceEpoch(us - us % 1'000'000);
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_clock = std::make_shared<FakeClock>();
    }
    // Destroying the QTemporaryDir deletes the files. The databases are locals of the tests and
    // are closed by then.
    void cleanup() { m_dir.reset(); }

    void opensLazilyWithTheSchema()
    {
        auto db = open();
        // Making the object must not touch the disk; the read on the next line is the first
        // statement, and that is what creates the file.
        QVERIFY(!QFile::exists(path()));
        QCOMPARE(runTask(db->getPendingOperations()).size(), 0);
        QVERIFY(QFile::exists(path())); // folder and file made by the first statement

        QCOMPARE(query(*db, u"PRAGMA user_version"_qs),
            QStringList { QString::number(appDatabaseSchemaVersion) });
        // sqlite_sequence is SQLite's own table, which appears because of AUTOINCREMENT, so it is
        // left out. Ordering by rowid lists the tables in the order in which they were created.
        const QStringList tables = query(*db,
            u"SELECT name, sql FROM sqlite_master WHERE type = 'table' AND "
            "name <> 'sqlite_sequence' ORDER BY rowid"_qs);
        // sqlite_master keeps the text of the CREATE statement, so this comparison also fixes
        // quoting, spacing and column order. A change of the schema has to change these strings,
        // and a file that is already in use needs an upgrade step to match.
        const QStringList expected {
            uR"(cached_entities|CREATE TABLE "cached_entities" ("entity_type" TEXT NOT NULL, "entity_id" TEXT NOT NULL, "json_data" TEXT NOT NULL, "synced_at" INTEGER NOT NULL, "list_state" INTEGER NULL, "owner_id" TEXT NULL, "status" TEXT NULL, "search_text" TEXT NULL, "phone" TEXT NULL, "email" TEXT NULL, "phone_key" TEXT NULL, "sort_time" INTEGER NULL, PRIMARY KEY ("entity_type", "entity_id")))"_qs,
            uR"(offline_queue|CREATE TABLE "offline_queue" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "operation" TEXT NOT NULL, "entity_type" TEXT NOT NULL, "entity_id" TEXT NULL, "payload" TEXT NULL, "created_at" INTEGER NOT NULL, "synced" INTEGER NOT NULL DEFAULT 0 CHECK ("synced" IN (0, 1)), "error_message" TEXT NULL, "idempotency_key" TEXT NULL))"_qs,
            uR"(sync_metadata|CREATE TABLE "sync_metadata" ("entity_type" TEXT NOT NULL, "last_synced_at" INTEGER NOT NULL, PRIMARY KEY ("entity_type")))"_qs,
        };
        QCOMPARE(tables, expected);
        // The lists' index, the queue's index by record, and no trigger or view (SQLite's own key
        // indexes have no SQL).
        QCOMPARE(query(*db,
                     u"SELECT name, sql FROM sqlite_master "
                     "WHERE type <> 'table' AND sql IS NOT NULL"_qs),
            (QStringList {
                uR"(cached_entities_list|CREATE INDEX "cached_entities_list" ON "cached_entities" ("entity_type", "list_state", "owner_id", "status", "sort_time", "search_text", "phone", "email", "phone_key", "entity_id"))"_qs,
                uR"(offline_queue_record|CREATE INDEX "offline_queue_record" ON "offline_queue" ("entity_type", "entity_id"))"_qs }));
    }

    // A version 3 file keeps its rows and gets the index the checks for a pending change of a
    // record use.
    void versionThreeFileGetsTheQueueIndex()
    {
        {
            // The inner scopes close one connection before the next opens the file: first the
            // database that writes the row, then the raw connection that turns the file back into
            // a version 3 one.
            auto first = open();
            runTask(first->enqueueOperation(u"c1"_qs, u"customer"_qs, u"UPDATE"_qs, u"{}"_qs));
        }
        {
            SQLite::Database raw(path().toStdString(), SQLite::OPEN_READWRITE);
            // Both changes are needed. With the version alone set back the index would still be
            // there, and with the index alone dropped the file would count as current and nothing
            // would put it back.
            raw.exec(R"(DROP INDEX "offline_queue_record")");
            raw.exec("PRAGMA user_version = 3");
        }
        auto db = open();
        QVERIFY(runTask(db->hasPendingOperationFor(u"customer"_qs, u"c1"_qs)));
        QVERIFY(!runTask(db->hasPendingOperationFor(u"customer"_qs, u"c2"_qs)));
        QCOMPARE(query(*db, u"PRAGMA user_version"_qs),
            QStringList { QString::number(appDatabaseSchemaVersion) });
        // EXPLAIN QUERY PLAN describes how SQLite would run the statement and names the index it
        // picks. This shows that the index is used for a lookup by type and id, which its mere
        // presence in the schema would not prove.
        const QStringList plan = query(*db,
            uR"(EXPLAIN QUERY PLAN SELECT 1 FROM "offline_queue" WHERE "synced" = 0 AND "entity_type" = 'customer' AND "entity_id" = 'c1' LIMIT 1)"_qs);
        QVERIFY2(plan.join(u' ').contains(u"offline_queue_record"_qs), qPrintable(plan.join(u' ')));
    }

    void schemaVersionOnOpening_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("opens");
        // SQLite reports user_version 0 for a file in which nobody has set it, so 0 means a schema
        // still to be created and not an unsupported version.
        QTest::newRow("new file") << 0 << true;
        QTest::newRow("same version, rows kept") << appDatabaseSchemaVersion << true;
        QTest::newRow("other version") << 7 << false;
    }
    void schemaVersionOnOpening()
    {
        QFETCH(int, version);
        QFETCH(bool, opens);
        // The current version needs a file with the full schema and a row in it, so a first
        // database makes it and is destroyed at the end of this branch. The other branch writes
        // nothing but the version number.
        if (version == appDatabaseSchemaVersion) {
            auto first = open();
            runTask(first->setLastSynced(u"customer"_qs, m_clock->now()));
        } else {
            QDir().mkpath(QFileInfo(path()).absolutePath());
            SQLite::Database raw(
                path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            raw.exec("PRAGMA user_version = " + std::to_string(version));
        }
        auto db = open();
        if (!opens) {
            // Opening is lazy, so open() succeeds and the refusal arrives with the first
            // statement.
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(db->getLastSynced(u"x"_qs)));
            // Still refused on the next statement; the file is left as it was.
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(db->clearAll()));
            // A Database opened without flags is read-only, so this look at the file cannot change
            // it. An unchanged version and no offline_queue table show that the refused opening
            // created nothing.
            SQLite::Database raw(path().toStdString());
            QCOMPARE(raw.execAndGet("PRAGMA user_version").getInt(), version);
            QVERIFY(!raw.tableExists("offline_queue"));
            return;
        }
        const auto mark = runTask(db->getLastSynced(u"customer"_qs));
        // Only the file of the current version had a mark written to it. A new file opens as well
        // but holds none, so the same call has to give an empty result there.
        QCOMPARE(mark.has_value(), version == appDatabaseSchemaVersion);
        QCOMPARE(query(*db, u"PRAGMA user_version"_qs),
            QStringList { QString::number(appDatabaseSchemaVersion) });
    }

    // A file of the previous version keeps its rows; they get their key before their first
    // send, once.
    void previousVersionIsUpgradedInPlace()
    {
        {
            QDir().mkpath(QFileInfo(path()).absolutePath());
            SQLite::Database raw(
                path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            // The version 1 tables lack the idempotency_key column and the list columns of
            // cached_entities, which the upgrade has to add without rebuilding the queue's
            // content.
            raw.exec(
                R"(CREATE TABLE "cached_entities" ("entity_type" TEXT NOT NULL, "entity_id" TEXT NOT NULL, "json_data" TEXT NOT NULL, "synced_at" INTEGER NOT NULL, PRIMARY KEY ("entity_type", "entity_id")))");
            raw.exec(
                R"(CREATE TABLE "offline_queue" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "operation" TEXT NOT NULL, "entity_type" TEXT NOT NULL, "entity_id" TEXT NULL, "payload" TEXT NULL, "created_at" INTEGER NOT NULL, "synced" INTEGER NOT NULL DEFAULT 0 CHECK ("synced" IN (0, 1)), "error_message" TEXT NULL))");
            raw.exec(
                R"(CREATE TABLE "sync_metadata" ("entity_type" TEXT NOT NULL, "last_synced_at" INTEGER NOT NULL, PRIMARY KEY ("entity_type")))");
            // synced is left to its default of 0, so the row counts as pending after the upgrade.
            raw.exec(
                R"(INSERT INTO "offline_queue" ("operation", "entity_type", "entity_id", "created_at") VALUES ('CREATE', 'customer', 'c1', 0))");
            raw.exec("PRAGMA user_version = 1");
        }
        auto db = open();
        const QList<OfflineQueueData> rows = runTask(db->getPendingOperations());
        QCOMPARE(rows.size(), 1);
        // The upgrade adds the column but fills in nothing: the row comes back without a key until
        // ensureIdempotencyKey is asked for one.
        QVERIFY(!rows[0].idempotencyKey);
        QCOMPARE(query(*db, u"PRAGMA user_version"_qs),
            QStringList { QString::number(appDatabaseSchemaVersion) });

        const QString key = runTask(db->ensureIdempotencyKey(rows[0].id));
        QVERIFY(!QUuid::fromString(key).isNull());
        // The second call must return the stored key and not make another. If a resend carried a
        // new key, the server could not recognise it as the same operation.
        QCOMPARE(runTask(db->ensureIdempotencyKey(rows[0].id)), key);
        QCOMPARE(runTask(db->getPendingOperations())[0].idempotencyKey, std::optional(key));
    }

    void upsertKeepsOneRowWithTheLastWrite()
    {
        auto db = open();
        runTask(db->upsertCachedEntity(u"customer"_qs, u"c1"_qs, uR"({"v":1})"_qs));
        // The half second makes the clock differ from what is stored, so the comparison below also
        // covers the cut to whole seconds.
        m_clock->advance(61500ms);
        runTask(db->upsertCachedEntity(u"customer"_qs, u"c1"_qs, uR"({"v":2})"_qs));
        runTask(db->upsertCachedEntity(u"order"_qs, u"c1"_qs, uR"({"o":1})"_qs));

        const auto row = runTask(db->getCachedEntity(u"customer"_qs, u"c1"_qs));
        QVERIFY(row);
        // The second write replaces both the JSON and the time: a row that kept its first
        // synced_at would be 61 seconds too old here.
        QCOMPARE(*row, (CachedEntity { u"customer"_qs, u"c1"_qs, uR"({"v":2})"_qs, storedNow() }));
        QVERIFY(!row->syncedAt.isUtc());
        QCOMPARE(runTask(db->getCachedEntities(u"customer"_qs)).size(), 1);
        QVERIFY(!runTask(db->getCachedEntity(u"customer"_qs, u"c2"_qs)));

        // The result is the number of rows removed, so deleting the same row again gives 0 and is
        // not an error.
        QCOMPARE(runTask(db->deleteCachedEntity(u"customer"_qs, u"c1"_qs)), 1);
        QCOMPARE(runTask(db->deleteCachedEntity(u"customer"_qs, u"c1"_qs)), 0);
        // The key is the pair of type and id. The order with the same id c1 has to survive both
        // the customer's upserts and its deletion.
        QCOMPARE(ids(runTask(db->getCachedEntities(u"order"_qs))), QStringList { u"c1"_qs });
    }

    void pageUpserts_data()
    {
        QTest::addColumn<bool>("taskBulk"); // bulkUpsertCachedEntities, else upsertCachedEntities
        QTest::addColumn<QStringList>("entries"); // id=json, in call order
        QTest::addColumn<QStringList>("expected"); // type|id|json of all rows afterwards
        // The row that exists before the batch. It shows up in expected wherever the batch must
        // not touch it.
        const QString before = u"task|t1|{\"old\":true}"_qs;
        QTest::newRow("bulk: nothing") << true << QStringList {} << QStringList { before };
        // The type comes from the method and not from the JSON: both entries say "order" and are
        // still stored as tasks. t1 is overwritten, which is why the earlier row is missing from
        // the expectation.
        QTest::newRow("bulk: written as tasks whatever they are")
            << true << QStringList { u"t1={\"kind\":\"order\"}"_qs, u"o9={\"kind\":\"order\"}"_qs }
            << QStringList { u"task|o9|{\"kind\":\"order\"}"_qs,
                   u"task|t1|{\"kind\":\"order\"}"_qs };
        QTest::newRow("page: nothing") << false << QStringList {} << QStringList { before };
        QTest::newRow("page: text beyond ASCII")
            << false << QStringList { u"камень-1={\"name\":\"Памятник «Ель»\"}"_qs }
            << QStringList { u"catalog_item|камень-1|{\"name\":\"Памятник «Ель»\"}"_qs, before };
        // i1 comes twice in one batch and ends with n = 3. The entries are therefore applied in
        // list order, and a repeated key is no conflict.
        QTest::newRow("page: later duplicate wins")
            << false << QStringList { u"i1={\"n\":1}"_qs, u"i2={\"n\":2}"_qs, u"i1={\"n\":3}"_qs }
            << QStringList { u"catalog_item|i1|{\"n\":3}"_qs, u"catalog_item|i2|{\"n\":2}"_qs,
                   before };
    }
    void pageUpserts()
    {
        QFETCH(bool, taskBulk);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, expected);
        auto db = open();
        runTask(db->upsertCachedEntity(u"task"_qs, u"t1"_qs, uR"({"old":true})"_qs));
        // Moves the clock on so that rows written by the batch can be told from the earlier row by
        // their time.
        m_clock->advance(5s);
        if (taskBulk) {
            // A QMap holds a key once, so repeated ids can only be tried with the list in the
            // other branch. In both, the text is split at the first "=" only, so the JSON part may
            // contain more of them.
            QMap<QString, QString> map;
            for (const QString &entry : entries)
                map.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
            runTask(db->bulkUpsertCachedEntities(map));
        } else {
            QList<CachedEntityInput> rows;
            for (const QString &entry : entries)
                rows.append({ entry.section(u'=', 0, 0), entry.section(u'=', 1) });
            runTask(db->upsertCachedEntities(u"catalog_item"_qs, rows));
        }
        QCOMPARE(query(*db,
                     u"SELECT entity_type, entity_id, json_data FROM cached_entities "
                     "ORDER BY entity_type, entity_id"_qs),
            expected);
        // One time for the whole batch: the new one; untouched rows keep theirs.
        const qint64 now = storedNow().microsecondsSinceEpoch() / 1'000'000;
        // DISTINCT folds equal times, so a single line proves that the batch shares one. The WHERE
        // leaves out the earlier row; for an empty batch that row is the only one, and the result
        // is empty.
        const QStringList times = query(*db,
            u"SELECT DISTINCT synced_at FROM cached_entities "
            "WHERE json_data <> '{\"old\":true}'"_qs);
        QCOMPARE(times, entries.isEmpty() ? QStringList {} : QStringList { QString::number(now) });
    }

    // The changes are made on the database thread and written in their order: a deletion
    // removes what came before it, a later upsert brings the row back.
    void cacheRowChangesInOrder()
    {
        auto db = open();
        for (const char *id : { "kept", "gone", "back" })
            runTask(db->upsertCachedEntity(u"catalog_item"_qs, QString::fromLatin1(id), u"{}"_qs));
        // Same id as a row deleted below but another type, so it shows that the changes stay
        // within the type given to writeCacheRows.
        runTask(db->upsertCachedEntity(u"task"_qs, u"gone"_qs, u"{}"_qs));
        m_clock->advance(5s);
        bool preparedOffThread = false;
        // The function that prepares the changes runs later and on another thread. Capturing the
        // flag by reference works because runTask doesn't return before the job is over, and only
        // then is the flag read.
        runTask(db->writeCacheRows(u"catalog_item"_qs, [&preparedOffThread] {
            preparedOffThread = QThread::currentThread() != QCoreApplication::instance()->thread();
            // An empty second field means deletion. Step by step: "new" is inserted and then
            // overwritten with n = 3, "gone" is removed, "back" is removed and then written again
            // with n = 2, and "missing" has no row, which is no error. Grouping deletions after
            // the writes would lose "back".
            return std::vector<CacheRowChange> { { "new", R"({"n":"ель"})" }, { "gone", {} },
                { "back", {} }, { "back", R"({"n":2})" }, { "new", R"({"n":3})" },
                { "missing", {} } };
        }));
        QVERIFY(preparedOffThread);
        QCOMPARE(query(*db,
                     u"SELECT entity_type, entity_id, json_data FROM cached_entities "
                     "ORDER BY entity_type, entity_id"_qs),
            (QStringList { u"catalog_item|back|{\"n\":2}"_qs, u"catalog_item|kept|{}"_qs,
                u"catalog_item|new|{\"n\":3}"_qs, u"task|gone|{}"_qs }));
        const qint64 now = storedNow().microsecondsSinceEpoch() / 1'000'000;
        QCOMPARE(query(*db, u"SELECT synced_at FROM cached_entities WHERE entity_id = 'new'"_qs),
            QStringList { QString::number(now) });
    }

    void cacheRowChangesThatFailWriteNothing()
    {
        auto db = open();
        runTask(db->upsertCachedEntity(u"catalog_item"_qs, u"a"_qs, u"{}"_qs));
        // An exception thrown while the changes are prepared crosses from the database thread to
        // the waiting caller with its type intact, and the row that was there before stays.
        QVERIFY_THROWS_EXCEPTION(FormatException,
            runTask(db->writeCacheRows(u"catalog_item"_qs, []() -> std::vector<CacheRowChange> {
                throw FormatException(u"Invalid JSON at byte 3"_qs);
            })));
        QCOMPARE(query(*db, u"SELECT entity_id FROM cached_entities"_qs), QStringList { u"a"_qs });
    }

    // What a synchronisation reads again: a cached row with no pending change names it. The
    // write asks again as it runs, so a change queued or a row removed meanwhile is kept.
    void refreshOnlyCachedRowsWithoutPendingChanges()
    {
        auto db = open();
        for (const char *id : { "plain", "pending", "sent", "removed-later", "queued-later" })
            runTask(db->upsertCachedEntity(u"catalog_item"_qs, QString::fromLatin1(id), u"{}"_qs));
        // Cached, but as a task. Asked for as a catalog item, this id counts as not cached.
        runTask(db->upsertCachedEntity(u"task"_qs, u"absent"_qs, u"{}"_qs));
        runTask(db->enqueueOperation(u"pending"_qs, u"catalog_item"_qs, u"UPDATE"_qs, u"{}"_qs));
        const qint64 sent
            = runTask(db->enqueueOperation(u"sent"_qs, u"catalog_item"_qs, u"UPDATE"_qs, u"{}"_qs));
        // A synced operation keeps its row in the queue but is no longer pending, so it must not
        // hold back a refresh of its record.
        runTask(db->markOperationSynced(sent));

        const QStringList names { u"plain"_qs, u"pending"_qs, u"sent"_qs, u"absent"_qs,
            u"removed-later"_qs, u"queued-later"_qs };
        QList<std::pair<QString, QString>> records;
        for (const QString &id : names)
            records.append({ u"catalog_item"_qs, id });
        // The answers come in the order of the records asked for. "pending" is false because of
        // its open operation and "absent" because the type has no such row; the last two are still
        // true, and the steps below change that.
        QCOMPARE(runTask(db->cachedWithoutPendingChange(records)),
            (QList<bool> { true, false, true, false, true, true }));

        runTask(db->deleteCachedEntity(u"catalog_item"_qs, u"removed-later"_qs));
        runTask(
            db->enqueueOperation(u"queued-later"_qs, u"catalog_item"_qs, u"UPDATE"_qs, u"{}"_qs));
        // refreshCachedRow is called for all six names, including those that were answered with
        // false, because the check inside the write is what is tested here.
        for (const QString &id : names) {
            runTask(db->refreshCachedRow(
                u"catalog_item"_qs, id, [] { return std::string(R"({"server":true})"); }));
        }
        // Only "plain" and "sent" get the server's JSON. "removed-later" must not come back, which
        // an ordinary upsert would have caused, and "queued-later" keeps its local content.
        QCOMPARE(query(*db,
                     u"SELECT entity_type, entity_id, json_data FROM cached_entities "
                     "ORDER BY entity_type, entity_id"_qs),
            (QStringList { u"catalog_item|pending|{}"_qs,
                u"catalog_item|plain|{\"server\":true}"_qs, u"catalog_item|queued-later|{}"_qs,
                u"catalog_item|sent|{\"server\":true}"_qs, u"task|absent|{}"_qs }));
    }

    // One job: the ids outside the kept set go, of that type only, whatever their number.
    void deleteAllBut()
    {
        auto db = open();
        QList<CachedEntityInput> rows;
        // "ghost" has no row. An id in the kept set that isn't cached must neither create a row
        // nor upset the count.
        QSet<QString> keep { u"ghost"_qs };
        // Of the 1200 ids, those divisible by 3 are kept, 400 of them, which leaves 800 to delete.
        for (int i = 0; i < 1200; ++i) {
            const QString id = u"i%1"_qs.arg(i);
            rows.append({ id, u"{}"_qs });
            if (i % 3 == 0)
                keep.insert(id);
        }
        runTask(db->upsertCachedEntities(u"catalog_item"_qs, rows));
        // i1 is not in the kept set, as 1 is not divisible by 3, so this row would go too if the
        // deletion ignored the type.
        runTask(db->upsertCachedEntity(u"catalog_group"_qs, u"i1"_qs, u"{}"_qs));

        QCOMPARE(runTask(db->deleteCachedEntitiesExcept(u"catalog_item"_qs, keep)), 800);
        // substr(entity_id, 2) drops the leading "i", so "i9" becomes 9. Together with the total
        // of 401 below, 400 kept items and the one group, this shows that the right rows were left
        // and not just the right number.
        QCOMPARE(query(*db,
                     u"SELECT COUNT(*) FROM cached_entities WHERE entity_type = 'catalog_item' "
                     "AND CAST(substr(entity_id, 2) AS INTEGER) % 3 = 0"_qs),
            QStringList { u"400"_qs });
        QCOMPARE(query(*db, u"SELECT COUNT(*) FROM cached_entities"_qs), QStringList { u"401"_qs });
        QCOMPARE(runTask(db->deleteCachedEntitiesExcept(u"catalog_item"_qs, keep)), 0);
    }

    void matchingJson_data()
    {
        QTest::addColumn<QStringList>("fragments");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no fragment: every row of the type")
            << QStringList {} << QStringList { u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs, u"e"_qs };
        QTest::newRow("one pair") << QStringList { uR"("group":"stones")"_qs }
                                  << QStringList { u"a"_qs, u"b"_qs };
        // Row b has the same group but "active":false, so it drops out as soon as the second
        // fragment is required as well.
        QTest::newRow("every fragment must be there") << QStringList { uR"("group":"stones")"_qs,
            uR"("active":true)"_qs } << QStringList { u"a"_qs };
        QTest::newRow("ASCII case ignored")
            << QStringList { uR"("GROUP":"STONES")"_qs } << QStringList { u"a"_qs, u"b"_qs };
        // In a LIKE pattern % stands for any text and would match all five rows; taken literally
        // it is found only in the "10%" of row c.
        QTest::newRow("% is only itself") << QStringList { u"%"_qs } << QStringList { u"c"_qs };
        // As a LIKE wildcard, _ would also match the "aXb" that row e holds for this purpose,
        // because LIKE ignores ASCII case.
        QTest::newRow("_ is only itself") << QStringList { u"a_b"_qs } << QStringList { u"d"_qs };
        QTest::newRow("quotes and backslashes")
            << QStringList { u"\"note\":\"say \\\"hi\\\" \\\\ bye\""_qs }
            << QStringList { u"e"_qs };
        QTest::newRow("no match") << QStringList { uR"("group":"metal")"_qs } << QStringList {};
    }
    void matchingJson()
    {
        QFETCH(QStringList, fragments);
        QFETCH(QStringList, expected);
        auto db = open();
        const QString type = u"catalog_item"_qs;
        runTask(db->upsertCachedEntity(type, u"a"_qs, uR"({"group":"stones","active":true})"_qs));
        runTask(db->upsertCachedEntity(type, u"b"_qs, uR"({"group":"stones","active":false})"_qs));
        runTask(db->upsertCachedEntity(type, u"c"_qs, uR"({"discount":"10%"})"_qs));
        runTask(db->upsertCachedEntity(type, u"d"_qs, uR"({"code":"a_b","alt":"axb"})"_qs));
        runTask(db->upsertCachedEntity(
            type, u"e"_qs, u"{\"note\":\"say \\\"hi\\\" \\\\ bye\",\"x\":\"aXb\"}"_qs));
        // The same JSON under another type, which must not show up among the catalog items.
        runTask(db->upsertCachedEntity(u"catalog_group"_qs, u"g"_qs, uR"({"group":"stones"})"_qs));
        QCOMPARE(ids(runTask(db->getCachedEntitiesMatchingJson(type, fragments))), expected);
    }

    void lastSyncedDropsFractionsAndReadsLocal()
    {
        auto db = open();
        QVERIFY(!runTask(db->getLastSynced(u"customer"_qs)));
        runTask(db->setLastSynced(u"customer"_qs, DateTime::utc(2026, 3, 1, 10, 0, 0, 999, 999)));
        // A mark is found by its whole name, so this one is separate from "customer" and neither
        // overwrites the other. That gives the two rows counted at the end.
        runTask(db->setLastSynced(u"reconcile:customer"_qs, DateTime::utc(2026, 3, 1)));
        // Replaces the first mark. The 789 milliseconds are cut and not rounded: 15.789 seconds
        // are read back as 15, where rounding would give 16.
        runTask(db->setLastSynced(u"customer"_qs, DateTime::utc(2026, 3, 2, 8, 30, 15, 789)));
        const auto mark = runTask(db->getLastSynced(u"customer"_qs));
        QVERIFY(mark);
        QCOMPARE(*mark, DateTime::utc(2026, 3, 2, 8, 30, 15).toLocal());
        QCOMPARE(query(*db, u"SELECT count(*) FROM sync_metadata"_qs), QStringList { u"2"_qs });
    }

    void queueRowLife_data()
    {
        QTest::addColumn<QStringList>("marks"); // applied to the first row in order
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QString>("stored"); // synced|error_message afterwards
        // A write to the queue makes the stream give a value even when the number stays the same.
        // After one failure the list is therefore 2, 2: the count on listening and the count after
        // the mark.
        QTest::addColumn<QList<int>>("counts"); // what the count stream gives, first value on
        QTest::newRow("failed stays pending") << QStringList { u"failed:timeout"_qs } << true
                                              << u"0|timeout"_qs << QList<int> { 2, 2 };
        QTest::newRow("failed twice keeps the last text") << QStringList { u"failed:a"_qs,
            u"failed:b"_qs } << true << u"0|b"_qs << QList<int> { 2, 2, 2 };
        QTest::newRow("synced") << QStringList { u"synced"_qs } << false << u"1|null"_qs
                                << QList<int> { 2, 1 };
        // Success has to clear the text of the earlier failure, otherwise a finished row would
        // look like a rejected one.
        QTest::newRow("synced after a failure keeps no stale text")
            << QStringList { u"failed:down"_qs, u"synced"_qs } << false << u"1|null"_qs
            << QList<int> { 2, 2, 1 };
        // A rejected row leaves the pending list like a synced one, with synced = 1, but keeps its
        // error text. That text is what tells the two apart in the table.
        QTest::newRow("rejected for good")
            << QStringList { u"rejected:409"_qs } << false << u"1|409"_qs << QList<int> { 2, 1 };
    }
    void queueRowLife()
    {
        QFETCH(QStringList, marks);
        QFETCH(bool, pending);
        QFETCH(QString, stored);
        QFETCH(QList<int>, counts);
        auto db = open();
        const qint64 first = runTask(db->enqueueOperation(
            u"c1"_qs, u"customer"_qs, u"CREATE"_qs, uR"({"fullName":"A"})"_qs));
        m_clock->advance(2500ms);
        // Queued without a record id and without a payload; both have to be read back as absent
        // and not as empty strings.
        const qint64 second
            = runTask(db->enqueueOperation(std::nullopt, u"order_item"_qs, u"DELETE"_qs));
        QVERIFY(second > first);

        const QList<OfflineQueueData> queued = runTask(db->getPendingOperations());
        QCOMPARE(queued.size(), 2);
        QCOMPARE(queued[0].id, first);
        // Every row gets a key of its own when it is queued.
        QVERIFY(queued[0].idempotencyKey && queued[1].idempotencyKey);
        QVERIFY(!QUuid::fromString(*queued[1].idempotencyKey).isNull());
        QVERIFY(queued[0].idempotencyKey != queued[1].idempotencyKey);
        // The key is random, so the expected row borrows it from the actual one; the checks above
        // have already covered it. The time is the one after the advance, cut to whole seconds.
        QCOMPARE(queued[1],
            (OfflineQueueData { second, u"DELETE"_qs, u"order_item"_qs, std::nullopt, std::nullopt,
                storedNow(), false, std::nullopt, queued[1].idempotencyKey }));

        Recorder recorder;
        // Listening starts after both operations are queued, so the first value in all the rows of
        // the table is 2.
        recorder.listen(db->watchPendingCount());
        for (const QString &mark : marks) {
            // Takes what follows the first colon: "failed:timeout" gives "timeout", while "synced"
            // has no colon and gives an empty text that is not used.
            const QString text = mark.section(u':', 1);
            if (mark.startsWith(u"failed"))
                runTask(db->markOperationFailed(first, text));
            else if (mark.startsWith(u"rejected"))
                runTask(db->markOperationPermanentlyFailed(first, text));
            else
                runTask(db->markOperationSynced(first));
        }
        runTask(db->getPendingOperations()); // lets the first value arrive when no mark did
        QCOMPARE(recorder.values, counts);

        QList<qint64> pendingIds;
        for (const OfflineQueueData &row : runTask(db->getPendingOperations()))
            pendingIds << row.id;
        // Only the first row was marked. The second has to stay pending whatever happened to the
        // first, and the order stays that of queuing.
        QCOMPARE(
            pendingIds, (pending ? QList<qint64> { first, second } : QList<qint64> { second }));
        QCOMPARE(query(*db,
                     u"SELECT synced, error_message FROM offline_queue WHERE id = "_qs
                         + QString::number(first)),
            QStringList { stored });
    }

    void countStreamStartsWithTheStoredCount()
    {
        {
            // Two operations are left by a database that is closed again, so the stream's first
            // value can only come from the file and not from a count kept in memory.
            auto earlier = open();
            runTask(earlier->enqueueOperation(u"a"_qs, u"task"_qs, u"UPDATE"_qs, u"{}"_qs));
            runTask(earlier->enqueueOperation(u"b"_qs, u"task"_qs, u"UPDATE"_qs, u"{}"_qs));
        }
        auto db = open();
        Recorder late;
        Recorder early;
        early.listen(db->watchPendingCount());
        // The task is held without waiting for it, so that the next listener subscribes while this
        // write is still under way.
        auto enqueued = db->enqueueOperation(u"c"_qs, u"task"_qs, u"DELETE"_qs);
        late.listen(db->watchPendingCount()); // after a write that is still on its way
        runTask(std::move(enqueued));
        runTask(db->getPendingOperations());
        // early was there before the write and sees 2 and then 3. late subscribed after it was
        // issued, so its count is read behind the write and starts at 3; a 2 in its list would be
        // a stale value.
        QCOMPARE(early.values, (QList<int> { 2, 3 }));
        QCOMPARE(late.values, (QList<int> { 3 }));

        late.subscription.cancel();
        // AUTOINCREMENT starts at 1 in a new file, so id 1 is the first operation queued above.
        // The cancelled listener must not hear of the change.
        runTask(db->markOperationSynced(1));
        QCOMPARE(early.values, (QList<int> { 2, 3, 2 }));
        QCOMPARE(late.values, (QList<int> { 3 }));

        // Destroying the database ends the stream: listeners get the done callback and no error.
        db.reset();
        QVERIFY(early.done);
        QCOMPARE(early.errors, 0);
    }

    void clearAllEmptiesEverything()
    {
        auto db = open();
        runTask(db->upsertCachedEntity(u"customer"_qs, u"c1"_qs, u"{}"_qs));
        // The next operation gets the id before + 1, the highest in use before the wipe. The last
        // check asks for an id above that, which also holds for an empty table because
        // AUTOINCREMENT remembers the highest id it has given out.
        const qint64 before = runTask(db->enqueueOperation(u"c1"_qs, u"customer"_qs, u"CREATE"_qs));
        runTask(db->enqueueOperation(u"c1"_qs, u"customer"_qs, u"UPDATE"_qs));
        runTask(db->markOperationSynced(before));
        runTask(db->setLastSynced(u"customer"_qs, m_clock->now()));
        Recorder recorder;
        recorder.listen(db->watchPendingCount());

        runTask(db->clearAll());
        // One of the two operations is already synced, so the count starts at 1; the wipe is
        // reported once, as 0.
        QCOMPARE(recorder.values, (QList<int> { 1, 0 }));
        for (const QString &table :
            { u"cached_entities"_qs, u"offline_queue"_qs, u"sync_metadata"_qs })
            QCOMPARE(query(*db, u"SELECT count(*) FROM "_qs + table), QStringList { u"0"_qs });
        // Queue ids are never reused, not even after a wipe.
        QVERIFY(runTask(db->enqueueOperation(u"c2"_qs, u"customer"_qs, u"CREATE"_qs)) > before + 1);
    }

    void clearAllIsAllOrNothing()
    {
        auto db = open();
        runTask(db->upsertCachedEntity(u"customer"_qs, u"c1"_qs, u"{}"_qs));
        runTask(db->enqueueOperation(u"c1"_qs, u"customer"_qs, u"CREATE"_qs));
        // This row is needed for the failure: the trigger below fires for a row being deleted, so
        // with an empty sync_metadata the wipe would succeed.
        runTask(db->setLastSynced(u"customer"_qs, m_clock->now()));
        // The last of the three deletes fails.
        exec(*db,
            u"CREATE TRIGGER no_wipe BEFORE DELETE ON sync_metadata "
            "BEGIN SELECT RAISE(ABORT, 'disk says no'); END"_qs);

        QVERIFY_THROWS_EXCEPTION(SQLite::Exception, runTask(db->clearAll()));
        // The deletes that went through before the failing one have to be rolled back, so the
        // three tables still hold their rows.
        QCOMPARE(runTask(db->getCachedEntities(u"customer"_qs)).size(), 1);
        QCOMPARE(runTask(db->getPendingOperations()).size(), 1);
        QVERIFY(runTask(db->getLastSynced(u"customer"_qs)));
    }

    // Committed rows sit in the write-ahead log until a checkpoint: the wipe leaves no copy of
    // them there.
    void clearAllLeavesNothingInTheLog()
    {
        auto db = open();
        const QString personal = u"Иванова Мария Петровна"_qs;
        runTask(db->upsertCachedEntity(
            u"customer"_qs, u"c1"_qs, uR"({"name":")"_qs + personal + uR"("})"_qs));
        runTask(db->enqueueOperation(
            u"c1"_qs, u"customer"_qs, u"UPDATE"_qs, uR"({"name":")"_qs + personal + uR"("})"_qs));
        // SQLite keeps the log beside the database under the same name with "-wal" added.
        QFile log(path() + u"-wal"_qs);
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Makes sure that the name is in the log before the wipe. Without this the test would also
        // pass if the rows had never gone through the log.
        QVERIFY(log.readAll().contains(personal.toUtf8()));

        runTask(db->clearAll());
        // A size of zero means that the log was truncated. A checkpoint that only copies the pages
        // into the database would leave the old bytes in the file. The new QFileInfo reads the
        // size from the disk after the wipe.
        QCOMPARE(QFileInfo(log.fileName()).size(), 0);
    }

    // Which sync setting each kind of transaction commits with, as a trigger sees it inside
    // the transaction: the queue's own changes are synced, a replayed row's done mark and a
    // pulled page may be lost to a power cut and made again.
    void commitsAreSyncedWhereALossWouldBeFinal()
    {
        auto db = open();
        QCOMPARE(query(*db, u"PRAGMA journal_mode"_qs), QStringList { u"wal"_qs });
        exec(*db, u"CREATE TABLE seen (what TEXT, synchronous INTEGER)"_qs);
        for (const QString &event : { u"INSERT ON offline_queue"_qs,
                 u"UPDATE OF synced ON offline_queue"_qs, u"INSERT ON cached_entities"_qs })
            exec(*db,
                u"CREATE TRIGGER \"seen %1\" AFTER %1 BEGIN INSERT INTO seen "
                "SELECT '%1', synchronous FROM pragma_synchronous; END"_qs.arg(event));

        // An offline change with one operation and no cache writes, so it adds only the queue's
        // line to seen. The calls that follow give the other three lines, in the order of the
        // expected list.
        const QList<qint64> ids = runTask(db->writeOfflineChange(OfflineChange {
            { QueuedOperation { u"c1"_qs, u"customer"_qs, u"CREATE"_qs, u"{}"_qs } }, {} }));
        runTask(db->markOperationSynced(ids.first()));
        runTask(db->upsertCachedEntities(u"customer"_qs, { { u"c2"_qs, u"{}"_qs } }));
        runTask(db->enqueueOperation(u"c2"_qs, u"customer"_qs, u"UPDATE"_qs, u"{}"_qs));

        // 2 is FULL, 1 NORMAL.
        QCOMPARE(query(*db, u"SELECT what, synchronous FROM seen ORDER BY rowid"_qs),
            (QStringList { u"INSERT ON offline_queue|2"_qs,
                u"UPDATE OF synced ON offline_queue|1"_qs, u"INSERT ON cached_entities|1"_qs,
                u"INSERT ON offline_queue|2"_qs }));
        // The lower setting must not outlast its transaction, or a later queue write would commit
        // without being synced.
        QCOMPARE(query(*db, u"PRAGMA synchronous"_qs), QStringList { u"2"_qs });
    }

    void offlineChangeIsAllOrNothing_data()
    {
        QTest::addColumn<QString>("trigger"); // makes one write in the middle fail; none: succeeds
        QTest::newRow("all written") << QString();
        // The change first removes "gone" and then writes c1, so this write fails when a deletion
        // has already been made and has to be undone.
        QTest::newRow("cache write fails")
            << u"BEFORE INSERT ON cached_entities WHEN NEW.entity_id = 'c1'"_qs;
        // The first operation is already in the queue when the second one fails, so a rollback is
        // needed to bring the table back to empty.
        QTest::newRow("second queue row fails")
            << u"BEFORE INSERT ON offline_queue WHEN NEW.entity_type = 'deceased'"_qs;
    }
    void offlineChangeIsAllOrNothing()
    {
        QFETCH(QString, trigger);
        auto db = open();
        runTask(db->upsertCachedEntity(u"customer"_qs, u"gone"_qs, u"{}"_qs));
        if (!trigger.isEmpty())
            exec(*db,
                u"CREATE TRIGGER fail "_qs + trigger
                    + u" BEGIN SELECT RAISE(ABORT, 'forced'); END"_qs);
        Recorder recorder;
        recorder.listen(db->watchPendingCount());

        OfflineChange change;
        change.operations = {
            { u"c1"_qs, u"customer"_qs, u"CREATE"_qs, uR"({"fullName":"A"})"_qs },
            { u"d1"_qs, u"deceased"_qs, u"CREATE"_qs, uR"({"customerId":"c1"})"_qs },
        };
        // No JSON means that the cached row is deleted; the second entry writes one.
        change.cacheWrites = {
            { u"customer"_qs, u"gone"_qs, std::nullopt },
            { u"customer"_qs, u"c1"_qs, uR"({"id":"c1"})"_qs },
        };
        if (trigger.isEmpty()) {
            const QList<qint64> written = runTask(db->writeOfflineChange(change));
            QCOMPARE(written.size(), 2);
            // The ids come back in the order of the operations, and the customer's is the lower
            // one. The second operation refers to that customer, so it has to be sent after it.
            QVERIFY(written[0] < written[1]);
            QCOMPARE(ids(runTask(db->getCachedEntities(u"customer"_qs))), QStringList { u"c1"_qs });
            QCOMPARE(runTask(db->getPendingOperations()).size(), 2);
            // Two rows were queued but the stream gives one new value: 0 and then 2. A 1 would
            // mean that half of the change could be seen from outside.
            QCOMPARE(recorder.values, (QList<int> { 0, 2 }));
            return;
        }
        QVERIFY_THROWS_EXCEPTION(SQLite::Exception, runTask(db->writeOfflineChange(change)));
        QCOMPARE(ids(runTask(db->getCachedEntities(u"customer"_qs))), QStringList { u"gone"_qs });
        QCOMPARE(query(*db, u"SELECT count(*) FROM offline_queue"_qs), QStringList { u"0"_qs });
        // A change that was rolled back must not be announced, so only the value from subscribing
        // is there.
        QCOMPARE(recorder.values, (QList<int> { 0 }));
    }

    void rewriteLocalIdFollowsReferences()
    {
        auto db = open();
        // local and other differ in the last character only, so a match on part of the id would
        // touch the unrelated rows as well.
        const QString local = u"6f1c0a52-0000-4000-8000-00000000000a"_qs;
        const QString server = u"srv-77"_qs;
        const QString other = u"6f1c0a52-0000-4000-8000-00000000000b"_qs;
        const qint64 create = runTask(
            db->enqueueOperation(local, u"customer"_qs, u"CREATE"_qs, uR"({"fullName":"Ann"})"_qs));
        const qint64 update = runTask(
            db->enqueueOperation(local, u"customer"_qs, u"UPDATE"_qs, uR"({"phone":"1"})"_qs));
        const qint64 deceased = runTask(db->enqueueOperation(u"d1"_qs, u"deceased"_qs, u"CREATE"_qs,
            (uR"({"customerId":"%1","notes":"for %1"})"_qs).arg(local)));
        const qint64 unrelated = runTask(
            db->enqueueOperation(other, u"customer"_qs, u"UPDATE"_qs, uR"({"phone":"2"})"_qs));
        runTask(db->upsertCachedEntity(
            u"customer"_qs, local, (uR"({"id":"%1","fullName":"Ann"})"_qs).arg(local)));
        runTask(db->upsertCachedEntity(
            u"deceased"_qs, u"d1"_qs, (uR"({"id":"d1","customerId":"%1"})"_qs).arg(local)));
        // The id occurs at the top level and again in an object inside a list, and both have to
        // change. The 2.0 checks that numbers keep their written form; a rewrite that turned it
        // into 2 would alter data that has nothing to do with the id.
        runTask(db->upsertCachedEntity(u"order"_qs, u"o1"_qs,
            (uR"({"id":"o1","customerId":"%1","items":[{"for":"%1","qty":2.0}]})"_qs).arg(local)));
        // The note is the local id plus a trailing space. It isn't equal to the id as a whole, so
        // it must stay as it is.
        runTask(db->upsertCachedEntity(
            u"customer"_qs, other, (uR"({"id":"%1","note":"%2 "})"_qs).arg(other, local)));
        m_clock->advance(10s);

        // The last argument names the CREATE that gave the record its server id. Its own queue row
        // keeps the local id, while the later UPDATE moves to srv-77 so that it reaches the record
        // the server knows.
        runTask(db->rewriteLocalId(u"customer"_qs, local, server, create));

        const QStringList queue
            = query(*db, u"SELECT id, entity_id, payload FROM offline_queue ORDER BY id"_qs);
        QCOMPARE(queue,
            (QStringList {
                u"%1|%2|{\"fullName\":\"Ann\"}"_qs.arg(create).arg(local), // the CREATE itself
                u"%1|%2|{\"phone\":\"1\"}"_qs.arg(update).arg(server),
                u"%1|d1|{\"customerId\":\"%2\",\"notes\":\"for %3\"}"_qs.arg(deceased).arg(
                    server, local), // a text that only contains the id stays
                u"%1|%2|{\"phone\":\"2\"}"_qs.arg(unrelated).arg(other),
            }));
        const QStringList cache = query(*db,
            u"SELECT entity_type, entity_id, json_data "
            "FROM cached_entities ORDER BY 1, 2"_qs);
        // The cached customer changes in two places, its key and the id inside its JSON. The row
        // of the other customer comes first because "6f1c..." sorts before "srv-77".
        QCOMPARE(cache,
            (QStringList {
                u"customer|%1|{\"id\":\"%1\",\"note\":\"%2 \"}"_qs.arg(other, local),
                u"customer|%1|{\"id\":\"%1\",\"fullName\":\"Ann\"}"_qs.arg(server),
                u"deceased|d1|{\"id\":\"d1\",\"customerId\":\"%1\"}"_qs.arg(server),
                u"order|o1|{\"id\":\"o1\",\"customerId\":\"%1\",\"items\":[{\"for\":\"%1\","
                "\"qty\":2.0}]}"_qs.arg(server),
            }));
    }

    void rewriteLocalIdKeepsAServerCopy()
    {
        auto db = open();
        const qint64 create = runTask(db->enqueueOperation(
            u"L"_qs, u"customer"_qs, u"CREATE"_qs, uR"({"fullName":"Ann"})"_qs));
        runTask(db->upsertCachedEntity(u"customer"_qs, u"L"_qs, uR"({"id":"L","v":"local"})"_qs));
        // The server's copy is already cached under the new id. Renaming the local row would
        // collide with the primary key of type and id, so the local row goes and the server's
        // content is kept.
        runTask(db->upsertCachedEntity(u"customer"_qs, u"S"_qs, uR"({"id":"S","v":"server"})"_qs));
        runTask(db->rewriteLocalId(u"customer"_qs, u"L"_qs, u"S"_qs, create));
        QCOMPARE(query(*db, u"SELECT entity_id, json_data FROM cached_entities"_qs),
            QStringList { uR"(S|{"id":"S","v":"server"})"_qs });
    }

    void operationsRunInIssueOrderOffTheUiThread()
    {
        auto db = open();
        constexpr int count = 300;
        QList<int> order;
        QList<qint64> queueIds;
        QList<std::optional<CachedEntity>> reads;
        QList<bool> writes;
        bool resumedOffThread = false;
        std::vector<QCoro::Task<void>> tasks;
        // Three kinds of call alternate, 100 of each: 0 queues an operation, 1 writes its own
        // number to row k, and 2 reads k back. The calls are made without waiting, so only the
        // database's own order can make a read see the write just before it.
        for (int i = 0; i < count; ++i) {
            switch (i % 3) {
            case 0:
                tasks.push_back(
                    noteWhenDone(db->enqueueOperation(QString::number(i), u"task"_qs, u"UPDATE"_qs),
                        i, &order, &queueIds, &resumedOffThread));
                break;
            case 1:
                tasks.push_back(noteWhenDone(
                    finished(db->upsertCachedEntity(u"task"_qs, u"k"_qs, QString::number(i))), i,
                    &order, &writes, &resumedOffThread));
                break;
            default:
                tasks.push_back(noteWhenDone(db->getCachedEntity(u"task"_qs, u"k"_qs), i, &order,
                    &reads, &resumedOffThread));
            }
        }
        // Completions come back through the event loop, which has not run since the calls were
        // made, so the list is still empty here.
        QVERIFY(order.isEmpty()); // nothing completed inside the calls
        runTask(awaitAll(std::move(tasks)), 20000);

        QList<int> expected(count);
        std::iota(expected.begin(), expected.end(), 0);
        QCOMPARE(order, expected);
        QVERIFY(!resumedOffThread);
        // Ids are given out when the rows are inserted, so ascending ids show that the inserts ran
        // in the order of the calls, not just that the answers arrived so.
        QVERIFY(std::is_sorted(queueIds.begin(), queueIds.end()));
        // Read number r was call 3r + 2, so it has to see the value of call 3r + 1: the first read
        // gives "1" and the last, r = 99, gives "298". This relies on the order check above, as
        // results are stored in the order of completion.
        for (qsizetype r = 0; r < reads.size(); ++r) {
            QVERIFY(reads[r]);
            QCOMPARE(reads[r]->jsonData, QString::number(3 * r + 1)); // the write just before
        }
        const bool onDatabaseThread = runTask(db->connection()->run([](SQLite::Database &) {
            return QThread::currentThread() != QCoreApplication::instance()->thread();
        }));
        QVERIFY(onDatabaseThread);
    }

    void destroyingFinishesQueuedWork()
    {
        auto db = open();
        QList<int> order;
        QList<bool> done;
        bool offThread = false;
        std::vector<QCoro::Task<void>> tasks;
        // The 50 writes are started without waiting, so some of them can still be in the queue
        // when the database is destroyed.
        for (int i = 0; i < 50; ++i)
            tasks.push_back(noteWhenDone(
                finished(db->upsertCachedEntity(u"task"_qs, QString::number(i), u"{}"_qs)), i,
                &order, &done, &offThread));
        db.reset(); // waits for the queued work
        runTask(awaitAll(std::move(tasks))); // and every caller still hears back
        // Both halves count: the callers got their 50 answers, and the reopened file below shows
        // that the rows were written and not merely reported as done.
        QCOMPARE(done.size(), 50);

        auto reopened = open();
        QCOMPARE(runTask(reopened->getCachedEntities(u"task"_qs)).size(), 50);
    }

    void nullInARequiredColumnFailsTheRead()
    {
        {
            QDir().mkpath(QFileInfo(path()).absolutePath());
            SQLite::Database raw(
                path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            // The table is made by hand without NOT NULL, because the database's own schema would
            // refuse a row whose json_data is NULL.
            raw.exec(R"(CREATE TABLE "cached_entities" ("entity_type" TEXT, "entity_id" TEXT, )"
                     R"("json_data" TEXT, "synced_at" INTEGER); )"
                     R"(INSERT INTO "cached_entities" VALUES ('task', 't1', NULL, 0); )"
                     R"(PRAGMA user_version = 1;)");
        }
        auto db = open();
        // The read as a whole has to fail; a row with its JSON silently turned into an empty text
        // would look like valid data.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(db->getCachedEntities(u"task"_qs)));
    }

    void tombstoneErrors_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("expected");
        // Both conditions have to hold: the error is a StateError and its text speaks of a hidden
        // record. The rows below drop one of the two at a time, by another text or by another
        // type.
        QTest::newRow("state error, hidden record") << u"state"_qs << u"Клиент скрыт"_qs << true;
        QTest::newRow("state error, other text") << u"state"_qs << u"Нет доступа"_qs << false;
        QTest::newRow("argument error") << u"argument"_qs << u"скрыт"_qs << false;
        QTest::newRow("backend exception") << u"backend"_qs << u"Запись скрыта"_qs << false;
        QTest::newRow("other error") << u"runtime"_qs << u"скрыт"_qs << false;
        QTest::newRow("no error") << u"none"_qs << QString() << false;
    }
    void tombstoneErrors()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(bool, expected);
        // Stays null for the kind "none", and isTombstoneError has to answer false for it;
        // rethrowing a null exception_ptr is undefined behaviour.
        std::exception_ptr error;
        if (kind == u"state")
            error = std::make_exception_ptr(StateError(message));
        else if (kind == u"argument")
            error = std::make_exception_ptr(ArgumentError(message));
        else if (kind == u"backend")
            error = std::make_exception_ptr(BackendApiException(409, message));
        else if (kind == u"runtime")
            error = std::make_exception_ptr(std::runtime_error(message.toStdString()));
        QCOMPARE(isTombstoneError(error), expected);
    }

    void rowTextForms()
    {
        // The time is converted to local first and then used in both the row and the expected
        // text, so the test gives the same result in any time zone.
        const DateTime at = DateTime::utc(2026, 1, 2, 3, 4, 5).toLocal();
        // The idempotency key is left out here and does not appear in the text. The missing
        // payload is shown as "null", while the error message is printed as it is, without quotes.
        const OfflineQueueData row { 5, u"DELETE"_qs, u"task"_qs, u"t1"_qs, std::nullopt, at, true,
            u"gone"_qs };
        QCOMPARE(row.toString(),
            u"OfflineQueueData(id: 5, operation: DELETE, entityType: task, "
            "entityId: t1, payload: null, createdAt: "_qs
                + at.toIso8601() + u", synced: true, errorMessage: gone)"_qs);
        const CachedEntity cached { u"task"_qs, u"t1"_qs, u"{}"_qs, at };
        QCOMPARE(cached.toString(),
            u"CachedEntity(entityType: task, entityId: t1, jsonData: {}, "
            "syncedAt: "_qs
                + at.toIso8601() + u")"_qs);
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestAppDatabase)
} // namespace tst_app_database
#include "tst_app_database.moc"
