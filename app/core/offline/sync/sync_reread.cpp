// After a replay: the records it made or renamed are read again from the server.
#include "core/async/shared_future.h"
#include "core/network/backend_api_client.h"
#include "core/network/network_exception.h"
#include "core/network/path_encoding.h"
#include "core/offline/database/app_database.h"
#include "core/offline/sync/sync_operation_rejected.h"
#include "core/offline/sync/sync_service.h"
#include "core/state/async_value.h"
#include "core/utils/errors.h"

#include <QLoggingCategory>

#include <deque>

namespace lapidor {

Q_DECLARE_LOGGING_CATEGORY(lcSync)

namespace {

QCoro::Task<QByteArray> fetchRecordByGet(std::shared_ptr<BackendApiClient> api, QString path)
{
    co_return co_await api->getJsonText(std::move(path));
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

// Writes the server's form of a record read again, decoded on the database thread; a failure
// (an answer that is no record among them) is only logged. Only cached copies are refreshed: a
// record removed here stays removed. A cached form that holds a change not sent yet is kept:
// the server's would hide it.
QCoro::Task<void> writeRereadRecord(std::shared_ptr<AppDatabase> database, QString type, QString id,
    EntitySyncHandler::Normalizer normalize, QByteArray text)
{
    try {
        co_await database->refreshCachedRow(
            type, id, [text = std::move(text), normalize = std::move(normalize)] {
                return jsonDumpUtf8(normalize(BackendApiClient::parseJsonObject(text)));
            });
    } catch (...) {
        qCWarning(lcSync).noquote() << "Sync" << type << ": re-read of" << id
                                    << "failed:" << describeError(std::current_exception());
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

    // Only records with a handler that can read them.
    QList<TouchedRecord> readable;
    for (const TouchedRecord &record : std::as_const(records)) {
        const EntitySyncHandler *handler = m_handlers->entity(record.entityType);
        if (handler && handler->fetch && handler->normalize)
            readable.append(record);
    }
    // Only records cached without a change to send are read: asked of the database in one
    // job; each write asks again as it runs.
    QList<std::pair<QString, QString>> keys;
    keys.reserve(readable.size());
    for (const TouchedRecord &record : std::as_const(readable))
        keys.append({ record.entityType, record.id });
    checkCurrent(guard);
    QList<bool> rereadable;
    try {
        if (!keys.isEmpty())
            rereadable = co_await m_database->cachedWithoutPendingChange(std::move(keys));
    } catch (...) {
        qCWarning(lcSync).noquote()
            << "Sync: re-reads skipped:" << describeError(std::current_exception());
        co_return;
    }
    // A few reads are on the wire at once: they are independent, and one at a time each
    // would wait out the round trip of the one before. Their writes run in the records' order,
    // each started once the next read is on its way (waking the database thread first would
    // hand it the CPU before the send).
    constexpr qsizetype readsAtOnce = 4;
    struct Reading
    {
        qsizetype index;
        QCoro::Task<QByteArray> text;
    };
    std::deque<Reading> reading;
    qsizetype nextIndex = 0;
    const auto readMore = [&] {
        while (reading.size() < size_t(readsAtOnce) && nextIndex < readable.size()) {
            const qsizetype index = nextIndex++;
            if (!rereadable.at(index))
                continue;
            checkCurrent(guard);
            const TouchedRecord &record = readable.at(index);
            reading.push_back(
                { index, m_handlers->entity(record.entityType)->fetch(m_api, record.id) });
        }
    };
    std::optional<SharedFuture<void>> lastWrite;
    readMore();
    while (!reading.empty()) {
        Reading current = std::move(reading.front());
        reading.pop_front();
        const TouchedRecord &record = readable.at(current.index);
        try {
            QByteArray text = co_await std::move(current.text);
            checkCurrent(guard);
            readMore();
            const EntitySyncHandler *handler = m_handlers->entity(record.entityType);
            // Writes run in call order: the one before this is done when this one is.
            lastWrite = SharedFuture<void>::fromTask(writeRereadRecord(
                m_database, record.entityType, record.id, handler->normalize, std::move(text)));
        } catch (const SyncCancelled &) {
            throw;
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            qCWarning(lcSync).noquote() << "Sync" << record.entityType << ": re-read of"
                                        << record.id << "failed:" << describeError(error);
            // The rest would wait for the same absent server: reads on the wire are let go.
            if (isBackendUnreachable(error))
                break;
            readMore();
        }
    }
    if (lastWrite)
        co_await *lastWrite;
}

} // namespace lapidor
