#pragma once

#include "core/async/single_flight.h"
#include "core/offline/database/offline_change.h"
#include "core/offline/database/offline_queue_data.h"
#include "core/offline/database/wipe_guard.h"
#include "core/offline/sync/sync_handlers.h"
#include "core/offline/sync/sync_result.h"
#include "core/utils/json.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

class AppDatabase;
class BackendApiClient;

// Brings the local store and the server into agreement for one organisation: pull changes per
// type, replay the offline queue, reconcile deletions.
class SyncService : public std::enable_shared_from_this<SyncService>
{
public:
    // An empty tenantId means no organisation is selected: every step does nothing.
    SyncService(std::shared_ptr<AppDatabase> database, QString tenantId,
        std::shared_ptr<BackendApiClient> api,
        std::shared_ptr<const SyncHandlers> handlers = defaultSyncHandlers());
    ~SyncService();

    // Pull, push, reconcile. Never fails: a failing step is logged and the next one runs.
    // One run at a time: a caller that comes while one runs joins it and gets its result.
    QCoro::Task<SyncResult> fullSync();
    // Whether a full synchronisation runs now.
    bool isRunning() const { return m_fullRun.isRunning(); }
    // The pull of every synchronised type.
    QCoro::Task<SyncResult> syncCache();
    // The replay of the offline queue; concurrent callers share the running one.
    QCoro::Task<SyncResult> syncQueue();
    // Removes cached rows the server no longer has, at most once per 24 hours per type.
    QCoro::Task<SyncResult> reconcileCache();

    // Stops the running and later steps at their next request or write; the session they ran
    // for has ended.
    void cancel();

    static QString reconcileMetaKey(const QString &entityType)
    {
        return QStringLiteral("reconcile:") + entityType;
    }

    // The synchronised types with their change-feed paths, in pull and reconcile order.
    struct TypeSpec
    {
        const char *entityType;
        const char *path;
    };
    static const std::vector<TypeSpec> &typeSpecs();

    // The result of a full run from those of its pull and push.
    static SyncResult mergeRuns(const SyncResult &pull, const SyncResult &push);

    // Whether a failed queue operation is never to be sent again.
    static bool isPermanentRejection(const std::exception_ptr &error);
    // The same for the failure of this row, which also counts a 404 (a record the server does
    // not have) for anything but a plain creation, whose 404 is the route's.
    static bool isPermanentRejection(const OfflineQueueData &row, const std::exception_ptr &error);

private:
    QCoro::Task<SyncResult> runFullSync();
    // The steps of a run whose wipe guard was taken when the run began.
    QCoro::Task<SyncResult> syncCache(WipeGuard guard);
    QCoro::Task<SyncResult> reconcileCache(WipeGuard guard);
    QCoro::Task<void> syncEntityType(TypeSpec spec, SyncResult &result, WipeGuard guard);
    QCoro::Task<SyncResult> runSyncQueue();
    // The replay itself, once no other replay over the same file runs.
    QCoro::Task<SyncResult> replayQueue(WipeGuard guard);
    // A queue row's payload decoded: none without one; a payload that is no JSON object has
    // the log's words for why instead. For a type whose handler writes its bodies, the body to
    // send, or what writing it threw.
    struct DecodedPayload
    {
        std::optional<Json> value;
        std::optional<QString> malformed;
        std::optional<QByteArray> body;
        std::exception_ptr bodyError;
        // With a written body the value keeps only its "id": the rest is freed on the thread
        // that decoded it, not the UI thread. A use of the rest decodes the row again.
        bool trimmed = false;
    };
    // Safe on any thread: the rows are decoded on the database thread, once.
    static DecodedPayload decodePayload(const std::optional<QString> &payload);
    // decodePayload with the body the row's handler writes, if it writes one.
    static DecodedPayload decodeRow(const SyncHandlers &handlers, const OfflineQueueData &row);
    // What a generic CREATE hands to its handler: the payload, with the row's id for an order.
    static Json creationPayload(const OfflineQueueData &row, const Json &payload);
    // Each gives the offline id the server replaced, for the row's completion to rewrite.
    QCoro::Task<std::optional<LocalIdChange>> processOperation(
        OfflineQueueData row, DecodedPayload payload);
    QCoro::Task<std::optional<LocalIdChange>> processViaBackend(
        OfflineQueueData row, DecodedPayload payload);
    QCoro::Task<std::optional<LocalIdChange>> processGeneric(
        OfflineQueueData row, DecodedPayload payload);
    QCoro::Task<std::optional<LocalIdChange>> processOrderItemOp(
        OfflineQueueData row, std::optional<Json> payload);
    QCoro::Task<void> processOrderStatusOp(OfflineQueueData row, std::optional<Json> payload);
    QCoro::Task<void> processOrderProgressOp(OfflineQueueData row, std::optional<Json> payload);
    const OrderSyncHandler &orderHandler(const OfflineQueueData &row) const;
    // A record a replayed operation made or renamed, to be read again from the server.
    struct TouchedRecord
    {
        QString entityType;
        QString id;
        bool operator==(const TouchedRecord &) const = default;
    };
    static std::optional<TouchedRecord> recordMadeBy(
        const OfflineQueueData &row, const std::optional<LocalIdChange> &idChange);
    // Reads the records again and writes their server form to the cache, with the records
    // whose cached copies name one of the rewritten ids: a record made offline keeps no
    // offline number or stale nested copy until the next pull. A record a pending operation
    // still names keeps its local form. Failures are only logged.
    QCoro::Task<void> rereadTouchedRecords(
        WipeGuard guard, QList<TouchedRecord> records, QList<LocalIdChange> rewrites);
    // Throws SyncCancelled when the run must stop: cancelled, or the store was wiped since
    // the run began.
    void checkCurrent(const WipeGuard &guard) const;

    std::shared_ptr<AppDatabase> m_database;
    QString m_tenantId;
    std::shared_ptr<BackendApiClient> m_api;
    std::shared_ptr<const SyncHandlers> m_handlers;
    SingleFlight<SyncResult> m_queueRun;
    SingleFlight<SyncResult> m_fullRun;
    bool m_cancelled = false;
};

} // namespace lapidor
