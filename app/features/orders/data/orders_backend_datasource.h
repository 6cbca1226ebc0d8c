#pragma once

#include "features/orders/data/orders_remote_datasource.h"

#include <exception>
#include <memory>

namespace lapidor {

class BackendApiClient;

// An order object of the server in the client's JSON form, on a copy: status names of the
// server turned into the client's ("IN_PROGRESS" → "PRODUCING"; names it does not know are left
// as sent, so the read fails on them), totalAmount, costAmount and progress sent as decimal
// text turned into numbers, and every line mapped by mapServerOrderItem. A list entry
// (isListItem) also gives its customer the order's dates where the customer lacks them and
// loses its deceased, which lists do not carry in full. TypeError when items holds a
// non-object.
Json mapServerOrder(const Json &order, bool isListItem = false);

// A line object of the server in the client's JSON form, on a copy: numbers sent as text
// turned into numbers, the nested catalogItem dropped, and a free line's customRef taken as its
// catalogItemId when that is missing.
Json mapServerOrderItem(const Json &item);

// Whether the failure is the server's 409 saying the order already has the status target
// ("Заказ уже находится в статусе «<label>»"): a repeated change that is already done. Any
// other failure, another 409 included, is not.
bool isAlreadyInStatusConflict(const std::exception_ptr &failure, OrderStatus target);

// Orders and lines on the server, under "/orders". Every answer is mapped as above before it is
// read; failures of the client and answers that do not read reach the caller unchanged. Ids are
// percent-encoded as path segments.
class OrdersBackendDatasource final : public OrdersRemoteDatasource
{
public:
    explicit OrdersBackendDatasource(std::shared_ptr<BackendApiClient> client);

    QCoro::Task<OrderListResponse> getOrders(std::optional<OrderStatus> status,
        std::optional<QString> search, std::optional<QString> customerId, int page,
        int pageSize) override;
    QCoro::Task<Order> getOrder(QString id) override;
    // The replay of a queued creation repeats it with the same key.
    QCoro::Task<Order> createOrder(CreateOrderDto payload, QString idempotencyKey = {}) override;
    QCoro::Task<Order> updateOrder(QString id, Json fields) override;
    QCoro::Task<void> deleteOrder(QString id) override;
    QCoro::Task<Order> updateStatus(QString id, OrderStatus status) override;
    QCoro::Task<Order> updateProgress(QString id, QString stage, double percent) override;

    QCoro::Task<OrderItem> addOrderItem(
        QString orderId, AddOrderItemDto line, QString idempotencyKey = {}) override;
    QCoro::Task<OrderItem> updateOrderItem(QString itemId, Json fields) override;
    QCoro::Task<void> deleteOrderItem(QString itemId) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
};

} // namespace lapidor
