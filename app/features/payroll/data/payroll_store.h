#pragma once

#include "features/payroll/domain/margin_share.h"
#include "features/payroll/domain/payroll_records.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

// The payroll's road to the server. Live: nothing is cached or queued.
class PayrollStore
{
public:
    virtual ~PayrollStore() = default;

    virtual QCoro::Task<PayrollRates> rates() = 0;
    virtual QCoro::Task<void> saveRates(PayrollRates rates) = 0;
    // Payments and completed visits between two local times.
    virtual QCoro::Task<QList<PayrollPayment>> payments(DateTime from, DateTime to) = 0;
    virtual QCoro::Task<QHash<QString, PayrollManager>> managers(QStringList orderIds) = 0;
    virtual QCoro::Task<QList<PayrollVisit>> visits(DateTime from, DateTime to) = 0;
    virtual QCoro::Task<QHash<QString, FrozenMargin>> frozenMargins(QStringList orderIds) = 0;
    virtual QCoro::Task<void> freezeMargin(
        QString orderId, std::optional<QString> paymentId, double share)
        = 0;
    virtual QCoro::Task<void> refreezeMargin(QString orderId, MarginRecompute recompute) = 0;
    virtual QCoro::Task<std::optional<PayrollMonth>> approved(QString ym) = 0;
    virtual QCoro::Task<void> approve(PayrollMonth month) = 0;
    // The server's own sheet of the month; none when the client computes it.
    virtual QCoro::Task<std::optional<QList<Accrual>>> lumAccruals(QString ym) = 0;
};

} // namespace lapidor
