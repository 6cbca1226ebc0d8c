#pragma once

#include "features/orders/domain/order.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace lapidor {

class OrdersRepository;

// The order as it stands after a gate of the repository refused a line: the copy on screen may
// be older than the one the gate judged. The copy on screen when the order cannot be read.
QCoro::Task<Order> orderAfterLineRefusal(std::shared_ptr<OrdersRepository> repository, Order shown);

// The notice when a gate stopped adding lines: the reason, then " Позиции не добавлены." when
// none went in, else " Добавлено позиций: <added> из <total>, остальные не добавлены.".
QString stoppedLinesNotice(const QString &reason, int added, int total);

} // namespace lapidor
