#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

// A staff member as the owner's administration sees him: role, whether he may work at all and
// until when.
struct StaffProfile
{
    QString id;
    QString fullName; // trimmed; may be empty
    QString role; // "ADMIN", "MANAGER", "USER" or another text, as the server gave it
    bool active = true;
    std::optional<DateTime> accessUntil; // none: without limit
    std::optional<DateTime> accessChangedAt;
    std::optional<QString> accessChangedByName;

    // Lenient: a key of another type counts as missing; "active" follows isProfileActive.
    static StaffProfile fromMap(const QString &id, const Json &map);

    friend bool operator==(const StaffProfile &, const StaffProfile &) = default;
};

// One profile per id (the later one wins), in the staff order (sortStaff), the active ones
// first.
QList<StaffProfile> sortStaffProfiles(const QList<StaffProfile> &profiles);

// "dd.MM.yyyy" of the date in local time.
QString accessDay(const DateTime &time);
// "бессрочно" without a limit, else "до " and the day.
QString accessLabel(const std::optional<DateTime> &until);
// The new end of an access period extended by `days` (none: without limit). A period still
// running is extended from its end, an expired or unlimited one from now.
std::optional<DateTime> extendedAccessUntil(
    const std::optional<DateTime> &current, std::optional<int> days, const DateTime &now);

} // namespace lapidor
