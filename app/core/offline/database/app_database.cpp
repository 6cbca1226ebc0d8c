/*
 * Runs cache, queue and synchronisation-mark operations as jobs on the database connection and
 * resumes the caller with the result. Upserts clear a row's list_state, and the indexers run
 * before the commit. Queue writes that can change the pending count go through changeQueue, or
 * through startMarkOperationSynced and its collect, which count the pending rows and pass the
 * number to the listeners of watchPendingCount. Jobs own their input and a copy of the indexers
 * pointer, so they do not reach back into AppDatabase. A local id is exchanged for the server's in
 * queue and cache inside one transaction.
 */
#include "core/offline/database/app_database.h"

#include "core/async/detached.h"
#include "core/offline/database/database_connection.h"
#include "core/utils/json.h"

#include <QLoggingCategory>
#include <QStringEncoder>
#include <QUuid>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace lapidor {

Q_DECLARE_LOGGING_CATEGORY(lcDatabase)

namespace {

// Every transaction here writes: it takes the write lock at BEGIN, so a second connection to
// the file waits out the busy time-out instead of failing when a read turns into a write.

// ---- Values ----

qint64 toSeconds(const DateTime &time)
{
    // Integer division rounds toward zero: 1'999'999 microseconds give 1 second, and -1'500'000
    // give -1.
    return time.microsecondsSinceEpoch() / 1'000'000; // fractions dropped
}

DateTime fromSeconds(qint64 seconds)
{
    // The range is tested in seconds, before the multiplication below, because a corrupt stored
    // value could overflow qint64 once it is multiplied by a million.
    constexpr qint64 limit = DateTime::maxMicrosecondsSinceEpoch / 1'000'000;
    if (seconds > limit || seconds < -limit)
        throw std::runtime_error("Stored date-time out of range: " + std::to_string(seconds));
    return DateTime::fromMicrosecondsSinceEpoch(seconds * 1'000'000, false);
}

void bindText(SQLite::Statement &statement, int index, const QString &text)
{
    // This form of bind copies the text, so the temporary string may go at the end of the line.
    // The page writers use bindNoCopy instead and must keep their buffers alive.
    statement.bind(index, text.toStdString());
}

void bindOptionalText(SQLite::Statement &statement, int index, const std::optional<QString> &text)
{
    // NULL is bound explicitly because a reset keeps the old bindings: in a statement reused from
    // row to row, skipping the bind would write the previous row's text.
    if (text)
        bindText(statement, index, *text);
    else
        statement.bind(index); // NULL
}

// A NOT NULL column holding NULL cannot become a row value.
void requireValue(const SQLite::Column &column)
{
    if (column.isNull())
        throw std::runtime_error(std::string("Unexpected null in column ") + column.getName());
}

QString readText(const SQLite::Column &column)
{
    requireValue(column);
    // The byte count is passed along so that a text with a zero character inside is not cut short
    // there.
    return QString::fromUtf8(column.getText(), column.getBytes());
}

std::optional<QString> readOptionalText(const SQLite::Column &column)
{
    if (column.isNull())
        return std::nullopt;
    return QString::fromUtf8(column.getText(), column.getBytes());
}

qint64 readInt(const SQLite::Column &column)
{
    requireValue(column);
    return column.getInt64();
}

// ---- Rows ----

constexpr const char *cachedColumns
    = R"(SELECT "entity_type", "entity_id", "json_data", "synced_at" FROM "cached_entities")";

CachedEntity readCachedEntity(const SQLite::Statement &statement)
{
    // The indexes follow the column order of cachedColumns; change both together. A NULL in one of
    // these columns, or a time out of range, throws.
    return CachedEntity { readText(statement.getColumn(0)), readText(statement.getColumn(1)),
        readText(statement.getColumn(2)), fromSeconds(readInt(statement.getColumn(3))) };
}

QList<CachedEntity> readCachedEntities(SQLite::Statement &statement)
{
    QList<CachedEntity> rows;
    // One unreadable row ends the loop with an exception, so the caller gets the complete list or
    // none of it.
    while (statement.executeStep())
        rows.append(readCachedEntity(statement));
    return rows;
}

OfflineQueueData readQueueRow(const SQLite::Statement &statement)
{
    // The indexes follow the SELECT in getPendingOperations. Entity id, payload, error message and
    // idempotency key may be NULL and then stay none; a NULL in another column throws.
    OfflineQueueData row;
    row.id = readInt(statement.getColumn(0));
    row.operation = readText(statement.getColumn(1));
    row.entityType = readText(statement.getColumn(2));
    row.entityId = readOptionalText(statement.getColumn(3));
    row.payload = readOptionalText(statement.getColumn(4));
    row.createdAt = fromSeconds(readInt(statement.getColumn(5)));
    row.synced = readInt(statement.getColumn(6)) != 0;
    row.errorMessage = readOptionalText(statement.getColumn(7));
    row.idempotencyKey = readOptionalText(statement.getColumn(8));
    return row;
}

// ---- Statements ----

constexpr const char *upsertCachedSql
    = R"(INSERT INTO "cached_entities" ("entity_type", "entity_id", "json_data", "synced_at") )"
      R"(VALUES (?, ?, ?, ?) ON CONFLICT ("entity_type", "entity_id") DO UPDATE SET )"
      R"("entity_type" = excluded."entity_type", "entity_id" = excluded."entity_id", )"
      R"("json_data" = excluded."json_data", "synced_at" = excluded."synced_at", )"
      R"("list_state" = NULL)"; // indexed again by its feature

constexpr const char *deleteCachedSql
    = R"(DELETE FROM "cached_entities" WHERE "entity_type" = ? AND "entity_id" = ?)";

// Neither "synced" nor "error_message" is named here, so a new row takes the table's defaults for
// them.
constexpr const char *insertQueueSql
    = R"(INSERT INTO "offline_queue" ("operation", "entity_type", "entity_id", "payload", )"
      R"("created_at", "idempotency_key") VALUES (?, ?, ?, ?, ?, ?))";

// Leaves the statement reset and ready for the next row. The callers hold the transaction and run
// the indexers after their last row, since the upsert sets list_state to NULL.
void upsertCached(SQLite::Statement &statement, const QString &entityType, const QString &entityId,
    const QString &jsonData, qint64 syncedAt)
{
    bindText(statement, 1, entityType);
    bindText(statement, 2, entityId);
    bindText(statement, 3, jsonData);
    statement.bind(4, static_cast<int64_t>(syncedAt));
    statement.exec();
    statement.reset();
}

// One transaction and one prepared statement for the whole page; each text is encoded into a
// buffer reused from row to row and bound without another copy.
template <class Rows, class IdOf, class JsonOf>
void upsertCachedPage(SQLite::Database &db, const CacheIndexers &indexers,
    const QString &entityType, const Rows &rows, qint64 syncedAt, IdOf idOf, JsonOf jsonOf)
{
    // Stateless makes each text stand alone: an unfinished surrogate pair at the end of one row is
    // not carried over into the next.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const auto encodeInto = [&encoder](std::string & buffer, const QString &text) -> auto &
    {
        // The buffer first grows to the most bytes the text could need, then shrinks to what was
        // written: appendToBuffer returns the end of the output, and the distance from the start
        // is the length.
        buffer.resize(encoder.requiredSpace(text.size()));
        buffer.resize(encoder.appendToBuffer(buffer.data(), text) - buffer.data());
        return buffer;
    };
    // Three buffers, because bindNoCopy keeps a pointer to the bytes instead of the text. The type
    // is bound once for the whole page, so its buffer must stay untouched until the last exec; the
    // other two are refilled and bound again before each exec. They are declared ahead of the
    // statement and so outlive it.
    std::string type;
    std::string id;
    std::string json;
    const RelaxedSync relaxed(db); // the pull fetches a lost page again
    // Opened after the relaxed setting, so that setting still holds at the commit and ends after
    // the transaction does. An exception on the way to the commit rolls the whole page back.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement statement(db, upsertCachedSql);
    statement.bindNoCopy(1, encodeInto(type, entityType));
    statement.bind(4, static_cast<int64_t>(syncedAt));
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        statement.bindNoCopy(2, encodeInto(id, idOf(it)));
        statement.bindNoCopy(3, encodeInto(json, jsonOf(it)));
        statement.exec();
        statement.reset(); // keeps the bindings of the type and the time
    }
    // Must come after the last row and before the commit: the upserts have emptied list_state, and
    // this way readers on another connection see the rows together with what the indexers wrote.
    indexers.fillAll(db);
    transaction.commit();
}

QString newIdempotencyKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Gives the row a fresh idempotency key unless the operation brings its own, and returns the id
// SQLite assigned. That id also sets the replay order, as getPendingOperations sorts by it.
qint64 insertQueueRow(SQLite::Database &db, const QueuedOperation &operation, qint64 createdAt)
{
    SQLite::Statement statement(db, insertQueueSql);
    bindText(statement, 1, operation.operation);
    bindText(statement, 2, operation.entityType);
    bindOptionalText(statement, 3, operation.entityId);
    bindOptionalText(statement, 4, operation.payload);
    statement.bind(5, static_cast<int64_t>(createdAt));
    bindText(statement, 6, operation.idempotencyKey.value_or(newIdempotencyKey()));
    statement.exec();
    return db.getLastInsertRowid();
}

int countPendingRows(SQLite::Database &db)
{
    // Rows marked as permanently failed have "synced" = 1 and are not counted, while rows with an
    // ordinary failure still are. COUNT gives exactly one row even for an empty table, so the
    // step's result needs no test.
    SQLite::Statement statement(db, R"(SELECT COUNT(*) FROM "offline_queue" WHERE "synced" = 0)");
    statement.executeStep();
    return statement.getColumn(0).getInt();
}

// The SQL decides the number of placeholders and must agree with the error argument: with an
// error, the text is placeholder 1 and the id 2; without one, the id is placeholder 1.
void updateQueueRow(
    SQLite::Database &db, const char *sql, qint64 id, const std::optional<QString> &error)
{
    SQLite::Statement statement(db, sql);
    int index = 1;
    if (error)
        bindText(statement, index++, *error);
    statement.bind(index, static_cast<int64_t>(id));
    statement.exec();
}

// Copies the write-ahead log into the file and truncates it; a reader of a second connection
// is waited for (the busy time-out), and one still reading leaves the log as it is.
void checkpointAndTruncate(SQLite::Database &db)
{
    SQLite::Statement checkpoint(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    if (checkpoint.executeStep() && checkpoint.getColumn(0).getInt() != 0)
        qCWarning(lcDatabase) << "The write-ahead log could not be emptied after the wipe";
}

// ---- Offline ids ----

// Replaces every text value equal to `from`, at any depth. Keys stay as they are.
bool replaceTextValues(Json &value, const std::string &from, const std::string &to)
{
    // The whole text has to match: replacing "tmp-1" leaves "tmp-12" and "see tmp-1" alone.
    if (value.is_string()) {
        if (value.get_ref<const std::string &>() != from)
            return false;
        value = to;
        return true;
    }
    // In the loop below the recursive call stands before the ||, so it runs for each element even
    // after a change was found. The other way round, the first hit would short-circuit and the
    // remaining elements would keep the old id.
    bool changed = false;
    if (value.is_object() || value.is_array())
        for (auto &element : value)
            changed = replaceTextValues(element, from, to) || changed;
    return changed;
}

// The JSON text with the id replaced, or none when it holds no such value (or is not JSON).
std::optional<QString> withIdReplaced(
    const QString &jsonText, const std::string &from, const std::string &to)
{
    Json json;
    try {
        json = jsonParse(jsonText.toUtf8());
    } catch (const FormatException &) {
        return std::nullopt; // not ours to repair
    }
    // Returning none when nothing matched keeps the stored text as it was, instead of writing it
    // back in this serialiser's formatting.
    if (!replaceTextValues(json, from, to))
        return std::nullopt;
    return jsonDumpString(json);
}

// The rows it changed, with their new values.
QList<RewrittenQueueRow> rewriteQueueReferences(SQLite::Database &db, const QString &localId,
    const QString &serverId, qint64 afterId, const QString &pattern)
{
    const std::string from = localId.toStdString();
    const std::string to = serverId.toStdString();
    // Takes unsent rows queued after the create operation; that row itself is left out by the
    // strict comparison. LIKE merely narrows the search: it also hits an object key that equals
    // the id, and withIdReplaced then decides on the parsed values.
    SQLite::Statement select(db,
        R"(SELECT "id", "entity_id", "payload" FROM "offline_queue" )"
        R"(WHERE "id" > ? AND "synced" = 0 AND )"
        R"(("entity_id" = ? OR "payload" LIKE ? ESCAPE '\'))");
    select.bind(1, static_cast<int64_t>(afterId));
    bindText(select, 2, localId);
    bindText(select, 3, pattern);
    using Change = RewrittenQueueRow;
    QList<Change> changes; // written once the select is done with the table
    while (select.executeStep()) {
        Change change { readInt(select.getColumn(0)), readOptionalText(select.getColumn(1)),
            readOptionalText(select.getColumn(2)) };
        bool changed = false;
        // A row without an entity id compares unequal here and keeps its NULL. The column and the
        // payload are tested separately, because a change to another record may carry the id in
        // its payload alone.
        if (change.entityId == localId) {
            change.entityId = serverId;
            changed = true;
        }
        if (change.payload) {
            if (auto replaced = withIdReplaced(*change.payload, from, to)) {
                change.payload = std::move(replaced);
                changed = true;
            }
        }
        if (changed)
            changes.append(std::move(change));
    }
    SQLite::Statement update(
        db, R"(UPDATE "offline_queue" SET "entity_id" = ?, "payload" = ? WHERE "id" = ?)");
    // Both columns are written even if one of them changed, which works because the change holds
    // the row's current value for the other.
    for (const Change &change : changes) {
        bindOptionalText(update, 1, change.entityId);
        bindOptionalText(update, 2, change.payload);
        update.bind(3, static_cast<int64_t>(change.id));
        update.exec();
        update.reset();
    }
    return changes;
}

void rewriteCacheReferences(SQLite::Database &db, const QString &entityType, const QString &localId,
    const QString &serverId, const QString &pattern)
{
    // The record's own row first; a copy the server already sent under its id wins.
    {
        // If a row with the server's id exists, the key conflict makes OR IGNORE skip the move,
        // and the delete below removes the local copy. If the move succeeds, that delete finds
        // nothing.
        SQLite::Statement move(db,
            R"(UPDATE OR IGNORE "cached_entities" SET "entity_id" = ? )"
            R"(WHERE "entity_type" = ? AND "entity_id" = ?)");
        bindText(move, 1, serverId);
        bindText(move, 2, entityType);
        bindText(move, 3, localId);
        move.exec();
        SQLite::Statement drop(db, deleteCachedSql);
        bindText(drop, 1, entityType);
        bindText(drop, 2, localId);
        drop.exec();
    }
    const std::string from = localId.toStdString();
    const std::string to = serverId.toStdString();
    struct Change
    {
        QString entityType;
        QString entityId;
        QString json;
    };
    QList<Change> changes; // written once the select is done with the table
    // Searches all entity types, since other records can refer to the id. It has to run after the
    // move above: the record's own row is then found under the server's id, and the update below
    // addresses it by that id.
    SQLite::Statement select(db,
        R"(SELECT "entity_type", "entity_id", "json_data" )"
        R"(FROM "cached_entities" WHERE "json_data" LIKE ? ESCAPE '\')");
    bindText(select, 1, pattern);
    while (select.executeStep()) {
        if (auto replaced = withIdReplaced(readText(select.getColumn(2)), from, to))
            changes.append({ readText(select.getColumn(0)), readText(select.getColumn(1)),
                std::move(*replaced) });
    }
    // Emptying list_state marks the row for the indexers, which both callers of rewriteLocalIdIn
    // run before they commit. The synced_at time stays, as no new server data came in.
    SQLite::Statement update(db,
        R"(UPDATE "cached_entities" SET "json_data" = ?, "list_state" = NULL )"
        R"(WHERE "entity_type" = ? AND "entity_id" = ?)");
    for (const Change &change : changes) {
        bindText(update, 1, change.json);
        bindText(update, 2, change.entityType);
        bindText(update, 3, change.entityId);
        update.exec();
        update.reset();
    }
}

// Inside the caller's transaction. The queue rows it changed, with their new values.
QList<RewrittenQueueRow> rewriteLocalIdIn(
    SQLite::Database &db, const LocalIdChange &change, qint64 createOperationId)
{
    // Text values equal to the id, as the JSON text writes them (quotes included).
    const QString quoted = jsonDumpString(Json(change.localId.toStdString()));
    // The quotes keep longer ids out of the search: for tmp-1 the pattern looks for "tmp-1" with
    // both quotes, which does not occur in "tmp-12".
    const QString pattern = likeContaining(quoted);
    // The queue rewrite is limited to rows after the create operation, while the cache rewrite
    // below covers all rows. Only the queue rows are reported back, so a caller holding them in
    // memory can bring its copies up to date.
    QList<RewrittenQueueRow> rows
        = rewriteQueueReferences(db, change.localId, change.serverId, createOperationId, pattern);
    rewriteCacheReferences(db, change.entityType, change.localId, change.serverId, pattern);
    return rows;
}

// ---- Pending count stream ----

struct PendingListener
{
    // One listener object is shared by the change subscription, the coroutine that waits for the
    // first count and the cancel handler, so it lives until the last of them lets go.
    Stream<int>::OnData onData;
    Stream<int>::OnError onError;
    bool ready = false; // the first value was delivered
    // Needed because the first count may still be under way at the cancel; the coroutine looks at
    // this flag when it resumes.
    bool cancelled = false;
};

// Awaits the count asked for at subscription and delivers it as the stream's first value. Both
// outcomes are dropped after a cancel, and an error is dropped too when no onError was given.
QCoro::Task<void> deliverFirstCount(
    QCoro::Task<int> count, std::shared_ptr<PendingListener> listener)
{
    try {
        const int value = co_await std::move(count);
        if (listener->cancelled)
            co_return;
        // Set before onData is called, so a count that arrives while the callback runs is no
        // longer held back.
        listener->ready = true;
        listener->onData(value);
    } catch (...) {
        if (!listener->cancelled && listener->onError)
            listener->onError(std::current_exception());
    }
}

} // namespace

AppDatabase::AppDatabase(std::shared_ptr<DatabaseThread> connection, std::shared_ptr<Clock> clock)
    : m_connection(std::move(connection))
    , m_clock(std::move(clock))
{ }

AppDatabase::~AppDatabase()
{
    // Ends the streams of watchPendingCount: listeners get their onDone, and a later listen finds
    // an inactive subscription.
    m_pendingCount.close();
}

// Runs a queue write and, if somebody listens, counts the pending rows in the same job, then tells
// the listeners before returning the job's result. If the job throws, the exception reaches the
// caller and no count is sent. Jobs needing a transaction open and commit it themselves, so the
// count sees the committed state.
template <class F>
QCoro::Task<std::invoke_result_t<F &, SQLite::Database &>> AppDatabase::changeQueue(F job)
{
    using R = std::invoke_result_t<F &, SQLite::Database &>;
    using Stored = std::conditional_t<std::is_void_v<R>, bool, R>;
    // Without a listener now, a later one reads the count after this write anyway.
    const bool counted = m_pendingCount.hasListener();
    // A copy in the coroutine frame that reaches the same listeners. Nothing after the co_await
    // touches a member, so the AppDatabase may be destroyed while the job runs.
    const StreamController<int> listeners = m_pendingCount;
    auto [result, pending]
        = co_await m_connection->run([job = std::move(job), counted](SQLite::Database &db) mutable {
              // A pair cannot hold void, so for a job without a result Stored is bool and first is
              // just a filler.
              std::pair<Stored, std::optional<int>> out;
              if constexpr (std::is_void_v<R>) {
                  job(db);
                  out.first = true;
              } else {
                  out.first = job(db);
              }
              // Counting inside this job leaves no room for another job on the connection to
              // change the queue between the write and its count.
              if (counted)
                  out.second = countPendingRows(db);
              return out;
          });
    if (pending)
        listeners.add(*pending);
    if constexpr (!std::is_void_v<R>)
        co_return std::move(result);
}

// ---- Cache ----

void AppDatabase::setCacheIndexer(QString entityType, CacheIndexer indexer)
{
    m_indexers->set(entityType, indexer);
}

QCoro::Task<std::optional<CachedEntity>> AppDatabase::getCachedEntity(
    QString entityType, QString entityId)
{
    co_return co_await m_connection->run(
        [entityType = std::move(entityType), entityId = std::move(entityId)](
            SQLite::Database &db) -> std::optional<CachedEntity> {
            SQLite::Statement statement(
                db, std::string(cachedColumns) + R"( WHERE "entity_type" = ? AND "entity_id" = ?)");
            bindText(statement, 1, entityType);
            bindText(statement, 2, entityId);
            // No row gives none, whereas a row that exists but cannot be read throws.
            if (!statement.executeStep())
                return std::nullopt;
            return readCachedEntity(statement);
        });
}

QCoro::Task<QList<CachedEntity>> AppDatabase::getCachedEntities(QString entityType)
{
    // Without fragments the query below filters by type alone.
    co_return co_await getCachedEntitiesMatchingJson(std::move(entityType), {});
}

QCoro::Task<QList<CachedEntity>> AppDatabase::getCachedEntitiesMatchingJson(
    QString entityType, QStringList fragments)
{
    co_return co_await m_connection->run(
        [entityType = std::move(entityType), fragments = std::move(fragments)](
            SQLite::Database &db) {
            // The SQL text gets placeholders and the values are bound, so quotes in a fragment
            // cannot break the statement. All fragments must match. This is a search in the text,
            // so a member of a nested object matches as well; callers needing the exact member
            // test the parsed record.
            std::string sql = std::string(cachedColumns) + R"( WHERE "entity_type" = ?)";
            for (qsizetype i = 0; i < fragments.size(); ++i)
                sql += R"( AND "json_data" LIKE ? ESCAPE '\')";
            SQLite::Statement statement(db, sql);
            bindText(statement, 1, entityType);
            // Placeholder 1 is the type, so fragment 0 binds to index 2 and fragment 1 to index 3.
            for (qsizetype i = 0; i < fragments.size(); ++i)
                bindText(statement, int(i) + 2, likeContaining(fragments[i]));
            return readCachedEntities(statement);
        });
}

QCoro::Task<void> AppDatabase::upsertCachedEntity(
    QString entityType, QString entityId, QString jsonData)
{
    // The clock is read at the call and not in the job, so synced_at does not include the time
    // spent waiting for the connection.
    const qint64 now = toSeconds(m_clock->now());
    co_await m_connection->run(
        [entityType = std::move(entityType), entityId = std::move(entityId),
            jsonData = std::move(jsonData), now, indexers = m_indexers](SQLite::Database &db) {
            // Row and indexers share the transaction: if an indexer throws, the rollback restores
            // the previous row along with its list_state.
            SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
            SQLite::Statement statement(db, upsertCachedSql);
            upsertCached(statement, entityType, entityId, jsonData, now);
            indexers->fillAll(db);
            transaction.commit();
        });
}

QCoro::Task<void> AppDatabase::bulkUpsertCachedEntities(QMap<QString, QString> jsonById)
{
    if (jsonById.isEmpty())
        co_return;
    const qint64 now = toSeconds(m_clock->now());
    co_await m_connection->run(
        [rows = std::move(jsonById), now, indexers = m_indexers](SQLite::Database &db) {
            // The map's keys are the ids and its values the JSON texts. The accessors return
            // references into the map, so no text is copied before it is encoded.
            upsertCachedPage(
                db, *indexers, u"task"_qs, rows, now,
                [](auto it) -> const QString & { return it.key(); },
                [](auto it) -> const QString & { return it.value(); });
        });
}

QCoro::Task<void> AppDatabase::upsertCachedEntities(
    QString entityType, QList<CachedEntityInput> rows)
{
    if (rows.isEmpty())
        co_return;
    const qint64 now = toSeconds(m_clock->now());
    co_await m_connection->run([entityType = std::move(entityType), rows = std::move(rows), now,
                                   indexers = m_indexers](SQLite::Database &db) {
        upsertCachedPage(
            db, *indexers, entityType, rows, now,
            [](auto it) -> const QString & { return it->entityId; },
            [](auto it) -> const QString & { return it->jsonData; });
    });
}

QCoro::Task<void> AppDatabase::mergeCachedEntities(
    QString entityType, QList<CachedEntityInput> rows, CachedMerge merge)
{
    if (rows.isEmpty())
        co_return;
    const qint64 now = toSeconds(m_clock->now());
    co_await m_connection->run([entityType = std::move(entityType), rows = std::move(rows),
                                   merge = std::move(merge), now,
                                   indexers = m_indexers](SQLite::Database &db) {
        // The write lock is held from the first read to the commit, so a stored text cannot change
        // between being read and being replaced by its merge.
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement read(db,
            R"(SELECT "json_data" FROM "cached_entities" WHERE "entity_type" = ? AND "entity_id" = ?)");
        SQLite::Statement write(db, upsertCachedSql);
        for (const CachedEntityInput &row : rows) {
            bindText(read, 1, entityType);
            bindText(read, 2, row.entityId);
            std::optional<QString> stored;
            // A missing row leaves stored empty, and the incoming JSON is then written without
            // calling merge.
            if (read.executeStep() && !read.getColumn(0).isNull())
                stored = QString::fromStdString(read.getColumn(0).getString());
            // Ends the read before the write to the same table and readies the statement for the
            // next row. If an id comes twice in the list, the second round reads the merged text
            // of the first and merges onto that.
            read.reset();
            upsertCached(write, entityType, row.entityId,
                stored ? merge(*stored, row.jsonData) : row.jsonData, now);
        }
        indexers->fillAll(db);
        transaction.commit();
    });
}

QCoro::Task<int> AppDatabase::deleteCachedEntity(QString entityType, QString entityId)
{
    co_return co_await m_connection->run(
        [entityType = std::move(entityType), entityId = std::move(entityId)](SQLite::Database &db) {
            SQLite::Statement statement(db, deleteCachedSql);
            bindText(statement, 1, entityType);
            bindText(statement, 2, entityId);
            // The number of deleted rows: 1 if the record was cached, 0 if not.
            return statement.exec();
        });
}

QCoro::Task<void> AppDatabase::writeCacheRows(
    QString entityType, std::function<std::vector<CacheRowChange>()> prepare)
{
    const qint64 now = toSeconds(m_clock->now());
    co_await m_connection->run([entityType = std::move(entityType), prepare = std::move(prepare),
                                   now, indexers = m_indexers](SQLite::Database &db) {
        // Runs on the database's side but before the transaction opens, so the write lock is not
        // held while the rows are being built. An empty result ends the job without a transaction.
        const std::vector<CacheRowChange> changes = prepare();
        if (changes.empty())
            return;
        const std::string type = entityType.toStdString();
        // A synchronisation's rows: a lost write is fetched again by the next run.
        const RelaxedSync relaxed(db);
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement upsert(db, upsertCachedSql);
        SQLite::Statement remove(db, deleteCachedSql);
        // The texts are bound without copying. They belong to type and changes, both declared
        // before the statements and left unmodified until the job ends.
        upsert.bindNoCopy(1, type);
        upsert.bind(4, static_cast<int64_t>(now));
        remove.bindNoCopy(1, type);
        for (const CacheRowChange &change : changes) {
            // A change with JSON is an upsert, one without is a delete. They are applied in list
            // order, so for an id that occurs twice the later change decides.
            SQLite::Statement &statement = change.jsonData ? upsert : remove;
            statement.bindNoCopy(2, change.entityId);
            if (change.jsonData)
                statement.bindNoCopy(3, *change.jsonData);
            statement.exec();
            statement.reset(); // keeps the bindings of the type and the time
        }
        indexers->fillAll(db);
        transaction.commit();
    });
}

QCoro::Task<int> AppDatabase::deleteCachedEntitiesExcept(QString entityType, QSet<QString> keep)
{
    co_return co_await m_connection->run(
        [entityType = std::move(entityType), keep = std::move(keep)](SQLite::Database &db) {
            SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
            // The ids are collected first and deleted afterwards, so the table is not modified
            // under the running SELECT. With a, b and c stored and b in keep, gone holds a and c
            // and the result is 2. An empty keep deletes all rows of the type.
            std::vector<std::string> gone;
            SQLite::Statement select(
                db, R"(SELECT "entity_id" FROM "cached_entities" WHERE "entity_type" = ?)");
            bindText(select, 1, entityType);
            while (select.executeStep()) {
                const SQLite::Column id = select.getColumn(0);
                if (!keep.contains(readText(id)))
                    gone.emplace_back(id.getText(), size_t(id.getBytes()));
            }
            SQLite::Statement remove(db, deleteCachedSql);
            bindText(remove, 1, entityType);
            int removed = 0;
            for (const std::string &id : gone) {
                // Points into gone, which does not change any more once this loop has begun.
                remove.bindNoCopy(2, id);
                removed += remove.exec();
                remove.reset();
            }
            transaction.commit();
            return removed;
        });
}

// ---- Offline queue ----

namespace {

// Whether the cache holds the row and no pending queue row names it; both statements are the
// caller's, bound anew here.
bool isCachedWithoutPendingChange(SQLite::Statement &cached, SQLite::Statement &pending,
    const std::string &entityType, const std::string &entityId)
{
    const auto ask = [&](SQLite::Statement &statement) {
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
        // comes first.
        statement.reset();
        statement.bindNoCopy(1, entityType);
        statement.bindNoCopy(2, entityId);
        return statement.executeStep();
    };
    // The queue is asked only when the cache holds the row; for an uncached record the answer is
    // false already.
    const bool result = ask(cached) && !ask(pending);
    // Both reads end here, since a statement that has returned a row stays active until its reset.
    // The bound pointers may refer to temporaries of the caller; they are replaced by the next ask
    // before the statement is stepped again.
    cached.reset();
    pending.reset();
    return result;
}

constexpr const char *isCachedSql
    = R"(SELECT 1 FROM "cached_entities" WHERE "entity_type" = ? AND "entity_id" = ?)";
// Several unsent rows can name one record, and the first is enough for an answer.
constexpr const char *isPendingSql
    = R"(SELECT 1 FROM "offline_queue" WHERE "synced" = 0 AND "entity_type" = ? )"
      R"(AND "entity_id" = ? LIMIT 1)";

} // namespace

QCoro::Task<QList<bool>> AppDatabase::cachedWithoutPendingChange(
    QList<std::pair<QString, QString>> records)
{
    co_return co_await m_connection->run([records = std::move(records)](SQLite::Database &db) {
        SQLite::Statement cached(db, isCachedSql);
        SQLite::Statement pending(db, isPendingSql);
        // Answers stand in the order of the records, one per record. They describe the moment of
        // the query; refreshCachedRow asks the same question again under its write lock before it
        // overwrites anything.
        QList<bool> answers;
        answers.reserve(records.size());
        for (const auto &[type, id] : records) {
            answers.append(isCachedWithoutPendingChange(
                cached, pending, type.toStdString(), id.toStdString()));
        }
        return answers;
    });
}

QCoro::Task<void> AppDatabase::refreshCachedRow(
    QString entityType, QString entityId, std::function<std::string()> prepare)
{
    const qint64 now = toSeconds(m_clock->now());
    co_await m_connection->run(
        [type = entityType.toStdString(), id = entityId.toStdString(), prepare = std::move(prepare),
            now, indexers = m_indexers](SQLite::Database &db) {
            // Built before the transaction so the write lock is not held meanwhile, at the price
            // of building it in vain when the row turns out not to qualify.
            const std::string json = prepare();
            // Read again after a loss: the commit is not synced.
            const RelaxedSync relaxed(db);
            SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
            {
                // Kept prepared: a replay refreshes every record it made.
                static const std::string cachedSql = isCachedSql;
                static const std::string pendingSql = isPendingSql;
                static const std::string upsertSql = upsertCachedSql;
                const CachedStatement cached(db, cachedSql);
                const CachedStatement pending(db, pendingSql);
                // Returning without a commit rolls back, and nothing has been written by then.
                // This keeps a record deleted from the cache in the meantime from coming back, and
                // a copy with an unsent local change from being overwritten by the server's.
                if (!isCachedWithoutPendingChange(*cached, *pending, type, id))
                    return;
                const CachedStatement upsert(db, upsertSql);
                upsert->bindNoCopy(1, type);
                upsert->bindNoCopy(2, id);
                upsert->bindNoCopy(3, json);
                upsert->bind(4, static_cast<int64_t>(now));
                upsert->exec();
            }
            // Runs after the block above has closed, so the three borrowed statements are given
            // back before the indexers and the commit.
            indexers->fillAll(db);
            transaction.commit();
        });
}

QCoro::Task<bool> AppDatabase::hasPendingOperationFor(QString entityType, QString entityId)
{
    co_return co_await m_connection->run(
        [entityType = std::move(entityType), entityId = std::move(entityId)](SQLite::Database &db) {
            // Looks at the "entity_id" column alone: a record mentioned just inside another row's
            // payload does not count, nor does a row that was sent or has permanently failed.
            SQLite::Statement statement(db,
                R"(SELECT 1 FROM "offline_queue" WHERE "synced" = 0 AND "entity_type" = ? )"
                R"(AND "entity_id" = ? LIMIT 1)");
            bindText(statement, 1, entityType);
            bindText(statement, 2, entityId);
            return statement.executeStep();
        });
}

QCoro::Task<qint64> AppDatabase::enqueueOperation(std::optional<QString> entityId,
    QString entityType, QString operation, std::optional<QString> payload)
{
    const qint64 now = toSeconds(m_clock->now());
    // No idempotency key is set here, so insertQueueRow creates one. The single INSERT is its own
    // transaction, and the new row's id is the result.
    co_return co_await changeQueue(
        [row = QueuedOperation { std::move(entityId), std::move(entityType), std::move(operation),
             std::move(payload) },
            now](SQLite::Database &db) { return insertQueueRow(db, row, now); });
}

QCoro::Task<QList<OfflineQueueData>> AppDatabase::getPendingOperations()
{
    co_return co_await m_connection->run([](SQLite::Database &db) {
        // Ascending ids give the order in which the changes were queued. rewriteQueueReferences
        // relies on the same order when it takes higher ids for later changes.
        SQLite::Statement statement(db,
            R"(SELECT "id", "operation", "entity_type", "entity_id", "payload", )"
            R"("created_at", "synced", "error_message", "idempotency_key" FROM "offline_queue" )"
            R"(WHERE "synced" = 0 ORDER BY "id" ASC)");
        QList<OfflineQueueData> rows;
        while (statement.executeStep())
            rows.append(readQueueRow(statement));
        return rows;
    });
}

Stream<int> AppDatabase::watchPendingCount() const
{
    // The stream may outlive the AppDatabase, so it holds a copy of the controller and a weak
    // pointer: an unused stream does not keep the connection open.
    const StreamController<int> controller = m_pendingCount;
    const std::weak_ptr<DatabaseThread> weakConnection = m_connection;
    return Stream<int>([controller, weakConnection](Stream<int>::OnData onData,
                           Stream<int>::OnError onError, Stream<int>::OnDone onDone) {
        auto listener = std::make_shared<PendingListener>();
        listener->onData = std::move(onData);
        // Copied, not moved, because the subscription below takes the same callback: errors of the
        // first count and errors of the stream both go to it.
        listener->onError = onError;
        // Changes that land before the first value are already in it.
        auto changes = std::make_shared<StreamSubscription>(controller.stream().listen(
            [listener](const int &count) {
                if (listener->ready)
                    listener->onData(count);
            },
            std::move(onError), std::move(onDone)));
        if (!changes->isActive())
            return StreamSubscription(); // the database is gone; onDone has run
        // The connection is held just long enough to hand over the count. If it is gone already,
        // the subscription starts without a first value.
        if (auto connection = weakConnection.lock())
            launchDetached(deliverFirstCount(connection->run(countPendingRows), listener),
                u"pending count"_qs);
        return StreamSubscription([listener, changes] {
            // Two steps, because cancelling the subscription stops later changes but not the first
            // count, which a detached coroutine delivers.
            listener->cancelled = true;
            changes->cancel();
        });
    });
}

QCoro::Task<QList<RewrittenQueueRow>> AppDatabase::markOperationSynced(
    qint64 id, std::optional<LocalIdChange> idChange)
{
    // With equal ids there is nothing to rewrite, and the call becomes a plain mark.
    if (idChange && idChange->localId == idChange->serverId)
        idChange.reset();
    co_return co_await changeQueue(
        [id, idChange = std::move(idChange), indexers = m_indexers](SQLite::Database &db) {
            // A mark lost to a power cut sends the row again with its idempotency key; the rewrite
            // goes with it and comes back with the repeated answer.
            const RelaxedSync relaxed(db);
            SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
            QList<RewrittenQueueRow> rewritten;
            // The id exchange and the mark commit together, so the create operation does not count
            // as sent while later rows still name the local id. The operation's own id is the
            // lower bound: queue rows after it are rewritten. The indexers are needed just in this
            // branch, as the mark does not touch the cache.
            if (idChange) {
                rewritten = rewriteLocalIdIn(db, *idChange, id);
                indexers->fillAll(db);
            }
            updateQueueRow(db,
                R"(UPDATE "offline_queue" SET "synced" = 1, "error_message" = NULL WHERE "id" = ?)",
                id, {});
            transaction.commit();
            return rewritten;
        });
}

// Starts the mark without waiting for it, so a replay can go on and call collect later. Listeners
// hear of the new count at collect. No id exchange happens here; an operation that needs one goes
// through markOperationSynced.
AppDatabase::StartedMark AppDatabase::startMarkOperationSynced(qint64 id)
{
    const bool counted = m_pendingCount.hasListener();
    return StartedMark(m_connection->start([id, counted](SQLite::Database &db) {
        StartedMark::Outcome out;
        {
            const RelaxedSync relaxed(db); // as markOperationSynced
            // One statement, its own transaction: no BEGIN and COMMIT to run around it once per
            // replayed row.
            static const std::string markSql
                = R"(UPDATE "offline_queue" SET "synced" = 1, "error_message" = NULL WHERE "id" = ?)";
            const CachedStatement mark(db, markSql);
            mark->bind(1, static_cast<int64_t>(id));
            mark->exec();
        }
        // Counted after the block above, when the mark has taken effect and the relaxed setting
        // has ended.
        if (counted)
            out.second = countPendingRows(db);
        return out;
    }),
        m_pendingCount);
}

QCoro::Task<QList<RewrittenQueueRow>> AppDatabase::StartedMark::collect()
{
    // Copied before the wait, so the lines after it do not read the StartedMark again.
    const StreamController<int> listeners = m_listeners;
    auto [rewritten, pending] = co_await m_job;
    if (pending)
        listeners.add(*pending);
    co_return std::move(rewritten);
}

QCoro::Task<QString> AppDatabase::ensureIdempotencyKey(qint64 id)
{
    // The pending count does not change: no need to tell its listeners.
    co_return co_await m_connection->run([id, fresh = newIdempotencyKey()](SQLite::Database &db) {
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        // Writes the fresh key only where none is stored. The read below then returns whichever
        // key the row has: a row holding K keeps K and the fresh one is dropped, so repeated calls
        // give the same key and a resend can be recognised.
        SQLite::Statement set(db,
            R"(UPDATE "offline_queue" SET "idempotency_key" = ? )"
            R"(WHERE "id" = ? AND "idempotency_key" IS NULL)");
        bindText(set, 1, fresh);
        set.bind(2, static_cast<int64_t>(id));
        set.exec();
        SQLite::Statement get(
            db, R"(SELECT "idempotency_key" FROM "offline_queue" WHERE "id" = ?)");
        get.bind(1, static_cast<int64_t>(id));
        // The UPDATE passes silently over an id that does not exist, so the missing row is noticed
        // here; the exception rolls the transaction back.
        if (!get.executeStep())
            throw std::runtime_error("No queue row " + std::to_string(id));
        QString key = readText(get.getColumn(0));
        transaction.commit();
        return key;
    });
}

QCoro::Task<void> AppDatabase::markOperationFailed(qint64 id, QString error)
{
    // "synced" stays 0, so the row remains pending and comes up again in getPendingOperations,
    // with the newest message in place of an earlier one.
    co_await changeQueue([id, error = std::move(error)](SQLite::Database &db) {
        updateQueueRow(
            db, R"(UPDATE "offline_queue" SET "error_message" = ? WHERE "id" = ?)", id, error);
    });
}

QCoro::Task<void> AppDatabase::markOperationPermanentlyFailed(qint64 id, QString error)
{
    // Setting "synced" to 1 takes the row out of the pending list and the count. The message stays
    // in the row and tells it apart from a sent one, whose message is NULL.
    co_await changeQueue([id, error = std::move(error)](SQLite::Database &db) {
        updateQueueRow(db,
            R"(UPDATE "offline_queue" SET "synced" = 1, "error_message" = ? WHERE "id" = ?)", id,
            error);
    });
}

QCoro::Task<QList<qint64>> AppDatabase::writeOfflineChange(OfflineChange change)
{
    const qint64 now = toSeconds(m_clock->now());
    co_return co_await changeQueue(
        [change = std::move(change), now, indexers = m_indexers](SQLite::Database &db) {
            // Queue rows and cache rows commit together: an exception in between leaves neither a
            // queued change the cache does not show nor a cached change that would not be sent.
            SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
            QList<qint64> ids;
            ids.reserve(change.operations.size());
            // The ids come back in the order of the operations, which is also their replay order.
            // All rows of one change share a creation time.
            for (const QueuedOperation &operation : change.operations)
                ids.append(insertQueueRow(db, operation, now));
            for (const CacheWrite &write : change.cacheWrites) {
                // A write without JSON removes the row; if there is none, the delete simply
                // changes nothing.
                if (write.jsonData) {
                    SQLite::Statement statement(db, upsertCachedSql);
                    upsertCached(statement, write.entityType, write.entityId, *write.jsonData, now);
                } else {
                    SQLite::Statement statement(db, deleteCachedSql);
                    bindText(statement, 1, write.entityType);
                    bindText(statement, 2, write.entityId);
                    statement.exec();
                }
            }
            indexers->fillAll(db);
            transaction.commit();
            return ids;
        });
}

QCoro::Task<void> AppDatabase::rewriteLocalId(
    QString entityType, QString localId, QString serverId, qint64 createOperationId)
{
    // Equal ids would rewrite each reference to itself, so the job is not started at all.
    if (localId == serverId)
        co_return;
    co_await changeQueue(
        [change = LocalIdChange { std::move(entityType), std::move(localId), std::move(serverId) },
            createOperationId, indexers = m_indexers](SQLite::Database &db) {
            SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
            // The list of rewritten rows is dropped here, and the create operation is not marked
            // as sent; markOperationSynced does the exchange and the mark in one go.
            rewriteLocalIdIn(db, change, createOperationId);
            indexers->fillAll(db);
            transaction.commit();
        });
}

// ---- Synchronisation marks ----

QCoro::Task<std::optional<DateTime>> AppDatabase::getLastSynced(QString key)
{
    co_return co_await m_connection->run(
        [key = std::move(key)](SQLite::Database &db) -> std::optional<DateTime> {
            SQLite::Statement statement(
                db, R"(SELECT "last_synced_at" FROM "sync_metadata" WHERE "entity_type" = ?)");
            bindText(statement, 1, key);
            if (!statement.executeStep())
                return std::nullopt;
            // A key without a mark gives none. A stored time comes back in whole seconds, because
            // setLastSynced drops the fraction.
            return fromSeconds(readInt(statement.getColumn(0)));
        });
}

QCoro::Task<void> AppDatabase::setLastSynced(QString key, DateTime time)
{
    // Converted to seconds before the job is queued. For times after 1970 the stored mark is at or
    // before the time given: 12.9 seconds become 12.
    co_await m_connection->run([key = std::move(key), seconds = toSeconds(time)](
                                   SQLite::Database &db) {
        // Insert and update in one statement, so a key has a single mark and the latest call
        // replaces it, even with an earlier time.
        SQLite::Statement statement(db,
            R"(INSERT INTO "sync_metadata" ("entity_type", "last_synced_at") VALUES (?, ?) )"
            R"(ON CONFLICT ("entity_type") DO UPDATE SET "entity_type" = excluded."entity_type", )"
            R"("last_synced_at" = excluded."last_synced_at")");
        bindText(statement, 1, key);
        statement.bind(2, static_cast<int64_t>(seconds));
        statement.exec();
    });
}

QCoro::Task<void> AppDatabase::clearAll()
{
    ++*m_wipeGeneration; // at the call, before anything later can be queued behind the wipe
    // Goes through changeQueue because emptying the queue changes the pending count: listeners are
    // told 0.
    co_await changeQueue([](SQLite::Database &db) {
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        db.exec(R"(DELETE FROM "cached_entities")");
        db.exec(R"(DELETE FROM "offline_queue")");
        db.exec(R"(DELETE FROM "sync_metadata")");
        // The commit has to come before the checkpoint, which SQLite refuses while this connection
        // has a write transaction open.
        transaction.commit();
        // The deleted rows' pages are still in the write-ahead log: move them into the file
        // and empty the log, so no copy of the wiped data stays beside it.
        checkpointAndTruncate(db);
    });
}

} // namespace lapidor
