/*
 * Sorts staff entries by name, pairing each with its lower-cased key for the time of the sort.
 */
#include "features/staff/domain/staff_directory.h"

#include <algorithm>

namespace lapidor {

QList<StaffEntry> sortStaff(QList<StaffEntry> entries)
{
    // Lower-cased once, not at every comparison.
    QList<std::pair<QString, StaffEntry>> keyed;
    keyed.reserve(entries.size());
    // The braces evaluate left to right, so the key is read from the name before the entry is
    // moved away.
    for (StaffEntry &entry : entries)
        keyed.append({ entry.name.toLower(), std::move(entry) });
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        // Two nameless entries compare as equal, and the stable sort keeps their given order.
        if (a.first.isEmpty() || b.first.isEmpty())
            return !a.first.isEmpty() && b.first.isEmpty();
        return a.first < b.first;
    });
    QList<StaffEntry> sorted;
    sorted.reserve(keyed.size());
    for (auto &pair : keyed)
        sorted.append(std::move(pair.second));
    return sorted;
}

} // namespace lapidor
