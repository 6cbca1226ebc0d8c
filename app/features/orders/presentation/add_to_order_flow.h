#pragma once

#include "features/orders/domain/add_order_item_dto.h"
#include "features/orders/domain/order.h"

#include <QList>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace lapidor {

class ProviderContainer;

enum class AddToOrderOutcome {
    stagedForNewOrder, // lines parked, the order form opened
    addedToExisting, // at least one line went into an open order
    cancelled, // nothing added
};

struct AddToOrderResult
{
    AddToOrderOutcome outcome = AddToOrderOutcome::cancelled;
    // The order the lines went to; only with addedToExisting.
    std::optional<Order> order;
};

// The one way other screens put lines into an order: a sheet offers a new order (the lines are
// parked and the order form opens) or an open order (the lines are added one by one, with
// notices of what was added and what was refused). context is the calling screen: when it is
// gone by the time the choice comes back, nothing happens. Failures outside the adding of
// single lines pass to the caller.
QCoro::Task<AddToOrderResult> showAddToOrderFlow(
    QWidget *context, ProviderContainer &container, QList<AddOrderItemDto> lines);

} // namespace lapidor
