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

// The one entry to customer and deceased data, for this feature's screens and for orders and
// leads. Changes are JSON objects of the record's keys, date-times as ISO-8601 text.
class CustomersRepository
{
public:
    virtual ~CustomersRepository() = default;

    virtual QCoro::Task<CustomerListResponse> getCustomers(
        std::optional<QString> search, int page = 1, int pageSize = 50)
        = 0;
    virtual QCoro::Task<Customer> getCustomer(QString id) = 0;
    virtual QCoro::Task<Customer> createCustomer(CreateCustomerDto payload) = 0;
    virtual QCoro::Task<Customer> updateCustomer(QString id, Json changes) = 0;
    virtual QCoro::Task<void> deleteCustomer(QString id) = 0;

    virtual QCoro::Task<QList<Deceased>> getDeceasedByCustomer(QString customerId) = 0;
    virtual QCoro::Task<Deceased> getDeceased(QString id) = 0;
    virtual QCoro::Task<Deceased> createDeceased(CreateDeceasedDto payload) = 0;
    virtual QCoro::Task<Deceased> updateDeceased(QString id, Json changes) = 0;
    virtual QCoro::Task<void> deleteDeceased(QString id) = 0;

    // The customers whose phone has the same phone key as the phone typed; empty, asking
    // nobody, when it has no key.
    virtual QCoro::Task<QList<Customer>> findByPhone(QString phone) = 0;
    // Never succeeds here: the server keeps the keys, and offline there is nothing to check.
    virtual QCoro::Task<int> backfillPhoneKeys() = 0;
};

} // namespace lapidor
