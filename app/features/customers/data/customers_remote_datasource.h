#pragma once

#include "core/utils/json.h"
#include "features/customers/domain/create_customer_dto.h"
#include "features/customers/domain/create_deceased_dto.h"
#include "features/customers/domain/customer.h"
#include "features/customers/domain/customer_list_response.h"
#include "features/customers/domain/deceased.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

// The server side of the customer card index as the repository sees it.
class CustomersRemoteDatasource
{
public:
    virtual ~CustomersRemoteDatasource() = default;

    // "search" is left out when absent or empty.
    virtual QCoro::Task<CustomerListResponse> getCustomers(
        int pageSize, std::optional<QString> search, int page = 1)
        = 0;
    virtual QCoro::Task<Customer> getCustomer(QString id) = 0;
    // A non-empty idempotencyKey goes out as the Idempotency-Key header (replayed creations).
    virtual QCoro::Task<Customer> createCustomer(
        CreateCustomerDto payload, QString idempotencyKey = {})
        = 0;
    // PUT with the changes exactly as given.
    virtual QCoro::Task<Customer> updateCustomer(QString id, Json changes) = 0;
    virtual QCoro::Task<void> deleteCustomer(QString id) = 0;

    virtual QCoro::Task<QList<Deceased>> getDeceasedByCustomer(QString customerId) = 0;
    virtual QCoro::Task<Deceased> getDeceased(QString id) = 0;
    virtual QCoro::Task<Deceased> createDeceased(
        CreateDeceasedDto payload, QString idempotencyKey = {})
        = 0;
    virtual QCoro::Task<Deceased> updateDeceased(QString id, Json changes) = 0;
    virtual QCoro::Task<void> deleteDeceased(QString id) = 0;

    // The customers of the server's first 50 search hits for the key whose phone has exactly
    // that key, in the server's order. An empty key asks nobody.
    virtual QCoro::Task<QList<Customer>> findByPhoneKey(QString key) = 0;
    // Always refuses: the server keeps its keys itself.
    virtual QCoro::Task<int> backfillPhoneKeys() = 0;
};

} // namespace lapidor
