#include "features/orders/data/orders_repository_impl.h"

namespace lapidor {

// Online only for now: the offline branches come next.

OrdersRepositoryImpl::OrdersRepositoryImpl(std::shared_ptr<OrdersRemoteDatasource> remote,
    std::shared_ptr<OrdersLocalDatasource> local, bool online, std::shared_ptr<Clock> clock)
    : m_remote(std::move(remote))
    , m_local(std::move(local))
    , m_online(online)
    , m_clock(std::move(clock))
{
}

QCoro::Task<OrderListResponse> OrdersRepositoryImpl::getOrders(std::optional<OrderStatus> status,
    std::optional<QString> search, std::optional<QString> customerId, int page, int pageSize)
{
    auto self = shared_from_this();
    co_return co_await m_remote->getOrders(status, search, customerId, page, pageSize);
}

QCoro::Task<Order> OrdersRepositoryImpl::getOrder(QString id)
{
    auto self = shared_from_this();
    co_return co_await m_remote->getOrder(std::move(id));
}

QCoro::Task<Order> OrdersRepositoryImpl::createOrder(CreateOrderDto payload)
{
    auto self = shared_from_this();
    co_return co_await m_remote->createOrder(std::move(payload));
}

QCoro::Task<Order> OrdersRepositoryImpl::updateOrder(QString id, Json changes)
{
    auto self = shared_from_this();
    co_return co_await m_remote->updateOrder(std::move(id), std::move(changes));
}

QCoro::Task<Order> OrdersRepositoryImpl::updateStatus(QString id, OrderStatus status)
{
    auto self = shared_from_this();
    co_return co_await m_remote->updateStatus(std::move(id), status);
}

QCoro::Task<Order> OrdersRepositoryImpl::updateProgress(QString id, QString stage, double percent)
{
    auto self = shared_from_this();
    co_return co_await m_remote->updateProgress(std::move(id), std::move(stage), percent);
}

QCoro::Task<OrderItem> OrdersRepositoryImpl::addOrderItem(QString orderId, AddOrderItemDto line)
{
    auto self = shared_from_this();
    co_return co_await m_remote->addOrderItem(std::move(orderId), std::move(line));
}

QCoro::Task<OrderItem> OrdersRepositoryImpl::updateOrderItem(
    QString orderId, QString itemId, Json changes)
{
    auto self = shared_from_this();
    changes["orderId"] = orderId.toStdString();
    co_return co_await m_remote->updateOrderItem(std::move(itemId), std::move(changes));
}

QCoro::Task<void> OrdersRepositoryImpl::deleteOrderItem(QString orderId, QString itemId)
{
    auto self = shared_from_this();
    Q_UNUSED(orderId);
    co_await m_remote->deleteOrderItem(std::move(itemId));
}

} // namespace lapidor
