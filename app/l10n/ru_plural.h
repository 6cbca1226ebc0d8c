#pragma once

#include <QString>

namespace lapidor {

// The Russian form for a count n: one for 1, 21, 101 (not 11); few for 2-4, 22-24 (not
// 12-14); many for the rest: ruPlural(5, "изменение", "изменения", "изменений").
inline QString ruPlural(qint64 n, const QString &one, const QString &few, const QString &many)
{
    const qint64 abs = n < 0 ? -n : n;
    const qint64 lastTwo = abs % 100;
    const qint64 last = abs % 10;
    if (lastTwo >= 11 && lastTwo <= 14)
        return many;
    if (last == 1)
        return one;
    if (last >= 2 && last <= 4)
        return few;
    return many;
}

} // namespace lapidor
