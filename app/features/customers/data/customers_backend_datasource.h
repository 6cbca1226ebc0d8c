#pragma once

#include "features/customers/data/customers_remote_datasource.h"

#include <memory>

namespace lapidor {

class BackendApiClient;

// The customer card index on the server, under "/customers". It neither logs nor retries:
// every failure of the client and every answer that does not read as the record reaches the
// caller. Ids are percent-encoded as path segments.
class CustomersBackendDatasource final : public CustomersRemoteDatasource
{
public:
    explicit CustomersBackendDatasource(std::shared_ptr<BackendApiClient> client);

    QCoro::Task<CustomerListResponse> getCustomers(
        int pageSize, std::optional<QString> search, int page = 1) override;
    QCoro::Task<Customer> getCustomer(QString id) override;
    QCoro::Task<Customer> createCustomer(
        CreateCustomerDto payload, QString idempotencyKey = {}) override;
    QCoro::Task<Customer> updateCustomer(QString id, Json changes) override;
    QCoro::Task<void> deleteCustomer(QString id) override;

    QCoro::Task<QList<Deceased>> getDeceasedByCustomer(QString customerId) override;
    QCoro::Task<Deceased> getDeceased(QString id) override;
    QCoro::Task<Deceased> createDeceased(
        CreateDeceasedDto payload, QString idempotencyKey = {}) override;
    QCoro::Task<Deceased> updateDeceased(QString id, Json changes) override;
    QCoro::Task<void> deleteDeceased(QString id) override;

    QCoro::Task<QList<Customer>> findByPhoneKey(QString key) override;
    // StateError "Backfill ключей телефона не применим к backend-хранилищу".
    QCoro::Task<int> backfillPhoneKeys() override;

private:
    std::shared_ptr<BackendApiClient> m_client;
};

} // namespace lapidor
