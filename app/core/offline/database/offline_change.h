#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

// A queue row to add (the arguments of AppDatabase::enqueueOperation).
struct QueuedOperation
{
    std::optional<QString> entityId;
    QString entityType;
    QString operation; // "CREATE", "UPDATE" or "DELETE"
    std::optional<QString> payload; // JSON text
    // The key of an online attempt that may have reached the server; a new one when none.
    std::optional<QString> idempotencyKey = std::nullopt;
};

// A write to the cache: an upsert of jsonData, or the removal of the row when it is none.
struct CacheWrite
{
    QString entityType;
    QString entityId;
    std::optional<QString> jsonData;
};

// One change made offline: the queue rows and the cache writes that stand or fall together.
struct OfflineChange
{
    QList<QueuedOperation> operations; // queued in this order
    QList<CacheWrite> cacheWrites; // applied in this order, after the queue rows
};

// A pending queue row whose entity id or payload an id rewrite changed: its new values.
struct RewrittenQueueRow
{
    qint64 id = 0;
    std::optional<QString> entityId;
    std::optional<QString> payload;
};

// A record made offline as localId that the server created as serverId (see
// AppDatabase::rewriteLocalId).
struct LocalIdChange
{
    QString entityType;
    QString localId;
    QString serverId;
};

// One row of a page of cache upserts of a single entity type.
struct CachedEntityInput
{
    QString entityId;
    QString jsonData;
};

} // namespace lapidor
