#pragma once

#include "core/offline/database/wipe_guard.h"
#include "core/utils/json.h"
#include "features/orders/domain/add_order_item_dto.h"
#include "features/orders/domain/create_order_dto.h"
#include "features/orders/domain/order.h"
#include "features/orders/domain/order_status.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

class AppDatabase;

// Orders as cached JSON rows ("order", the client form of Order) and their offline queue
// entries ("order", "order_item", "order_status", "order_progress").
//
// A row whose "deleted" is true is hidden from every read. Reads never fail because of a bad
// row: lists skip it and single reads give none, with a warning that names the row's id and
// the kind of fault. Failures of the database itself reach the caller.
class OrdersLocalDatasource
{
public:
    explicit OrdersLocalDatasource(std::shared_ptr<AppDatabase> database);

    // The visible orders of exactly that customer and status whose number contains the search
    // (case ignored; an empty search is none), newest first, without their deceased.
    QCoro::Task<QList<Order>> getCachedOrders(std::optional<QString> customerId = std::nullopt,
        std::optional<QString> search = std::nullopt,
        std::optional<OrderStatus> status = std::nullopt);
    // Of the orders getCachedOrders gives, those from offset on, at most limit of them (all
    // with a negative limit), and how many there are in all. Filtered, sorted and paged in
    // SQL over the list columns; only the page's rows are read, on the database thread.
    struct Page
    {
        QList<Order> orders;
        qint64 total = 0;
    };
    QCoro::Task<Page> getCachedOrdersPage(std::optional<QString> customerId,
        std::optional<QString> search, std::optional<OrderStatus> status, qint64 offset,
        qint64 limit);
    // The visible order with the cached deceased it names: that copy wins over the embedded
    // one, and a deceased missing or hidden in the cache is dropped.
    QCoro::Task<std::optional<Order>> getCachedOrder(QString id);
    // Whether a change not yet sent names the order: its own rows, or its lines' rows.
    QCoro::Task<bool> hasQueuedOrderChange(QString orderId);

    // Taken when a call begins; the writes below throw StoreWiped, writing nothing, when the
    // store was wiped since (sign-out).
    WipeGuard wipeGuard() const;

    QCoro::Task<void> cacheOrder(WipeGuard guard, QString id, Json order);
    QCoro::Task<void> removeCachedOrder(WipeGuard guard, QString id);

    // Offline changes. With cachedOrder, that copy of the order is cached in the same
    // transaction as the queue row, so neither stands without the other. ArgumentError, writing
    // nothing, for an empty order or line id, a blank stage or a non-finite percent: the replay
    // would refuse such a row for good.
    // Queues the payload with its id null: the replay puts in the row's id. idempotencyKey:
    // that of an online attempt the row repeats; a new one when none.
    QCoro::Task<void> enqueueCreateOrder(WipeGuard guard, QString id, CreateOrderDto payload,
        std::optional<Json> cachedOrder = std::nullopt,
        std::optional<QString> idempotencyKey = std::nullopt);
    QCoro::Task<void> enqueueUpdateOrder(
        WipeGuard guard, QString id, Json fields, std::optional<Json> cachedOrder = std::nullopt);
    // lineId: the line's temporary id, "offline-" and a UUID.
    QCoro::Task<void> enqueueAddOrderItem(WipeGuard guard, QString orderId, QString lineId,
        AddOrderItemDto line, std::optional<Json> cachedOrder = std::nullopt,
        std::optional<QString> idempotencyKey = std::nullopt);
    // The fields as given, then "orderId" (replaced in place when they hold one).
    QCoro::Task<void> enqueueUpdateOrderItem(WipeGuard guard, QString orderId, QString lineId,
        Json fields, std::optional<Json> cachedOrder = std::nullopt);
    QCoro::Task<void> enqueueDeleteOrderItem(WipeGuard guard, QString orderId, QString lineId,
        std::optional<Json> cachedOrder = std::nullopt);
    QCoro::Task<void> enqueueUpdateStatus(WipeGuard guard, QString orderId, OrderStatus status,
        std::optional<Json> cachedOrder = std::nullopt);
    QCoro::Task<void> enqueueUpdateProgress(WipeGuard guard, QString orderId, QString stage,
        double percent, std::optional<Json> cachedOrder = std::nullopt);

private:
    QCoro::Task<void> enqueue(WipeGuard guard, QString entityType, QString operation,
        QString entityId, Json payload, QString orderId, std::optional<Json> cachedOrder,
        std::optional<QString> idempotencyKey = std::nullopt);

    std::shared_ptr<AppDatabase> m_database;
};

} // namespace lapidor
