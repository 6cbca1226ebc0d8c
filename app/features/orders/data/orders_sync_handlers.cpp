/*
 * Supplies the callbacks through which queued order changes reach the server and pulled orders
 * take their stored shape. One table covers whole orders, the other covers lines, status and
 * progress. The coroutines share no state: each wraps the given API client in a datasource of its
 * own that lives in the coroutine frame, and so outlasts the awaited call. Server failures pass
 * through to the caller, except where one already answers the question: a 404 in the existence
 * check and a conflict over a status the order already has.
 */
#include "features/orders/data/orders_sync_handlers.h"

#include "core/network/backend_api_client.h"
#include "core/offline/sync/sync_operation_rejected.h"
#include "features/orders/data/orders_backend_datasource.h"
#include "features/orders/domain/engraving_signs.h"

namespace lapidor {

namespace {

// The entity id parameter stays unnamed because the dto takes its id from the payload. The payload
// is parsed before the datasource is built, so an unreadable one fails before any request goes
// out.
QCoro::Task<std::optional<QString>> createOrder(std::shared_ptr<BackendApiClient> api,
    Json payload, std::optional<QString>, QString idempotencyKey)
{
    // The replay has put the row's id into the payload.
    const auto dto = readQueuedPayload([&] { return CreateOrderDto::fromJson(payload); });
    OrdersBackendDatasource datasource(std::move(api));
    const Order created = co_await datasource.createOrder(dto, idempotencyKey);
    co_return created.id;
}

// The row's entity id wins over the payload's. With an empty entityId, {"id": "a1"} gives "a1",
// while {"id": 7} or {"id": ""} gives nothing.
std::optional<QString> chosenOrderId(const Json &payload, const std::optional<QString> &entityId)
{
    if (entityId && !entityId->isEmpty())
        return entityId;
    const auto id = payload.find("id");
    // The type check has to come first: get_ref throws when the value is not a string.
    if (id != payload.end() && id->is_string() && !id->get_ref<const std::string &>().empty())
        return QString::fromStdString(id->get<std::string>());
    return std::nullopt;
}

QCoro::Task<bool> orderExists(std::shared_ptr<BackendApiClient> api, QString id)
{
    OrdersBackendDatasource datasource(std::move(api));
    try {
        co_await datasource.getOrder(id);
    } catch (const BackendApiException &e) {
        // Only a 404 means "no". A 500 or a lost connection says nothing about the order, so it is
        // rethrown instead of being reported as absent.
        if (e.statusCode() == 404)
            co_return false;
        throw;
    }
    co_return true;
}

QCoro::Task<void> updateOrder(std::shared_ptr<BackendApiClient> api, QString id, Json changes)
{
    OrdersBackendDatasource datasource(std::move(api));
    co_await datasource.updateOrder(std::move(id), std::move(changes));
}

QCoro::Task<void> deleteOrder(std::shared_ptr<BackendApiClient> api, QString id)
{
    OrdersBackendDatasource datasource(std::move(api));
    co_await datasource.deleteOrder(std::move(id));
}

QCoro::Task<Json> liveOrderData(std::shared_ptr<BackendApiClient> api, QString orderId)
{
    OrdersBackendDatasource datasource(std::move(api));
    const Order order = co_await datasource.getOrder(std::move(orderId));
    Json live { { "status", orderStatusWireName(order.status) }, { "currency", order.currency } };
    // An order without a total gets an explicit null, so the key is present either way.
    live["totalAmount"] = order.totalAmount ? Json(*order.totalAmount) : Json(nullptr);
    co_return live;
}

QCoro::Task<std::optional<QString>> addOrderItem(
    std::shared_ptr<BackendApiClient> api, QString orderId, Json line, QString idempotencyKey)
{
    const auto dto = readQueuedPayload([&] { return AddOrderItemDto::fromJson(line); });
    OrdersBackendDatasource datasource(std::move(api));
    const OrderItem added
        = co_await datasource.addOrderItem(std::move(orderId), dto, idempotencyKey);
    // An empty id becomes nullopt, so the caller cannot take it for the line's real id.
    co_return added.id.isEmpty() ? std::nullopt : std::optional<QString>(added.id);
}

QCoro::Task<void> updateOrderItem(
    std::shared_ptr<BackendApiClient> api, QString itemId, Json changes)
{
    OrdersBackendDatasource datasource(std::move(api));
    co_await datasource.updateOrderItem(std::move(itemId), std::move(changes));
}

QCoro::Task<void> deleteOrderItem(std::shared_ptr<BackendApiClient> api, QString itemId)
{
    OrdersBackendDatasource datasource(std::move(api));
    co_await datasource.deleteOrderItem(std::move(itemId));
}

QCoro::Task<void> updateStatus(std::shared_ptr<BackendApiClient> api, QString orderId, QString status)
{
    // The replay has checked the name against the twelve.
    const std::optional<OrderStatus> known = orderStatusFromString(status);
    if (!known)
        throw SyncOperationRejected(QStringLiteral("unknown order status \"") + status + u'"');
    OrdersBackendDatasource datasource(std::move(api));
    std::exception_ptr failure;
    try {
        co_await datasource.updateStatus(std::move(orderId), *known);
        co_return;
    } catch (...) {
        // Kept as an exception_ptr because the conflict check takes it in that form; any other
        // failure is then rethrown unchanged.
        failure = std::current_exception();
    }
    // An earlier send went through but its answer was lost: the change is done.
    if (!isAlreadyInStatusConflict(failure, *known))
        std::rethrow_exception(failure);
}

QCoro::Task<void> updateProgress(
    std::shared_ptr<BackendApiClient> api, QString orderId, QString stage, double percent)
{
    OrdersBackendDatasource datasource(std::move(api));
    co_await datasource.updateProgress(std::move(orderId), std::move(stage), percent);
}

} // namespace

EntitySyncHandler orderSyncHandler()
{
    // The entries are positional and must follow the field order of EntitySyncHandler. The first
    // one passes a server record through Order and back to JSON, so only what Order::toJson writes
    // is left in it.
    return EntitySyncHandler {
        [](const Json &record) { return Order::fromJson(mapServerOrder(record)).toJson(); },
        &createOrder,
        &updateOrder,
        &deleteOrder,
        &chosenOrderId,
        &orderExists,
        fetchRecordAt(QStringLiteral("/orders")),
    };
}

OrderSyncHandler orderLinesSyncHandler()
{
    // Positional as well: the callbacks must stay in the field order of OrderSyncHandler.
    return OrderSyncHandler {
        &liveOrderData,
        &addOrderItem,
        &updateOrderItem,
        &deleteOrderItem,
        &updateStatus,
        &updateProgress,
        [](const Json &changes) { return sanitizeEngravingUpdate(changes); },
    };
}

} // namespace lapidor
