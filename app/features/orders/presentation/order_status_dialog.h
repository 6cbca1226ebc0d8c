#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

namespace lapidor {

class ProviderContainer;
struct Order;

// The status dialog for the order as loaded now; host is the order detail (notices, the
// offered document). Finishes when the dialog and its follow-ups are done.
QCoro::Task<void> showOrderStatusDialog(QWidget *host, ProviderContainer &container, Order order);

// Books the stage materials of a ready order; the notice text to show, empty when there is
// nothing to say. Never fails.
QCoro::Task<QString> consumeOnReady(ProviderContainer &container, QString orderId);

} // namespace lapidor
