#pragma once

#include "features/customers/domain/customer.h"
#include "features/customers/domain/customer_list_response.h"

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

// The search of the offline customer list. A text that reads as a phone query matches by
// phone key prefix only. Any other text, trimmed, matches, ignoring case, at the start of a word
// of the full name ("Нов" finds "Новик", not "Иванов"), or anywhere in the phone or the e-mail.
// No text matches everyone.
class CustomerSearch
{
public:
    explicit CustomerSearch(const std::optional<QString> &text);

    bool matchesAll() const { return !m_phonePrefix && m_lowerText.isEmpty(); }
    // How well the customer matches, lower first: 0 by the surname (the first word of the
    // name), 1 by a later word, 2 by the phone or the e-mail only; none when it does not match.
    // Everyone ranks 0 for no text and for a phone query.
    std::optional<int> rank(const QString &fullName, const std::optional<QString> &phone,
        const std::optional<QString> &email) const;
    std::optional<int> rank(const Customer &customer) const
    {
        return rank(customer.fullName, customer.phone, customer.email);
    }
    bool matches(const QString &fullName, const std::optional<QString> &phone,
        const std::optional<QString> &email) const
    {
        return rank(fullName, phone, email).has_value();
    }
    bool matches(const Customer &customer) const
    {
        return matches(customer.fullName, customer.phone, customer.email);
    }

private:
    std::optional<QString> m_phonePrefix;
    QString m_lowerText;
};

// By rank of the search, then by full name, comparing character codes (case counts); equal
// keys keep their order. Customers that do not match rank last.
void sortCustomersForSearch(QList<Customer> &customers, const CustomerSearch &search);

// One page of the matching customers: a page below 1 is the first, a page size below 1 pages
// by 50. Pages past the end are empty and still carry the total and the page count.
CustomerListResponse paginateCustomersOffline(const QList<Customer> &customers, int page,
    int pageSize);

} // namespace lapidor
