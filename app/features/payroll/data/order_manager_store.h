#pragma once

#include "features/payroll/domain/order_manager.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

// Someone by id and name: the manager chosen, or the owner who chose him.
struct OrderManagerPerson
{
    QString id;
    QString name;
};

// Reads and sets the manager an order's payments are credited to. Live, owners only.
class OrderManagerStore
{
public:
    virtual ~OrderManagerStore() = default;

    // None when the order has no manager.
    virtual QCoro::Task<std::optional<OrderManager>> of(QString orderId) = 0;
    // Refusals of the server are StateErrors with its words.
    virtual QCoro::Task<void> assign(
        QString orderId, OrderManagerPerson by, OrderManagerPerson manager)
        = 0;
};

} // namespace lapidor
