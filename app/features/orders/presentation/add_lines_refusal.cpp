/*
 * Rereads an order after a line was refused and words the notice for a run of lines that stopped
 * early.
 */
#include "features/orders/presentation/add_lines_refusal.h"

#include "core/state/async_value.h"
#include "features/orders/domain/orders_repository.h"

#include <QLoggingCategory>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

namespace {
Q_LOGGING_CATEGORY(lcAddLinesRefusal, "lapidor.add_to_order_flow", QtWarningMsg)
} // namespace

QCoro::Task<Order> orderAfterLineRefusal(std::shared_ptr<OrdersRepository> repository, Order shown)
{
    try {
        co_return co_await repository->getOrder(shown.id);
    } catch (...) {
        // A failed read is only logged, so the caller still gets an order to show.
        qCWarning(lcAddLinesRefusal)
            << "getOrder after a refused line failed:" << describeError(std::current_exception());
    }
    co_return shown;
}

QString stoppedLinesNotice(const QString &reason, int added, int total)
{
    if (added == 0)
        return reason + u" Позиции не добавлены."_s;
    // The counts go into the literal before reason is joined, so a "%1" inside reason stays
    // untouched.
    return reason
        + u" Добавлено позиций: %1 из %2, остальные не добавлены."_s.arg(added).arg(total);
}

} // namespace lapidor
