#pragma once

// A staff member in the rotation that receives new leads: his weight, whether he takes part,
// his pause, and when his missed first-touch deadlines were last cleared.

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QHash>
#include <QString>

#include <optional>

namespace lapidor {

struct RotationMember
{
    QString uid; // the staff user's id; the member's key
    QString name; // shown, and written as the owner's name on assignment
    bool active = true;
    double weight = 1; // relative share of leads, above 0 and at most 10
    std::optional<DateTime> pausedUntil;
    std::optional<QString> pauseReason; // never empty
    // Missed deadlines before this moment no longer count towards an automatic pause.
    std::optional<DateTime> missesClearedAt;

    // Now lies within a manual pause.
    bool pausedAt(const DateTime &now) const;
    // Takes part and is not paused now.
    bool receivesAt(const DateTime &now) const;

    // The member of a rotation item's "data", or none when the uid or the trimmed name is
    // empty. A name or pause reason that is no text counts as empty; a weight that is missing,
    // not above 0 or above 10 is 1. A present "weight" that is no number is a TypeError.
    static std::optional<RotationMember> fromMap(const QString &uid, const Json &data);

    friend bool operator==(const RotationMember &, const RotationMember &) = default;
};

// A member's uid → the part of today's working hours he works, from 0.05 to 1. A member
// without an entry counts as 1.
using ShiftShares = QHash<QString, double>;

} // namespace lapidor
