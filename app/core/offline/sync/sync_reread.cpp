// After a replay: the records it made or renamed are read again from the server.
#include "core/network/backend_api_client.h"
#include "core/network/network_exception.h"
#include "core/network/path_encoding.h"
#include "core/offline/database/app_database.h"
#include "core/offline/sync/sync_operation_rejected.h"
#include "core/offline/sync/sync_service.h"
#include "core/utils/errors.h"

#include <QLoggingCategory>

namespace lapidor {

Q_DECLARE_LOGGING_CATEGORY(lcSync)

namespace {

QCoro::Task<Json> fetchRecordByGet(std::shared_ptr<BackendApiClient> api, QString path)
{
    co_return co_await api->getJson(std::move(path));
}

// The payload's text member, none when the payload is not a JSON object that has one.
std::optional<QString> payloadText(const std::optional<QString> &payload, const char *key)
{
    if (!payload)
        return std::nullopt;
    try {
        return jsonNonEmptyText(jsonParse(payload->toUtf8()), key);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

EntitySyncHandler::Fetch fetchRecordAt(QString pathPrefix)
{
    return [pathPrefix](std::shared_ptr<BackendApiClient> api, QString id) {
        return fetchRecordByGet(std::move(api), pathPrefix + u'/' + encodePathSegment(id));
    };
}

std::optional<SyncService::TouchedRecord> SyncService::recordMadeBy(
    const OfflineQueueData &row, const std::optional<LocalIdChange> &idChange)
{
    if (row.operation != QLatin1String("CREATE"))
        return std::nullopt;
    // A line added offline changes its order: the order is what the cache keeps.
    if (row.entityType == QLatin1String("order_item")) {
        if (auto orderId = payloadText(row.payload, "orderId"))
            return TouchedRecord { QStringLiteral("order"), *orderId };
        return std::nullopt;
    }
    if (idChange)
        return TouchedRecord { row.entityType, idChange->serverId };
    if (row.entityId && !row.entityId->isEmpty())
        return TouchedRecord { row.entityType, *row.entityId };
    if (auto id = payloadText(row.payload, "id"))
        return TouchedRecord { row.entityType, *id };
    return std::nullopt;
}

QCoro::Task<void> SyncService::rereadTouchedRecords(
    WipeGuard guard, QList<TouchedRecord> records, QList<LocalIdChange> rewrites)
{
    auto self = shared_from_this();
    // Cached records that name a rewritten id hold a copy of the record made offline (an
    // order's customer): the server's form replaces it.
    for (const LocalIdChange &change : std::as_const(rewrites)) {
        const QString quoted = jsonDumpString(Json(change.serverId.toStdString()));
        for (auto it = m_handlers->entities.cbegin(); it != m_handlers->entities.cend(); ++it) {
            if (!it.value().fetch || !it.value().normalize)
                continue;
            checkCurrent(guard);
            const QList<CachedEntity> naming
                = co_await m_database->getCachedEntitiesMatchingJson(it.key(), { quoted });
            for (const CachedEntity &row : naming) {
                const TouchedRecord record { it.key(), row.entityId };
                if (!records.contains(record))
                    records.append(record);
            }
        }
    }

    for (const TouchedRecord &record : std::as_const(records)) {
        const EntitySyncHandler *handler = m_handlers->entity(record.entityType);
        if (!handler || !handler->fetch || !handler->normalize)
            continue;
        checkCurrent(guard);
        try {
            // Only cached copies are refreshed: a record removed here stays removed.
            if (!co_await m_database->getCachedEntity(record.entityType, record.id))
                continue;
            // Its cached form holds a change not sent yet; the server's would hide it.
            if (co_await m_database->hasPendingOperationFor(record.entityType, record.id))
                continue;
            Json raw = co_await handler->fetch(m_api, record.id);
            checkCurrent(guard);
            co_await m_database->writeCacheRows(record.entityType,
                [raw = std::move(raw), id = record.id, normalize = handler->normalize]() mutable {
                    std::vector<CacheRowChange> changes;
                    changes.push_back(
                        { id.toStdString(), jsonDumpUtf8(normalize(std::move(raw))) });
                    return changes;
                });
        } catch (const SyncCancelled &) {
            throw;
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            qCWarning(lcSync).noquote() << "Sync" << record.entityType << ": re-read of"
                                        << record.id << "failed:" << describeError(error);
            // The rest would wait for the same absent server.
            if (isBackendUnreachable(error))
                co_return;
        }
    }
}

} // namespace lapidor
