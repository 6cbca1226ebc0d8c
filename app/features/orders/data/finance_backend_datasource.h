#pragma once

#include "features/orders/data/finance_remote_datasource.h"

#include <memory>

namespace lapidor {

class BackendApiClient;
class Clock;

// Payments under "/finance/payments". Failures of the client reach the caller unchanged; ids
// are percent-encoded as path segments.
class FinanceBackendDatasource final : public FinanceRemoteDatasource
{
public:
    // The clock gives a new payment's time.
    explicit FinanceBackendDatasource(
        std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock = {});

    QCoro::Task<Json> listPayments(int pageSize, std::optional<QString> orderId = {},
        std::optional<QString> status = {}, std::optional<QString> method = {},
        int page = 1) override;
    QCoro::Task<double> sumPayments(std::optional<QString> orderId = {},
        std::optional<QString> status = {}, std::optional<QString> method = {},
        std::optional<QString> currency = {}) override;
    QCoro::Task<Json> createPayment(QString orderId, double amount, QString method,
        QString currency, QString clientRequestId) override;
    QCoro::Task<Json> voidPayment(QString paymentId) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
    std::shared_ptr<Clock> m_clock;
};

} // namespace lapidor
