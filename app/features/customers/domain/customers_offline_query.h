#pragma once

#include "features/customers/domain/customer.h"
#include "features/customers/domain/customer_list_response.h"

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

// The search of the offline customer list. A text that reads as a phone query matches by
// phone key prefix only; any other non-empty text matches, ignoring case, anywhere in the
// full name, the phone or the e-mail; no text matches everyone.
class CustomerSearch
{
public:
    explicit CustomerSearch(const std::optional<QString> &text);

    bool matchesAll() const { return !m_phonePrefix && m_lowerText.isEmpty(); }
    bool matches(const QString &fullName, const std::optional<QString> &phone,
        const std::optional<QString> &email) const;
    bool matches(const Customer &customer) const
    {
        return matches(customer.fullName, customer.phone, customer.email);
    }

private:
    std::optional<QString> m_phonePrefix;
    QString m_lowerText;
};

// By full name, comparing character codes (case counts); equal names keep their order.
void sortCustomersByName(QList<Customer> &customers);

// One page of the matching customers: a page below 1 is the first, a page size below 1 pages
// by 50. Pages past the end are empty and still carry the total and the page count.
CustomerListResponse paginateCustomersOffline(const QList<Customer> &customers, int page,
    int pageSize);

} // namespace lapidor
