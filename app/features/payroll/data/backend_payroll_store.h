#pragma once

#include "core/utils/json.h"
#include "features/payroll/data/payroll_store.h"

#include <memory>

namespace lapidor {

class BackendApiClient;

// Over the REST client. Writes that the server refuses (400, 403, 409) become StateErrors with
// its words; a mistyped field of an answer is a TypeError.
class BackendPayrollStore final : public PayrollStore
{
public:
    explicit BackendPayrollStore(std::shared_ptr<BackendApiClient> client);

    QCoro::Task<PayrollRates> rates() override;
    QCoro::Task<void> saveRates(PayrollRates rates) override;
    QCoro::Task<QList<PayrollPayment>> payments(DateTime from, DateTime to) override;
    // No request without order ids.
    QCoro::Task<QHash<QString, PayrollManager>> managers(QStringList orderIds) override;
    QCoro::Task<QList<PayrollVisit>> visits(DateTime from, DateTime to) override;
    // No request without order ids.
    QCoro::Task<QHash<QString, FrozenMargin>> frozenMargins(QStringList orderIds) override;
    QCoro::Task<void> freezeMargin(
        QString orderId, std::optional<QString> paymentId, double share) override;
    QCoro::Task<void> refreezeMargin(QString orderId, MarginRecompute recompute) override;
    QCoro::Task<std::optional<PayrollMonth>> approved(QString ym) override;
    QCoro::Task<void> approve(PayrollMonth month) override;
    QCoro::Task<std::optional<QList<Accrual>>> lumAccruals(QString ym) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
};

// A payment of GET "/payroll/payments"; none when deleted or without order or amount.
std::optional<PayrollPayment> payrollPaymentFromMap(const Json &value);

} // namespace lapidor
