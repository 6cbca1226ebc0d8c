/*
 * Keeps a version number per item, in a list ordered by latest bump and indexed by a hash of
 * iterators, and a separate set of keys in flight.
 */
#include "features/favorites/data/favorite_toggle_book.h"

namespace lapidor {

int FavoriteToggleBook::bump(const QString &itemId)
{
    int next = 1;
    if (const auto it = m_versions.constFind(itemId); it != m_versions.cend()) {
        // The entry is erased and appended again, which moves it to the back as the newest.
        next = (*it)->second + 1;
        m_order.erase(*it);
    }
    m_order.emplace_back(itemId, next);
    m_versions.insert(itemId, std::prev(m_order.end()));
    // Drops the oldest entries but never the one just bumped. A dropped item reads as version 0
    // and starts again at 1.
    while (int(m_order.size()) > maxVersions && m_order.front().first != itemId) {
        m_versions.remove(m_order.front().first);
        m_order.pop_front();
    }
    return next;
}

int FavoriteToggleBook::version(const QString &itemId) const
{
    const auto it = m_versions.constFind(itemId);
    return it == m_versions.cend() ? 0 : (*it)->second;
}

void FavoriteToggleBook::clearVersions()
{
    m_versions.clear();
    m_order.clear();
}

bool FavoriteToggleBook::enter(const QString &key)
{
    if (m_inFlight.contains(key))
        return false;
    m_inFlight.insert(key);
    return true;
}

} // namespace lapidor
