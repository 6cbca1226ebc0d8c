#pragma once

#include "core/utils/json.h"
#include "features/orders/domain/add_order_item_dto.h"
#include "features/orders/domain/create_order_dto.h"
#include "features/orders/domain/order.h"
#include "features/orders/domain/order_item.h"
#include "features/orders/domain/order_status.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

// The server side of orders and their lines as the repository and the queue replay see them.
class OrdersRemoteDatasource
{
public:
    virtual ~OrdersRemoteDatasource() = default;

    // Filters that are absent or empty are left out of the query.
    virtual QCoro::Task<OrderListResponse> getOrders(std::optional<OrderStatus> status,
        std::optional<QString> search, std::optional<QString> customerId, int page, int pageSize)
        = 0;
    virtual QCoro::Task<Order> getOrder(QString id) = 0;
    // All keys of the payload are sent, nulls included; a given id is kept by the server. A
    // non-empty idempotencyKey goes out as the Idempotency-Key header.
    virtual QCoro::Task<Order> createOrder(CreateOrderDto payload, QString idempotencyKey = {}) = 0;
    // PUT with the fields exactly as given.
    virtual QCoro::Task<Order> updateOrder(QString id, Json fields) = 0;
    // Only the replay of a queued order deletion uses it.
    virtual QCoro::Task<void> deleteOrder(QString id) = 0;
    virtual QCoro::Task<Order> updateStatus(QString id, OrderStatus status) = 0;
    virtual QCoro::Task<Order> updateProgress(QString id, QString stage, double percent) = 0;

    virtual QCoro::Task<OrderItem> addOrderItem(
        QString orderId, AddOrderItemDto line, QString idempotencyKey = {})
        = 0;
    // fields: the line's changes as the repository got them ("qty" or "quantity", "customPrice"
    // or "unitPrice", "discount", "notes", the engraving keys); nothing else is sent.
    virtual QCoro::Task<OrderItem> updateOrderItem(QString itemId, Json fields) = 0;
    virtual QCoro::Task<void> deleteOrderItem(QString itemId) = 0;
};

} // namespace lapidor
