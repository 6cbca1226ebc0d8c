#pragma once

#include "features/orders/domain/orders_repository.h"

#include <QList>
#include <QMap>
#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <stdexcept>

namespace lapidor::test {

// An orders repository kept in memory: lists by status, single orders by id, and the lines
// added. Each read or write can be made to fail.
class FakeOrdersRepository : public OrdersRepository
{
public:
    // getOrders(status) answers these orders (as given, not filtered), or throws the failure.
    std::map<OrderStatus, QList<Order>> listed;
    std::map<OrderStatus, std::exception_ptr> listFailures;
    // getOrder answers the stored order, else throws getOrderFailure (a StateError without one).
    QMap<QString, Order> stored;
    std::exception_ptr getOrderFailure;
    // Called before each line is added (its index from 0); may throw to refuse the line.
    std::function<void(int index, const AddOrderItemDto &line)> onAddLine;

    struct Call
    {
        QString orderId;
        AddOrderItemDto line;
    };
    QList<Call> addedLines;
    QList<QString> readOrders;
    int listRequests = 0;

    QCoro::Task<OrderListResponse> getOrders(std::optional<OrderStatus> status,
        std::optional<QString>, std::optional<QString>, int page, int pageSize) override
    {
        ++listRequests;
        if (status) {
            if (auto failure = listFailures.find(*status); failure != listFailures.end())
                std::rethrow_exception(failure->second);
        }
        OrderListResponse response;
        if (status) {
            if (auto it = listed.find(*status); it != listed.end())
                response.orders = it->second;
        }
        response.page = page;
        response.pageSize = pageSize;
        response.total = response.orders.size();
        response.pages = 1;
        co_return response;
    }

    QCoro::Task<Order> getOrder(QString id) override
    {
        readOrders.append(id);
        if (getOrderFailure)
            std::rethrow_exception(getOrderFailure);
        if (!stored.contains(id))
            throw std::runtime_error("no such order");
        co_return stored.value(id);
    }

    QCoro::Task<OrderItem> addOrderItem(QString orderId, AddOrderItemDto line) override
    {
        const int index = int(addedLines.size());
        addedLines.append({ orderId, line });
        if (onAddLine)
            onAddLine(index, line);
        OrderItem item;
        item.id = QStringLiteral("item-%1").arg(index + 1);
        item.orderId = orderId;
        item.catalogItemId = line.catalogItemId;
        item.qty = line.quantity;
        item.unitPrice = line.unitPrice;
        co_return item;
    }

    QCoro::Task<Order> createOrder(CreateOrderDto) override { throw unused(); }
    QCoro::Task<Order> updateOrder(QString, Json) override { throw unused(); }
    QCoro::Task<Order> updateStatus(QString, OrderStatus) override { throw unused(); }
    QCoro::Task<Order> updateProgress(QString, QString, double) override { throw unused(); }
    QCoro::Task<OrderItem> updateOrderItem(QString, QString, Json) override { throw unused(); }
    QCoro::Task<void> deleteOrderItem(QString, QString) override { throw unused(); }

private:
    static std::logic_error unused() { return std::logic_error("not used by this fake"); }
};

} // namespace lapidor::test
