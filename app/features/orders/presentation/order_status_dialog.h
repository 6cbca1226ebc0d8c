#pragma once

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

namespace lapidor {

class ProviderContainer;
struct Order;
enum class OrderStatus;

// The status dialog for the order as loaded now; host is the order detail (notices, the
// offered document). Finishes when the dialog and its follow-ups are done.
QCoro::Task<void> showOrderStatusDialog(QWidget *host, ProviderContainer &container, Order order);

// Books the stage materials of a ready order; the notice text to show (the consumption's
// summary, or why it was not booked). Never fails.
QCoro::Task<QString> consumeOnReady(ProviderContainer &container, QString orderId);

// After a failed order write: reads the order and the list again so that they show what is
// stored. Never fails (a failure is logged).
void rollBackOrderViews(ProviderContainer &container, const QString &orderId);

// The statuses the dialog offers from a status, in the statuses' order.
QList<OrderStatus> orderStatusTargets(OrderStatus from);

} // namespace lapidor
