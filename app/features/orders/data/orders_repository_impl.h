#pragma once

#include "core/async/clock.h"
#include "features/orders/data/orders_local_datasource.h"
#include "features/orders/data/orders_remote_datasource.h"
#include "features/orders/domain/orders_repository.h"

#include <memory>

namespace lapidor {

// Orders and their lines, server first.
//
// Online (the flag true, or no cache) every call goes to the server. Offline (the flag false
// and a cache present) reads use the cached orders and writes change the cached order and
// queue the change in one transaction, refused where the server would refuse. Build it with
// std::make_shared: running calls keep the repository alive.
class OrdersRepositoryImpl final : public OrdersRepository,
                                   public std::enable_shared_from_this<OrdersRepositoryImpl>
{
public:
    // local may be null: everything then goes to the server. The online flag is fixed for the
    // repository's life.
    OrdersRepositoryImpl(std::shared_ptr<OrdersRemoteDatasource> remote,
        std::shared_ptr<OrdersLocalDatasource> local, bool online,
        std::shared_ptr<Clock> clock = Clock::system());

    QCoro::Task<OrderListResponse> getOrders(std::optional<OrderStatus> status = {},
        std::optional<QString> search = {}, std::optional<QString> customerId = {}, int page = 1,
        int pageSize = 20) override;
    QCoro::Task<Order> getOrder(QString id) override;
    QCoro::Task<Order> createOrder(CreateOrderDto payload) override;
    QCoro::Task<Order> updateOrder(QString id, Json changes) override;
    QCoro::Task<Order> updateStatus(QString id, OrderStatus status) override;
    QCoro::Task<Order> updateProgress(QString id, QString stage, double percent) override;

    QCoro::Task<OrderItem> addOrderItem(QString orderId, AddOrderItemDto line) override;
    QCoro::Task<OrderItem> updateOrderItem(QString orderId, QString itemId, Json changes) override;
    QCoro::Task<void> deleteOrderItem(QString orderId, QString itemId) override;

    bool isOffline() const { return !m_online && m_local; }

private:
    std::shared_ptr<OrdersRemoteDatasource> m_remote;
    std::shared_ptr<OrdersLocalDatasource> m_local;
    bool m_online;
    std::shared_ptr<Clock> m_clock;
};

} // namespace lapidor
