#pragma once

#include "core/async/clock.h"
#include "core/async/stream.h"
#include "core/offline/database/cache_index.h"
#include "core/offline/database/cached_entity.h"
#include "core/offline/database/database_thread.h"
#include "core/offline/database/offline_change.h"
#include "core/offline/database/offline_queue_data.h"
#include "core/offline/database/wipe_guard.h"
#include "core/utils/date_time.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace lapidor {

// The local SQLite store: a cache of server records as JSON (one row per entity type and id),
// the offline queue of changes to replay, and the synchronisation marks. It does not read the
// JSON it keeps, except to rewrite offline ids (rewriteLocalId).
//
// Every operation is queued on the connection's thread at the call and runs there in call
// order; the task resumes on the UI thread. SQLite errors reach the caller as exceptions.
// Date-times are stored as whole seconds since the epoch and read back as local time.
// A change of one cached row made by AppDatabase::writeCacheRows: its new JSON text (UTF-8),
// or none to delete the row.
struct CacheRowChange
{
    std::string entityId;
    std::optional<std::string> jsonData;
};

class AppDatabase
{
public:
    explicit AppDatabase(
        std::shared_ptr<DatabaseThread> connection, std::shared_ptr<Clock> clock = Clock::system());
    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    // ---- Cache ----
    // The type's list columns are filled by the indexer from now on, in the transaction of
    // every write of a row of the type (and of an id rewrite). A row whose JSON is rewritten
    // loses its list state until then.
    void setCacheIndexer(QString entityType, CacheIndexer indexer);
    QCoro::Task<std::optional<CachedEntity>> getCachedEntity(QString entityType, QString entityId);
    // In no particular order.
    QCoro::Task<QList<CachedEntity>> getCachedEntities(QString entityType);
    // The rows of the type whose JSON text contains every fragment (ASCII case ignored); no
    // fragment gives every row of the type. A pre-filter: callers check the decoded records.
    QCoro::Task<QList<CachedEntity>> getCachedEntitiesMatchingJson(
        QString entityType, QStringList fragments);
    // Inserts the row, or replaces its JSON and synced-at time.
    QCoro::Task<void> upsertCachedEntity(QString entityType, QString entityId, QString jsonData);
    // Upserts every entry as a production task ("task") in one transaction, with one time.
    QCoro::Task<void> bulkUpsertCachedEntities(QMap<QString, QString> jsonById);
    // Upserts a page of rows of one type in one transaction, with one time; a later row with
    // the same id wins. The write path of a synchronisation page.
    QCoro::Task<void> upsertCachedEntities(QString entityType, QList<CachedEntityInput> rows);
    // The number of rows removed (0 or 1).
    QCoro::Task<int> deleteCachedEntity(QString entityType, QString entityId);
    // Writes each row in one transaction; where a row of that id is stored, merge(stored,
    // incoming) gives the text written instead of the incoming one. For answers that carry only
    // some of a record's fields. merge runs on the database thread: it may use only its
    // arguments.
    using CachedMerge = std::function<QString(const QString &stored, const QString &incoming)>;
    QCoro::Task<void> mergeCachedEntities(
        QString entityType, QList<CachedEntityInput> rows, CachedMerge merge);
    // Runs prepare on the database thread and writes the changes it gives, in their order, in
    // one transaction with one time. What prepare decodes (a synchronisation page) never
    // reaches the UI thread, and what it throws fails the write, which then writes nothing.
    // For what a synchronisation fetches again after a loss: the commit is not synced.
    QCoro::Task<void> writeCacheRows(
        QString entityType, std::function<std::vector<CacheRowChange>()> prepare);
    // For what a synchronisation reads again: for each (entity type, id), in order, whether the
    // cache holds the row and no pending queue row names it. One job for all of them.
    QCoro::Task<QList<bool>> cachedWithoutPendingChange(QList<std::pair<QString, QString>> records);
    // writeCacheRows for one row that prepare gives the JSON text of, written only when, as the
    // job runs, the cache still holds the row and no pending queue row names it: a change made
    // meanwhile is not hidden by the server's older form.
    QCoro::Task<void> refreshCachedRow(
        QString entityType, QString entityId, std::function<std::string()> prepare);
    // Deletes, in one transaction, every row of the type whose id is not in keep; gives how
    // many went. Only the ids are read.
    QCoro::Task<int> deleteCachedEntitiesExcept(QString entityType, QSet<QString> keep);

    // ---- Offline queue ----
    // The new row's id; the row is pending, created now.
    QCoro::Task<qint64> enqueueOperation(std::optional<QString> entityId, QString entityType,
        QString operation, std::optional<QString> payload = std::nullopt);
    // Rows not yet synced, in queue order.
    QCoro::Task<QList<OfflineQueueData>> getPendingOperations();
    // Whether a row not yet synced names the record as its entity.
    QCoro::Task<bool> hasPendingOperationFor(QString entityType, QString entityId);
    // The number of pending rows: the current number first, then a new value after every
    // write to the queue made through this object. Done when this object is destroyed.
    Stream<int> watchPendingCount() const;
    // Takes the row out of the pending set as done and clears its error text. With idChange,
    // the offline id is rewritten as rewriteLocalId does, in the same transaction: the row is
    // never done without the rewrite, nor the rewrite made with the row still pending. Gives
    // the pending rows the rewrite changed, with their new values.
    QCoro::Task<QList<RewrittenQueueRow>> markOperationSynced(
        qint64 id, std::optional<LocalIdChange> idChange = std::nullopt);
    // markOperationSynced started now, for a caller that collects the outcome later by
    // awaiting collect() once: the UI thread is not woken when the write is done first. The
    // pending count's listeners hear of it when it is collected.
    class StartedMark
    {
    public:
        QCoro::Task<QList<RewrittenQueueRow>> collect();

    private:
        friend class AppDatabase;
        using Outcome = std::pair<QList<RewrittenQueueRow>, std::optional<int>>;
        StartedMark(DatabaseThread::Started<Outcome> job, StreamController<int> listeners)
            : m_job(std::move(job))
            , m_listeners(std::move(listeners))
        { }
        DatabaseThread::Started<Outcome> m_job;
        StreamController<int> m_listeners;
    };
    StartedMark startMarkOperationSynced(qint64 id);
    // The row's idempotency key, stored first when the row has none yet.
    QCoro::Task<QString> ensureIdempotencyKey(qint64 id);
    // Keeps the row pending with the failure's text.
    QCoro::Task<void> markOperationFailed(qint64 id, QString error);
    // Takes the row out of the pending set with the rejection's text.
    QCoro::Task<void> markOperationPermanentlyFailed(qint64 id, QString error);

    // Queue rows and cache writes in one transaction: all of them are written or, when one
    // fails, none. Gives the ids of the new queue rows in order.
    QCoro::Task<QList<qint64>> writeOfflineChange(OfflineChange change);

    // After the CREATE in queue row createOperationId was answered with serverId for a record
    // made offline as localId, in one transaction:
    // - pending queue rows after that row: an entity id equal to localId, and every text value
    //   equal to localId anywhere in the JSON payload, become serverId;
    // - the cached row (entityType, localId) moves to serverId (when the cache already holds
    //   serverId, that copy is kept and the local one dropped);
    // - every text value equal to localId in the JSON of any cached row becomes serverId
    //   (the record's own "id", a deceased person's or an order's "customerId", ...).
    QCoro::Task<void> rewriteLocalId(
        QString entityType, QString localId, QString serverId, qint64 createOperationId);

    // ---- Synchronisation marks ----
    QCoro::Task<std::optional<DateTime>> getLastSynced(QString key);
    // Stores the time to the whole second (fractions dropped).
    QCoro::Task<void> setLastSynced(QString key, DateTime time);

    // Empties the cache, the queue (unsent rows included) and the marks in one transaction.
    QCoro::Task<void> clearAll();
    // The wipes asked for so far, noted when a read begins. Work that belongs to a session (a
    // pull, a replay, a repository load) writes nothing once a wipe was asked for: operations
    // run in call order, so whatever is queued after the wipe would outlive it.
    WipeGuard wipeGuard() const { return WipeGuard(m_wipeGeneration, *m_wipeGeneration); }

    // The connection, for features that run queries of their own.
    const std::shared_ptr<DatabaseThread> &connection() const { return m_connection; }

private:
    // Runs a job that writes the queue, then tells the pending-count listeners.
    template <class F>
    QCoro::Task<std::invoke_result_t<F &, SQLite::Database &>> changeQueue(F job);

    std::shared_ptr<DatabaseThread> m_connection;
    std::shared_ptr<Clock> m_clock;
    StreamController<int> m_pendingCount;
    std::shared_ptr<CacheIndexers> m_indexers = std::make_shared<CacheIndexers>();
    // Shared with the guards, which may outlive this object.
    std::shared_ptr<quint64> m_wipeGeneration = std::make_shared<quint64>(0);
};

} // namespace lapidor
