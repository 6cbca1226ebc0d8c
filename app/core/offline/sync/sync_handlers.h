#pragma once

#include "core/utils/json.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace lapidor {

class BackendApiClient;

// How one cached entity type is pulled and how its queued changes are replayed. Each feature
// fills in its type when its backend datasource exists; a type without a handler is neither
// pulled nor replayed (its queued rows stay pending).
struct EntitySyncHandler
{
    // Server record → the cached JSON form. Throws on a malformed record. The pull calls it on
    // the database thread: it must depend on its input only. It may take the record's members.
    using Normalizer = std::function<Json(Json serverRecord)>;
    Normalizer normalize;
    // Replays a CREATE, sending idempotencyKey (the queue row's) as its Idempotency-Key
    // header; gives the id the server gave the record (none when unknown).
    std::function<QCoro::Task<std::optional<QString>>(std::shared_ptr<BackendApiClient> api,
        Json payload, std::optional<QString> entityId, QString idempotencyKey)>
        create;
    // Replays an UPDATE with the payload already stripped of local-only keys.
    std::function<QCoro::Task<void>(
        std::shared_ptr<BackendApiClient> api, QString id, Json changes)>
        update;
    std::function<QCoro::Task<void>(std::shared_ptr<BackendApiClient> api, QString id)> remove;
    // The id a CREATE sends to the server when the client chose it; none when the server
    // chooses. With exists, a CREATE answered 409 is done when the record is there.
    std::function<std::optional<QString>(
        const Json &payload, const std::optional<QString> &entityId)>
        chosenId;
    // Whether the server has the record (a 404 is "no"; other failures reach the caller).
    std::function<QCoro::Task<bool>(std::shared_ptr<BackendApiClient> api, QString id)> exists;
    // The server's record as the change feed gives it, read after a replay made or renamed it:
    // its JSON text as BackendApiClient::getJsonText gives it, decoded on the database thread
    // for normalize. None: such records wait for the next pull.
    using Fetch
        = std::function<QCoro::Task<QByteArray>(std::shared_ptr<BackendApiClient> api, QString id)>;
    Fetch fetch;
    // Optional: request bodies written where the queue is decoded (the database thread), so
    // that the UI thread only sends them. createBody gives, as JSON text, the body create
    // would send for the payload and entity id create gets; it must depend on its input only,
    // and throw what create throws for a payload it cannot send. createWritten then sends that
    // body in place of create, with the row's key, and gives what create gives.
    using BodyWriter
        = std::function<QByteArray(const Json &payload, const std::optional<QString> &entityId)>;
    BodyWriter createBody;
    std::function<QCoro::Task<std::optional<QString>>(
        std::shared_ptr<BackendApiClient> api, QByteArray body, QString idempotencyKey)>
        createWritten;
    // Sends in place of update the changes update would get, written as JSON text.
    std::function<QCoro::Task<void>(
        std::shared_ptr<BackendApiClient> api, QString id, QByteArray changes)>
        updateWritten;
};

// A fetch by GET of pathPrefix + "/" + the encoded id ("/orders" reads "/orders/<id>").
EntitySyncHandler::Fetch fetchRecordAt(QString pathPrefix);

// The orders module's calls that the replay of order lines, statuses and progress needs.
struct OrderSyncHandler
{
    // The live order reduced to {"status", "currency", "totalAmount"}.
    std::function<QCoro::Task<Json>(std::shared_ptr<BackendApiClient> api, QString orderId)>
        liveOrderData;
    // Sends idempotencyKey (the queue row's) as the Idempotency-Key header. Gives the id the
    // server gave the line (none when unknown), which replaces the line's offline id.
    std::function<QCoro::Task<std::optional<QString>>(
        std::shared_ptr<BackendApiClient> api, QString orderId, Json line, QString idempotencyKey)>
        addOrderItem;
    std::function<QCoro::Task<void>(
        std::shared_ptr<BackendApiClient> api, QString itemId, Json changes)>
        updateOrderItem;
    std::function<QCoro::Task<void>(std::shared_ptr<BackendApiClient> api, QString itemId)>
        deleteOrderItem;
    std::function<QCoro::Task<void>(
        std::shared_ptr<BackendApiClient> api, QString orderId, QString status)>
        updateStatus;
    std::function<QCoro::Task<void>(
        std::shared_ptr<BackendApiClient> api, QString orderId, QString stage, double percent)>
        updateProgress;
    // Cleans an order line update's engraving fields before it is sent.
    std::function<Json(const Json &changes)> sanitizeEngravingUpdate;
};

struct SyncHandlers
{
    QMap<QString, EntitySyncHandler> entities;
    std::optional<OrderSyncHandler> orders;

    const EntitySyncHandler *entity(const QString &type) const
    {
        auto it = entities.constFind(type);
        return it == entities.constEnd() ? nullptr : &it.value();
    }
};

// The handlers of every feature built so far.
std::shared_ptr<const SyncHandlers> defaultSyncHandlers();

} // namespace lapidor
