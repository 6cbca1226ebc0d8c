#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <list>
#include <utility>

namespace lapidor {

// What the heart toggles of one provider container share: the version of each item's latest
// toggle (the newest change last, at most maxVersions items) and the keys of the toggles whose
// server call runs. Lives on the UI thread.
class FavoriteToggleBook
{
public:
    static constexpr int maxVersions = 500;

    // The item's next version; the item becomes the newest entry and the oldest entries go
    // while there are more than maxVersions (never the item itself).
    int bump(const QString &itemId);
    // An item without an entry counts as version 0.
    int version(const QString &itemId) const;
    bool isLatest(const QString &itemId, int version) const
    {
        return this->version(itemId) == version;
    }
    void clearVersions();
    int versionCount() const { return int(m_order.size()); }

    // False when a toggle with that key runs already.
    bool enter(const QString &key);
    void leave(const QString &key) { m_inFlight.remove(key); }
    bool isInFlight(const QString &key) const { return m_inFlight.contains(key); }

private:
    using Entry = std::pair<QString, int>;
    std::list<Entry> m_order; // oldest change first
    QHash<QString, std::list<Entry>::iterator> m_versions;
    QSet<QString> m_inFlight;
};

// The key of a user's toggle of an item: "<user id>|<item id>".
inline QString favoriteToggleKey(const QString &userId, const QString &itemId)
{
    return userId + QLatin1Char('|') + itemId;
}

} // namespace lapidor
