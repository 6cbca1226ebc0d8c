/*
 * Searches, orders and pages customers already in memory. The constructor of CustomerSearch
 * settles once whether the text is a phone prefix or plain text, and rank follows that choice.
 * Sorting puts customers that do not match last but keeps them, and paging counts the whole list
 * it is given, so filtering has to come before paging for the totals to cover matches only.
 */
#include "features/customers/domain/customers_offline_query.h"

#include "features/customers/domain/phone_key.h"

#include <algorithm>
#include <vector>

namespace lapidor {

namespace {

constexpr int defaultPageSize = 50;

bool containsLower(const std::optional<QString> &text, const QString &needle)
{
    return text && text->toLower().contains(needle);
}

// Where the needle begins a word of the name: 0 at the name's start, 1 later, none elsewhere.
std::optional<int> wordStartRank(const QString &fullName, const QString &needle)
{
    const QString name = fullName.trimmed().toLower();
    // Tries each occurrence until one begins a word: "ан" in "иван анна" is passed over at 2,
    // after a letter, and accepted at 5, after the blank, giving 1.
    for (qsizetype at = name.indexOf(needle); at >= 0; at = name.indexOf(needle, at + 1)) {
        if (at == 0)
            return 0;
        if (!name.at(at - 1).isLetterOrNumber())
            return 1;
    }
    return std::nullopt;
}

} // namespace

CustomerSearch::CustomerSearch(const std::optional<QString> &text)
    : m_phonePrefix(phoneSearchPrefix(text))
{
    // Also takes digits too few for a phone prefix: "29" is searched as plain text.
    if (!m_phonePrefix && text)
        m_lowerText = text->trimmed().toLower();
}

std::optional<int> CustomerSearch::rank(const QString &fullName,
    const std::optional<QString> &phone, const std::optional<QString> &email) const
{
    if (m_phonePrefix)
        return phoneMatchesSearch(phone, *m_phonePrefix) ? std::optional(0) : std::nullopt;
    if (m_lowerText.isEmpty())
        return 0;
    // The name is tried first, so a customer who also matches by phone keeps the better rank.
    if (const std::optional<int> byName = wordStartRank(fullName, m_lowerText))
        return byName;
    if (containsLower(phone, m_lowerText) || containsLower(email, m_lowerText))
        return 2;
    return std::nullopt;
}

void sortCustomersForSearch(QList<Customer> &customers, const CustomerSearch &search)
{
    // One past the worst rank that a match can have, 2.
    constexpr int unmatched = 3;
    std::vector<std::pair<int, Customer>> ranked;
    ranked.reserve(size_t(customers.size()));
    // The move is only a cast here, so rank still reads an intact customer before the pair is
    // built from it.
    for (Customer &customer : customers)
        ranked.emplace_back(search.rank(customer).value_or(unmatched), std::move(customer));
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : a.second.fullName < b.second.fullName;
    });
    customers.clear();
    for (auto &entry : ranked)
        customers.append(std::move(entry.second));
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
    // Rounds up: 101 customers by 50 give 150 / 50 = 3 pages, and none give 0.
    response.pages = (total + pageSize - 1) / pageSize;
    // Widened before multiplying, as a large page number could overflow an int.
    const qint64 skip = qint64(pageSize) * (page - 1);
    if (skip < total) {
        // The last page may be short: page 3 of 101 by 50 skips 100 and takes 1.
        const qint64 take = std::min<qint64>(pageSize, total - skip);
        response.items = customers.mid(qsizetype(skip), qsizetype(take));
    }
    return response;
}

} // namespace lapidor
