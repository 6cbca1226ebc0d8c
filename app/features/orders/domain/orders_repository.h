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

// The one road to orders and their lines for screens and other features. Changes are JSON
// objects keyed by the record's keys.
class OrdersRepository
{
public:
    virtual ~OrdersRepository() = default;

    // Every caller passes its page size: lists 20, a customer's orders 100, pickers 30.
    virtual QCoro::Task<OrderListResponse> getOrders(std::optional<OrderStatus> status = {},
        std::optional<QString> search = {}, std::optional<QString> customerId = {}, int page = 1,
        int pageSize = 20)
        = 0;
    virtual QCoro::Task<Order> getOrder(QString id) = 0;
    virtual QCoro::Task<Order> createOrder(CreateOrderDto payload) = 0;
    virtual QCoro::Task<Order> updateOrder(QString id, Json changes) = 0;
    virtual QCoro::Task<Order> updateStatus(QString id, OrderStatus status) = 0;
    // percent: a finite number from 0 to 1.
    virtual QCoro::Task<Order> updateProgress(QString id, QString stage, double percent) = 0;

    virtual QCoro::Task<OrderItem> addOrderItem(QString orderId, AddOrderItemDto line) = 0;
    virtual QCoro::Task<OrderItem> updateOrderItem(QString orderId, QString itemId, Json changes)
        = 0;
    virtual QCoro::Task<void> deleteOrderItem(QString orderId, QString itemId) = 0;
};

} // namespace lapidor
