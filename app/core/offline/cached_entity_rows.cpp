/*
 * Writes the cache rows and queue entries of one entity type, adding that type to what the caller
 * passes. A caller takes a guard first, does its own waiting, then hands the guard back with the
 * write, which checks it right before calling the database.
 */
#include "core/offline/cached_entity_rows.h"

#include "core/offline/cache_fallback.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/offline_change.h"

namespace lapidor {

CachedEntityRows::CachedEntityRows(std::shared_ptr<AppDatabase> database, QString entityType)
    : m_database(std::move(database))
    , m_entityType(std::move(entityType))
{ }

WipeGuard CachedEntityRows::wipeGuard() const
{
    return m_database->wipeGuard();
}

// Each coroutine holds what it needs: the owner may go while a call waits.

QCoro::Task<bool> CachedEntityRows::hasQueuedChange(QString id) const
{
    co_return co_await queuedChangeNames(m_database, m_entityType, std::move(id));
}

QCoro::Task<void> CachedEntityRows::cache(WipeGuard guard, QString id, Json json) const
{
    const auto database = m_database;
    const QString type = m_entityType;
    // Nothing suspends between this check and the database call, so no wipe called on this thread
    // can slip in between.
    guard.check();
    co_await database->upsertCachedEntity(type, id, jsonDumpString(json));
}

QCoro::Task<void> CachedEntityRows::remove(WipeGuard guard, QString id) const
{
    const auto database = m_database;
    const QString type = m_entityType;
    guard.check();
    co_await database->deleteCachedEntity(type, id);
}

QCoro::Task<void> CachedEntityRows::queueChange(WipeGuard guard, QString operation, QString id,
    std::optional<Json> payload, std::optional<Json> cachedCopy) const
{
    const auto database = m_database;
    const QString type = m_entityType;
    std::optional<QString> payloadText;
    if (payload)
        payloadText = jsonDumpString(*payload);
    std::optional<QString> cachedText;
    if (cachedCopy)
        cachedText = jsonDumpString(*cachedCopy);
    // The serialising is done by now, so the check stands directly before the write. A missing
    // cachedCopy stays none, which turns the CacheWrite into a delete.
    guard.check();
    co_await database->writeOfflineChange(OfflineChange {
        { QueuedOperation { id, type, std::move(operation), std::move(payloadText) } },
        { CacheWrite { type, id, std::move(cachedText) } },
    });
}

} // namespace lapidor
