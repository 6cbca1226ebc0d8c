#pragma once

#include "core/async/release_on_worker.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "features/customers/domain/customer.h"
#include "features/customers/domain/deceased.h"
#include "features/orders/domain/order_item.h"
#include "features/orders/domain/order_status.h"

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

// The server's counters of an order (JSON key "_count").
struct OrderCount
{
    qint64 items = 0;
    qint64 tasks = 0;
    qint64 payments = 0;

    // Missing or null counters are 0.
    static OrderCount fromJson(const Json &json);
    Json toJson() const;
    // "OrderCount(items: 2, tasks: 0, payments: 1)"
    QString toString() const;

    friend bool operator==(const OrderCount &a, const OrderCount &b) = default;
};

size_t qHash(const OrderCount &count, size_t seed = 0);

// One customer order for a monument. This client form is what the cache stores (entity type
// "order"), what the synchronisation pull writes and what the screens show; server answers are
// mapped to it (status names, numeric texts) before they are read.
struct Order
{
    QString id;
    QString orderNumber;
    QString customerId;
    std::optional<QString> deceasedId;
    OrderStatus status = OrderStatus::newOrder;
    double progress = 0.0; // production progress 0..1
    // Money in the order's currency.
    std::optional<double> totalAmount;
    std::optional<double> costAmount;
    QString currency = QStringLiteral("BYN");
    std::optional<QString> address;
    std::optional<QString> cemetery;
    std::optional<DateTime> desiredDate;
    std::optional<DateTime> completedDate;
    std::optional<DateTime> warrantyEnd;
    std::optional<QString> notes;
    std::optional<QString> crmExternalId;
    qint64 version = 1;
    DateTime createdAt;
    DateTime updatedAt;
    std::optional<Customer> customer;
    std::optional<Deceased> deceased;
    QList<OrderItem> items;
    std::optional<OrderCount> count; // JSON key "_count"

    // TypeError on a missing required key or a mistyped one (nested records included);
    // FormatException for a status outside the twelve wire names or a date-time that is not
    // ISO-8601. Numbers must be JSON numbers (numeric texts are the datasource's to convert);
    // version keeps the integer part. Nothing is repaired.
    static Order fromJson(const Json &json);
    // All 23 keys in field order, none as null; reading it back gives an equal order.
    Json toJson() const;
    // "Order(id: o1, orderNumber: ..., status: OrderStatus.quote, ...)", for logs.
    QString toString() const;

    friend bool operator==(const Order &a, const Order &b);
};

// A list of thousands is freed on a worker when its provider lets go of it.
template <> inline constexpr bool freedOnWorker<Order> = true;

size_t qHash(const Order &order, size_t seed = 0);

// One page of orders.
struct OrderListResponse
{
    QList<Order> orders;
    qint64 page = 1;
    qint64 pageSize = 0;
    qint64 total = 0; // orders matching the query
    qint64 pages = 0;

    // Every key required.
    static OrderListResponse fromJson(const Json &json);
    Json toJson() const;
    QString toString() const;

    friend bool operator==(const OrderListResponse &a, const OrderListResponse &b);
};

inline void releaseLists(OrderListResponse &&response)
{
    releaseLists(std::move(response.orders));
}

size_t qHash(const OrderListResponse &response, size_t seed = 0);

} // namespace lapidor
