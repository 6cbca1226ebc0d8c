// The push step of SyncService: replays the offline queue one operation at a time.
#include "core/async/async_mutex.h"
#include "core/async/shared_future.h"
#include "core/network/backend_api_client.h"
#include "core/offline/database/app_database.h"
#include "core/offline/sync/order_line_gates.h"
#include "core/offline/sync/sync_operation_rejected.h"
#include "core/offline/sync/sync_service.h"
#include "core/state/async_value.h"
#include "core/utils/errors.h"

#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <cmath>
#include <map>

namespace lapidor {

Q_DECLARE_LOGGING_CATEGORY(lcSync)

namespace {

SyncOperationRejected malformed(const OfflineQueueData &row, const QString &reason)
{
    return SyncOperationRejected(row.entityType + u' ' + row.operation + QStringLiteral(" sync: ")
        + reason + QStringLiteral(" (op=") + QString::number(row.id) + u')');
}

// A text member of a queued payload, none when absent or null; another kind of value makes
// the payload unsendable.
std::optional<QString> optText(const Json &payload, const char *key)
{
    return readQueuedPayload([&] { return jsonOptString(payload, key); });
}

// Two services over one file (the old and the new one after a sign-out, each with its own
// AppDatabase and connection) must not replay the same rows at once: the key is the file,
// and a connection without one is its own key.
QString replayKeyOf(const DatabaseThread &connection)
{
    if (connection.filePath().isEmpty())
        return QStringLiteral("connection:") + QString::number(quintptr(&connection));
    const QFileInfo file(connection.filePath());
    const QString canonical = file.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // Not created yet: the folder's canonical form with the file's name.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? file.absolutePath() : folder) + u'/' + file.fileName();
}

// The replay lock of the connection's file, shared process-wide (the UI thread's only).
std::shared_ptr<AsyncMutex> replayLockFor(const DatabaseThread &connection)
{
    static std::map<QString, std::weak_ptr<AsyncMutex>> locks;
    std::erase_if(locks, [](const auto &entry) { return entry.second.expired(); });
    std::weak_ptr<AsyncMutex> &slot = locks[replayKeyOf(connection)];
    std::shared_ptr<AsyncMutex> lock = slot.lock();
    if (!lock) {
        lock = std::make_shared<AsyncMutex>();
        slot = lock;
    }
    return lock;
}

const QStringList &genericTypes()
{
    static const QStringList types {
        QStringLiteral("customer"),
        QStringLiteral("deceased"),
        QStringLiteral("order"),
        QStringLiteral("catalog_item"),
        QStringLiteral("catalog_group"),
        QStringLiteral("catalog_bundle"),
        QStringLiteral("task"),
        QStringLiteral("engraving_template"),
    };
    return types;
}

} // namespace

bool SyncService::isPermanentRejection(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SyncOperationRejected &) {
        return true;
    } catch (const MalformedQueuePayload &) {
        return true;
    } catch (const BackendApiException &e) {
        return e.statusCode() == 400 || e.statusCode() == 409 || e.statusCode() == 422;
    } catch (...) {
        return describeError(error).contains(QStringLiteral("sync-rejected"));
    }
}

bool SyncService::isPermanentRejection(const OfflineQueueData &row, const std::exception_ptr &error)
{
    if (isPermanentRejection(error))
        return true;
    // Once the rows before it are done, a record the server does not have (a changed record,
    // an order to add a line to) will never be there. A plain creation's 404 is the route's
    // (an older server): kept for later.
    try {
        std::rethrow_exception(error);
    } catch (const BackendApiException &e) {
        return e.statusCode() == 404
            && (row.operation != QLatin1String("CREATE")
                || row.entityType == QLatin1String("order_item"));
    } catch (...) {
        return false;
    }
}

QCoro::Task<SyncResult> SyncService::syncQueue()
{
    auto self = shared_from_this();
    if (m_tenantId.isEmpty())
        co_return SyncResult {};
    co_return co_await m_queueRun.run([self]() { return self->runSyncQueue(); });
}

QCoro::Task<SyncResult> SyncService::runSyncQueue()
{
    auto self = shared_from_this();
    const WipeGuard guard = m_database->wipeGuard();
    const std::shared_ptr<AsyncMutex> fileLock = replayLockFor(*m_database->connection());
    co_return co_await fileLock->withLock([self, guard] { return self->replayQueue(guard); });
}

QCoro::Task<SyncResult> SyncService::replayQueue(WipeGuard guard)
{
    auto self = shared_from_this();
    SyncResult result;
    // A wipe while an earlier run over this file went on ends this one too.
    checkCurrent(guard);
    QList<OfflineQueueData> rows = co_await m_database->getPendingOperations();
    // Decoded off the UI thread, with the bodies handlers write there, in jobs of a few rows
    // that run while the rows before them are on the wire; a row rewritten on the way is
    // decoded again.
    constexpr qsizetype decodeBatch = 32;
    using Decoded = std::vector<DecodedPayload>;
    std::vector<std::optional<DecodedPayload>> decoded(size_t(rows.size()));
    std::vector<bool> rewrittenRows(size_t(rows.size()), false);
    const auto startDecoding = [&](qsizetype from) {
        return m_database->connection()->start(
            [batch = rows.mid(from, decodeBatch), handlers = m_handlers](SQLite::Database &) {
                Decoded out;
                out.reserve(size_t(batch.size()));
                for (const OfflineQueueData &row : batch)
                    out.push_back(decodeRow(*handlers, row));
                return out;
            });
    };
    std::optional<DatabaseThread::Started<Decoded>> nextBatch;
    qsizetype nextBatchStart = 0;
    if (!rows.isEmpty())
        nextBatch = startDecoding(0);
    QList<TouchedRecord> touched;
    // What touched holds, looked up per done row: a long queue must not scan the list each time.
    QSet<std::pair<QString, QString>> touchedKeys;
    QList<LocalIdChange> rewrites;
    // A done row that names no new id is marked while the next row is on the wire: later rows
    // learn nothing from its mark. It is settled before anything else is written, so marks
    // land in queue order; when it fails, the row sent meanwhile is not marked either, and both
    // go out again, in order and with their keys, in the next run.
    struct InFlightMark
    {
        OfflineQueueData row;
        AppDatabase::StartedMark written;
    };
    std::optional<InFlightMark> inFlight;
    // The mark is started once the next row's request is on its way: waking the database
    // thread while the UI thread is about to send would hand it the CPU before the send.
    std::optional<OfflineQueueData> markDue;
    const auto startDueMark = [&] {
        if (markDue) {
            inFlight = InFlightMark { *markDue, m_database->startMarkOperationSynced(markDue->id) };
            markDue.reset();
        }
    };
    const auto countSynced
        = [&](const OfflineQueueData &done, const std::optional<LocalIdChange> &idChange) {
              ++result.synced;
              if (auto record = recordMadeBy(done, idChange);
                  record && !touchedKeys.contains({ record->entityType, record->id })) {
                  touchedKeys.insert({ record->entityType, record->id });
                  touched.append(*record);
              }
              if (done.operation == QLatin1String("DELETE") && done.entityId
                  && touchedKeys.remove({ done.entityType, *done.entityId }))
                  touched.removeAll(TouchedRecord { done.entityType, *done.entityId });
              if (idChange)
                  rewrites.append(*idChange);
          };
    // A write of the row's outcome that fails stops the run: the row stays pending and goes
    // out again, with the same key, before anything queued after it.
    const auto stopOnWriteFailure = [&](const OfflineQueueData &failed, const char *what) {
        qCCritical(lcSync).noquote() << "Failed to mark operation" << failed.id << what;
        result.errors.insert(
            QStringLiteral("queue_") + QString::number(failed.id) + QStringLiteral("_db"),
            describeError(std::current_exception()));
        ++result.failed;
    };
    // Read once: rows queued while the run goes on wait for the next run.
    for (qsizetype index = 0; index < rows.size(); ++index) {
        OfflineQueueData row = rows.at(index);
        if (nextBatch && index == nextBatchStart) {
            Decoded batch = co_await *nextBatch;
            nextBatch.reset();
            for (size_t i = 0; i < batch.size(); ++i) {
                if (!rewrittenRows[size_t(index) + i])
                    decoded[size_t(index) + i] = std::move(batch[i]);
            }
            nextBatchStart = index + qsizetype(batch.size());
        }
        // Started with the row's mark, once its request is on its way.
        const auto startDueDecoding = [&] {
            if (!nextBatch && nextBatchStart > index && nextBatchStart < rows.size())
                nextBatch = startDecoding(nextBatchStart);
        };
        // After a sign-out the rows are gone and nothing of the old session may be sent.
        checkCurrent(guard);
        const QString key = QStringLiteral("queue_") + QString::number(row.id);
        bool written = true;
        if (row.operation == QLatin1String("CREATE") && !row.idempotencyKey) {
            startDueMark();
            startDueDecoding();
            // Stored before the first send, so a repeat carries the same key.
            try {
                row.idempotencyKey = co_await m_database->ensureIdempotencyKey(row.id);
            } catch (...) {
                stopOnWriteFailure(row, "with an idempotency key");
                written = false;
            }
            if (!written)
                break;
        }
        std::exception_ptr failure;
        std::optional<LocalIdChange> idChange;
        try {
            std::optional<DecodedPayload> &payload = decoded[size_t(index)];
            // Runs up to its first wait (the request sent) before the call returns.
            QCoro::Task<std::optional<LocalIdChange>> operation = processOperation(
                row, payload ? std::move(*payload) : decodePayload(row.payload));
            payload.reset();
            startDueMark();
            startDueDecoding();
            idChange = co_await std::move(operation);
        } catch (const SyncCancelled &) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (inFlight) {
            InFlightMark previous = std::move(*inFlight);
            inFlight.reset();
            try {
                co_await previous.written.collect();
            } catch (...) {
                stopOnWriteFailure(previous.row, "as synced");
                written = false;
            }
            if (!written)
                break;
            countSynced(previous.row, std::nullopt);
        }
        checkCurrent(guard);
        if (!failure) {
            if (!idChange) {
                markDue = row;
                continue;
            }
            QList<RewrittenQueueRow> rewritten;
            try {
                rewritten = co_await m_database->markOperationSynced(row.id, idChange);
            } catch (...) {
                stopOnWriteFailure(row, "as synced");
                written = false;
            }
            if (!written)
                break;
            countSynced(row, idChange);
            // Later rows now name the server's id: carry on with their new form, as the same
            // transaction stored it.
            if (!rewritten.isEmpty()) {
                QHash<qint64, const RewrittenQueueRow *> byId;
                for (const RewrittenQueueRow &change : rewritten)
                    byId.insert(change.id, &change);
                for (qsizetype later = index + 1; later < rows.size(); ++later) {
                    if (const RewrittenQueueRow *change = byId.value(rows[later].id)) {
                        rows[later].entityId = change->entityId;
                        rows[later].payload = change->payload;
                        decoded[size_t(later)].reset();
                        rewrittenRows[size_t(later)] = true;
                    }
                }
            }
            continue;
        }
        const bool permanent = isPermanentRejection(row, failure);
        const QString text = describeError(failure);
        try {
            if (permanent)
                co_await m_database->markOperationPermanentlyFailed(row.id, text);
            else
                co_await m_database->markOperationFailed(row.id, text);
        } catch (...) {
            stopOnWriteFailure(row, "as failed");
            written = false;
        }
        if (!written)
            break;
        if (permanent) {
            qCWarning(lcSync).noquote()
                << "sync_service: operation" << row.id
                << QStringLiteral("(%1/%2)").arg(row.entityType, row.operation)
                << "rejected permanently:" << text;
            ++result.rejected;
        }
        ++result.failed;
        result.errors.insert(key, text);
        // A change that may still go through is never overtaken by a later one: the rest
        // waits for the next run.
        if (!permanent)
            break;
    }
    startDueMark();
    if (inFlight) {
        bool written = true;
        try {
            co_await inFlight->written.collect();
        } catch (...) {
            stopOnWriteFailure(inFlight->row, "as synced");
            written = false;
        }
        if (written)
            countSynced(inFlight->row, std::nullopt);
        inFlight.reset();
    }
    if (!touched.isEmpty() || !rewrites.isEmpty())
        co_await rereadTouchedRecords(guard, std::move(touched), std::move(rewrites));
    co_return result;
}

SyncService::DecodedPayload SyncService::decodeRow(
    const SyncHandlers &handlers, const OfflineQueueData &row)
{
    DecodedPayload out = decodePayload(row.payload);
    const EntitySyncHandler *handler = handlers.entity(row.entityType);
    if (!out.value || !handler || !genericTypes().contains(row.entityType))
        return out;
    try {
        if (row.operation == QLatin1String("CREATE") && handler->createBody
            && handler->createWritten)
            out.body = handler->createBody(creationPayload(row, *out.value), row.entityId);
        else if (row.operation == QLatin1String("UPDATE") && handler->updateWritten)
            out.body = jsonDump(stripDenormForBackend(*out.value));
    } catch (...) {
        out.bodyError = std::current_exception();
    }
    if (out.body) {
        Json kept = Json::object();
        if (auto id = out.value->find("id"); id != out.value->end())
            kept["id"] = std::move(*id);
        out.value = std::move(kept);
        out.trimmed = true;
    }
    return out;
}

Json SyncService::creationPayload(const OfflineQueueData &row, const Json &payload)
{
    Json body = payload;
    if (row.entityType == QLatin1String("order") && row.entityId)
        body["id"] = row.entityId->toStdString();
    return body;
}

SyncService::DecodedPayload SyncService::decodePayload(const std::optional<QString> &payload)
{
    DecodedPayload out;
    if (!payload)
        return out;
    Json decoded;
    try {
        decoded = jsonParse(payload->toUtf8());
    } catch (const FormatException &e) {
        out.malformed = QStringLiteral("invalid json payload: ") + e.message();
        return out;
    }
    if (!decoded.is_object()) {
        out.malformed = QStringLiteral("payload decoded to ") + jsonTypeName(decoded)
            + QStringLiteral(", not Map");
        return out;
    }
    out.value = std::move(decoded);
    return out;
}

QCoro::Task<std::optional<LocalIdChange>> SyncService::processOperation(
    OfflineQueueData row, DecodedPayload payload)
{
    if (payload.malformed) {
        qCWarning(lcSync).noquote() << "sync_service: op" << row.id << ":" << *payload.malformed;
        throw MalformedQueuePayload("invalid json payload");
    }
    co_return co_await processViaBackend(std::move(row), std::move(payload));
}

QCoro::Task<std::optional<LocalIdChange>> SyncService::processViaBackend(
    OfflineQueueData row, DecodedPayload decoded)
{
    if (genericTypes().contains(row.entityType))
        co_return co_await processGeneric(std::move(row), std::move(decoded));
    std::optional<Json> payload = std::move(decoded.value);
    if (row.entityType == QLatin1String("order_item"))
        co_return co_await processOrderItemOp(std::move(row), std::move(payload));
    if (row.entityType == QLatin1String("order_status")) {
        co_await processOrderStatusOp(std::move(row), std::move(payload));
        co_return std::nullopt;
    }
    if (row.entityType == QLatin1String("order_progress")) {
        co_await processOrderProgressOp(std::move(row), std::move(payload));
        co_return std::nullopt;
    }
    throw malformed(row, QStringLiteral("unsupported entity type"));
}

QCoro::Task<std::optional<LocalIdChange>> SyncService::processGeneric(
    OfflineQueueData row, DecodedPayload decoded)
{
    const std::optional<Json> &payload = decoded.value;
    const bool create = row.operation == QLatin1String("CREATE");
    const bool update = row.operation == QLatin1String("UPDATE");
    const bool remove = row.operation == QLatin1String("DELETE");
    if (!create && !update && !remove)
        throw malformed(row, QStringLiteral("unsupported operation"));
    // Operations that carry nothing to send are done as they are.
    if ((create && !payload) || (update && (!row.entityId || !payload))
        || (remove && !row.entityId))
        co_return std::nullopt;

    const EntitySyncHandler *handler = m_handlers->entity(row.entityType);
    if (!handler || !handler->create)
        throw SyncHandlerUnavailable((row.entityType + u' ' + row.operation
            + QStringLiteral(" sync: not available in this version; kept pending (op=")
            + QString::number(row.id) + u')')
                                         .toStdString());

    if (create) {
        std::optional<QString> serverId;
        std::exception_ptr conflict;
        try {
            if (handler->createBody && handler->createWritten) {
                if (decoded.bodyError)
                    std::rethrow_exception(decoded.bodyError);
                QByteArray body = decoded.body
                    ? std::move(*decoded.body)
                    : handler->createBody(creationPayload(row, *payload), row.entityId);
                serverId = co_await handler->createWritten(
                    m_api, std::move(body), row.idempotencyKey.value_or(QString()));
            } else {
                serverId = co_await handler->create(m_api, creationPayload(row, *payload),
                    row.entityId, row.idempotencyKey.value_or(QString()));
            }
        } catch (const BackendApiException &e) {
            if (e.statusCode() != 409 || !handler->chosenId || !handler->exists)
                throw;
            conflict = std::current_exception();
        }
        if (conflict) {
            // The id we chose is taken: by this very record when an earlier send went
            // through but its answer was lost.
            const std::optional<Json> whole
                = decoded.trimmed ? decodePayload(row.payload).value : payload;
            const std::optional<QString> chosen
                = whole ? handler->chosenId(*whole, row.entityId) : std::nullopt;
            if (!chosen || !co_await handler->exists(m_api, *chosen))
                std::rethrow_exception(conflict);
            serverId = chosen;
        }
        // A record made offline carries a local id; when the server chose another one, every
        // later queue row and cached row must follow, or their changes would be lost.
        std::optional<QString> localId = row.entityId;
        if (!localId) {
            auto it = payload->find("id");
            if (it != payload->end() && it->is_string())
                localId = QString::fromStdString(it->get<std::string>());
        }
        // The rewrite is written with the row's completion, in one transaction.
        if (serverId && localId && !localId->isEmpty() && *serverId != *localId)
            co_return LocalIdChange { row.entityType, *localId, *serverId };
        co_return std::nullopt;
    }
    if (update) {
        if (handler->updateWritten) {
            if (decoded.bodyError)
                std::rethrow_exception(decoded.bodyError);
            QByteArray changes = decoded.body ? std::move(*decoded.body)
                                              : jsonDump(stripDenormForBackend(*payload));
            co_await handler->updateWritten(m_api, *row.entityId, std::move(changes));
        } else {
            co_await handler->update(m_api, *row.entityId, stripDenormForBackend(*payload));
        }
        co_return std::nullopt;
    }
    try {
        co_await handler->remove(m_api, *row.entityId);
    } catch (const BackendApiException &e) {
        // Already gone on the server: the deletion is done, not pending for ever.
        if (e.statusCode() != 404)
            throw;
    }
    co_return std::nullopt;
}

const OrderSyncHandler &SyncService::orderHandler(const OfflineQueueData &row) const
{
    if (!m_handlers->orders)
        throw SyncHandlerUnavailable((row.entityType + u' ' + row.operation
            + QStringLiteral(" sync: not available in this version; kept pending (op=")
            + QString::number(row.id) + u')')
                                         .toStdString());
    return *m_handlers->orders;
}

QCoro::Task<std::optional<LocalIdChange>> SyncService::processOrderItemOp(
    OfflineQueueData row, std::optional<Json> payload)
{
    if (row.operation == QLatin1String("CREATE")) {
        std::optional<QString> orderId = payload ? optText(*payload, "orderId") : std::nullopt;
        const Json *line = nullptr;
        if (payload) {
            auto it = payload->find("data");
            if (it != payload->end() && it->is_object())
                line = &*it;
        }
        if (!orderId || orderId->isEmpty() || !line)
            throw malformed(row, QStringLiteral("malformed payload (orderId/data)"));
        const Json lineCopy = *line;
        const auto &orders = orderHandler(row);
        const Json live = co_await orders.liveOrderData(m_api, *orderId);
        assertOrderAcceptsLineMutation(QStringLiteral("item-add"), live, *orderId);
        assertOrderCurrencyMatchesCatalog(live, *orderId);
        const std::optional<QString> serverId = co_await orders.addOrderItem(
            m_api, *orderId, lineCopy, row.idempotencyKey.value_or(QString()));
        // A line added offline carries a temporary id; its later changes and the cached order
        // name it, and must name the server's line from now on.
        if (serverId && !serverId->isEmpty() && row.entityId && !row.entityId->isEmpty()
            && *serverId != *row.entityId)
            co_return LocalIdChange { row.entityType, *row.entityId, *serverId };
        co_return std::nullopt;
    }
    if (row.operation == QLatin1String("UPDATE")) {
        if (!row.entityId || !payload)
            throw malformed(row, QStringLiteral("missing entityId/payload"));
        const auto orderId = optText(*payload, "orderId");
        if (!orderId || orderId->isEmpty())
            throw malformed(row, QStringLiteral("missing orderId"));
        for (const char *key : { "qty", "unitPrice", "customPrice" }) {
            auto it = payload->find(key);
            if (it != payload->end() && it->is_null())
                throw malformed(
                    row, QString::fromLatin1(key) + QStringLiteral(" cannot be cleared"));
        }
        const auto &orders = orderHandler(row);
        const Json live = co_await orders.liveOrderData(m_api, *orderId);
        assertOrderAcceptsLineMutation(QStringLiteral("item-update"), live, *orderId);
        Json changes = *payload;
        changes.erase("orderId");
        if (orders.sanitizeEngravingUpdate)
            changes = orders.sanitizeEngravingUpdate(changes);
        co_await orders.updateOrderItem(m_api, *row.entityId, std::move(changes));
        co_return std::nullopt;
    }
    if (row.operation == QLatin1String("DELETE")) {
        if (!row.entityId)
            throw malformed(row, QStringLiteral("missing entityId"));
        const auto orderId = payload ? optText(*payload, "orderId") : std::nullopt;
        if (!orderId || orderId->isEmpty())
            throw malformed(row, QStringLiteral("missing orderId"));
        const auto &orders = orderHandler(row);
        const Json live = co_await orders.liveOrderData(m_api, *orderId);
        assertOrderAcceptsLineMutation(QStringLiteral("item-delete"), live, *orderId);
        try {
            co_await orders.deleteOrderItem(m_api, *row.entityId);
        } catch (const BackendApiException &e) {
            if (e.statusCode() != 404)
                throw;
        }
        co_return std::nullopt;
    }
    throw malformed(row, QStringLiteral("unsupported operation"));
}

QCoro::Task<void> SyncService::processOrderStatusOp(
    OfflineQueueData row, std::optional<Json> payload)
{
    if (row.operation != QLatin1String("UPDATE"))
        throw malformed(row, QStringLiteral("unsupported operation"));
    if (!row.entityId || !payload)
        throw malformed(row, QStringLiteral("missing entityId/payload"));
    const auto status = optText(*payload, "status");
    if (!status || status->isEmpty())
        throw malformed(row, QStringLiteral("missing status"));
    if (!orderStatusInfo(*status))
        throw malformed(row, QStringLiteral("unknown status \"") + *status + u'"');
    co_await orderHandler(row).updateStatus(m_api, *row.entityId, *status);
}

QCoro::Task<void> SyncService::processOrderProgressOp(
    OfflineQueueData row, std::optional<Json> payload)
{
    if (row.operation != QLatin1String("UPDATE"))
        throw malformed(row, QStringLiteral("unsupported operation"));
    if (!row.entityId || !payload)
        throw malformed(row, QStringLiteral("missing entityId/payload"));
    const auto stage = optText(*payload, "stage");
    auto percentIt = payload->find("percent");
    const bool percentIsNumber = percentIt != payload->end() && percentIt->is_number();
    if (!stage || stage->trimmed().isEmpty() || !percentIsNumber) {
        const QString stageText = stage ? *stage : QStringLiteral("null");
        const QString percentText
            = percentIt == payload->end() ? QStringLiteral("null") : jsonDumpString(*percentIt);
        throw malformed(row,
            QStringLiteral("malformed payload (stage=") + stageText + QStringLiteral(", percent=")
                + percentText + u')');
    }
    const double percent = percentIt->get<double>();
    if (!std::isfinite(percent))
        throw malformed(row, QStringLiteral("non-finite percent"));
    co_await orderHandler(row).updateProgress(m_api, *row.entityId, *stage, percent);
}

} // namespace lapidor
