#include "features/orders/presentation/order_status_dialog.h"

#include "features/orders/domain/order.h"

namespace lapidor {

QCoro::Task<void> showOrderStatusDialog(QWidget *, ProviderContainer &, Order)
{
    co_return;
}

QCoro::Task<QString> consumeOnReady(ProviderContainer &, QString)
{
    co_return QString();
}

} // namespace lapidor
