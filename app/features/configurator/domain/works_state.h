#pragma once

#include <QMap>
#include <QSet>
#include <QString>

namespace lapidor {

// The user's changes to the automatic works, by work code.
struct WorksState
{
    QSet<QString> worksOff; // main works switched off
    QSet<QString> worksAdded; // optional works switched on
    QMap<QString, double> workQty; // quantity overrides

    friend bool operator==(const WorksState &, const WorksState &) = default;
};

} // namespace lapidor
