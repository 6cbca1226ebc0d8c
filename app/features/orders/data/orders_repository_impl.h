#pragma once

#include "core/async/clock.h"
#include "core/offline/database/wipe_guard.h"
#include "features/orders/data/orders_local_datasource.h"
#include "features/orders/data/orders_remote_datasource.h"
#include "features/orders/domain/orders_repository.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace lapidor {

class CustomersLocalDatasource;

// Orders and their lines, server first.
//
// Online (the flag true, or no cache) every call goes to the server. A failed read of the list
// or of one order is answered from the cache when the server could not be reached or serve
// (network failure, time-out, 408, 429, 5xx, an unreadable success answer); a refusal reaches
// the caller. A 404 or a tombstone for one order drops its cached copy, unless a change not yet
// sent names the order: that copy is then given instead. Orders written online are written
// through to the cache (a created one is not), a line write drops the cached order; failures
// of these cache writes are only logged. A write the server could not be reached for (network
// failure, time-out) takes the offline road below when a cache is present; a created order or
// line then keeps the id and the Idempotency-Key its online attempt sent. A status change the
// server refuses with 409 because the order already has that status is done.
//
// Offline (the flag false and a cache present) reads use the cached orders and writes queue
// the change together with the changed cached order, in one transaction: a failed write leaves
// neither and reaches the caller. Offline the lines of an order that left NEW, QUOTE and
// CONTRACT are locked (StateError naming "позиции не редактируются"), catalogue lines go only
// into BYN orders (StateError "Order currency mismatch ..."), status moves follow the workflow,
// and a write to an order that is not cached is a StateError. Money values of lines and the
// progress percent are checked online and offline (ArgumentError) before anything is sent.
//
// Logs carry ids and the kind of failure, never an order's contents. Build it with
// std::make_shared: running calls keep the repository alive.
class OrdersRepositoryImpl final : public OrdersRepository,
                                   public std::enable_shared_from_this<OrdersRepositoryImpl>
{
public:
    // local may be null: everything then goes to the server. The online flag is fixed for the
    // repository's life. customers gives the customer an offline change of "customerId" puts
    // into the cached order; without it that order keeps no nested customer.
    OrdersRepositoryImpl(std::shared_ptr<OrdersRemoteDatasource> remote,
        std::shared_ptr<OrdersLocalDatasource> local, bool online,
        std::shared_ptr<Clock> clock = Clock::system(),
        std::shared_ptr<CustomersLocalDatasource> customers = nullptr);

    // Offline (and as the fallback) page and page size below 1 count as 1.
    QCoro::Task<OrderListResponse> getOrders(std::optional<OrderStatus> status = {},
        std::optional<QString> search = {}, std::optional<QString> customerId = {}, int page = 1,
        int pageSize = 20) override;
    // Offline: StateError "Order not found in cache" when it is not cached.
    QCoro::Task<Order> getOrder(QString id) override;
    // Offline: a new UUID, number "ORD-OFFLINE-<id>", status NEW, progress 0, version 1, and
    // the cached customer it names. Online the order is sent with an id of the client's.
    QCoro::Task<Order> createOrder(CreateOrderDto payload) override;
    // Offline: a changed "customerId" brings the cached customer into the order, a changed
    // "deceasedId" drops the nested deceased.
    QCoro::Task<Order> updateOrder(QString id, Json changes) override;
    QCoro::Task<Order> updateStatus(QString id, OrderStatus status) override;
    QCoro::Task<Order> updateProgress(QString id, QString stage, double percent) override;

    // Offline the new line gets the id "offline-<uuid>" and the cached total moves by the
    // change of the lines, never below 0.
    QCoro::Task<OrderItem> addOrderItem(QString orderId, AddOrderItemDto line) override;
    // Offline, a line the cached order lacks is still queued; a stub line is returned.
    QCoro::Task<OrderItem> updateOrderItem(QString orderId, QString itemId, Json changes) override;
    QCoro::Task<void> deleteOrderItem(QString orderId, QString itemId) override;

    bool isOffline() const { return !m_online && m_local; }

private:
    using LinesChange = std::function<QList<OrderItem>(const QList<OrderItem> &)>;

    std::optional<WipeGuard> wipeGuard() const;
    QString now() const;

    QCoro::Task<OrderListResponse> cachedPage(std::optional<OrderStatus> status,
        std::optional<QString> search, std::optional<QString> customerId, int page, int pageSize);
    // Throws the StateError of an offline write to an order that is not cached.
    QCoro::Task<Order> cachedOrderFor(const char *operation, QString id);
    // For an order the server says is gone: true when a queued change names it (its cached
    // copy is then the only one); otherwise drops the cached copy and gives false.
    QCoro::Task<bool> keepQueuedOrDrop(QString id);

    // idempotencyKey: that of an online attempt that could not reach the server.
    QCoro::Task<Order> createOrderOffline(
        WipeGuard guard, QString id, CreateOrderDto payload, std::optional<QString> idempotencyKey);
    QCoro::Task<Order> updateOrderOffline(WipeGuard guard, QString id, Json changes);
    QCoro::Task<Order> updateStatusOffline(WipeGuard guard, QString id, OrderStatus status);
    // For a write the server could not be reached for: rethrows that failure when the order is
    // not cached, so the offline road is not asked to change an order it does not have.
    QCoro::Task<void> requireCachedOrder(QString id, std::exception_ptr failure);
    // The server's change; a 409 saying the order already has the status counts as done and
    // gives the server's order.
    QCoro::Task<Order> updateStatusOnline(
        std::optional<WipeGuard> guard, QString id, OrderStatus status);
    QCoro::Task<Order> updateProgressOffline(
        WipeGuard guard, QString id, QString stage, double percent);
    QCoro::Task<OrderItem> addOrderItemOffline(WipeGuard guard, QString orderId,
        AddOrderItemDto line, std::optional<QString> idempotencyKey);
    QCoro::Task<OrderItem> updateOrderItemOffline(
        WipeGuard guard, QString orderId, QString itemId, Json changes);
    QCoro::Task<void> deleteOrderItemOffline(WipeGuard guard, QString orderId, QString itemId);

    // The cached order's JSON with its lines changed, its total moved by the change of the
    // lines (never below 0) and its time stamp renewed.
    Json withLines(const Order &cached, const QString &orderId, const LinesChange &change) const;
    // The order written by a successful server call, into the cache; a failure is logged.
    QCoro::Task<void> refreshCachedOrder(
        std::optional<WipeGuard> guard, const char *operation, Order order);
    // After a line write on the server: the cached order is stale; a failure is logged.
    QCoro::Task<void> invalidateCachedOrder(
        std::optional<WipeGuard> guard, const char *operation, QString orderId);

    std::shared_ptr<OrdersRemoteDatasource> m_remote;
    std::shared_ptr<OrdersLocalDatasource> m_local;
    bool m_online;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<CustomersLocalDatasource> m_customers;
};

} // namespace lapidor
