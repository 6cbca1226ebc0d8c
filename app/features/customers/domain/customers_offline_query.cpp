#include "features/customers/domain/customers_offline_query.h"

#include "features/customers/domain/phone_key.h"

#include <algorithm>

namespace lapidor {

namespace {

constexpr int defaultPageSize = 50;

bool containsLower(const std::optional<QString> &text, const QString &needle)
{
    return text && text->toLower().contains(needle);
}

} // namespace

CustomerSearch::CustomerSearch(const std::optional<QString> &text)
    : m_phonePrefix(phoneSearchPrefix(text))
{
    if (!m_phonePrefix && text)
        m_lowerText = text->toLower(); // untrimmed, as typed
}

bool CustomerSearch::matches(const QString &fullName, const std::optional<QString> &phone,
    const std::optional<QString> &email) const
{
    if (m_phonePrefix)
        return phoneMatchesSearch(phone, *m_phonePrefix);
    if (m_lowerText.isEmpty())
        return true;
    return fullName.toLower().contains(m_lowerText) || containsLower(phone, m_lowerText)
        || containsLower(email, m_lowerText);
}

void sortCustomersByName(QList<Customer> &customers)
{
    std::stable_sort(customers.begin(), customers.end(),
        [](const Customer &a, const Customer &b) { return a.fullName < b.fullName; });
}

CustomerListResponse paginateCustomersOffline(
    const QList<Customer> &customers, int page, int pageSize)
{
    page = std::max(page, 1);
    if (pageSize < 1)
        pageSize = defaultPageSize;
    const qint64 total = customers.size();
    CustomerListResponse response;
    response.page = page;
    response.pageSize = pageSize;
    response.total = total;
    response.pages = (total + pageSize - 1) / pageSize;
    const qint64 skip = qint64(pageSize) * (page - 1);
    if (skip < total) {
        const qint64 take = std::min<qint64>(pageSize, total - skip);
        response.items = customers.mid(qsizetype(skip), qsizetype(take));
    }
    return response;
}

} // namespace lapidor
