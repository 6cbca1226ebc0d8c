/*
 * Turns server records into staff profiles, orders them for display, and works out and words the
 * end of an access period. Sorting borrows the name order of sortStaff by passing it light entries
 * and looking the profiles up again by id.
 */
#include "features/staff/domain/staff_profile.h"

#include "core/auth/access_watch.h"
#include "core/utils/date_fields.h"
#include "core/utils/display_time.h"
#include "features/staff/domain/staff_directory.h"

#include <QHash>

namespace lapidor {

namespace {

std::optional<DateTime> dateOf(const Json &map, const char *key)
{
    const auto found = map.find(key);
    return found == map.end() ? std::nullopt : DateFields::toDateOrNull(*found);
}

} // namespace

StaffProfile StaffProfile::fromMap(const QString &id, const Json &map)
{
    StaffProfile profile;
    profile.id = id;
    // Anything but an object gives a profile with just the id, which counts as active by the
    // field's default.
    if (!map.is_object())
        return profile;
    profile.fullName = jsonNonEmptyText(map, "fullName").value_or(QString()).trimmed();
    profile.role = jsonNonEmptyText(map, "role").value_or(QString());
    profile.active = isProfileActive(map);
    profile.accessUntil = dateOf(map, "accessUntil");
    profile.accessChangedAt = dateOf(map, "accessChangedAt");
    const auto by = map.find("accessChangedByName");
    if (by != map.end() && by->is_string())
        profile.accessChangedByName = QString::fromStdString(by->get<std::string>()).trimmed();
    return profile;
}

QList<StaffProfile> sortStaffProfiles(const QList<StaffProfile> &profiles)
{
    QHash<QString, StaffProfile> byId;
    QList<StaffEntry> entries;
    for (const StaffProfile &profile : profiles) {
        // An id enters the entries once, while the insert below overwrites, so the last profile of
        // an id remains.
        if (!byId.contains(profile.id))
            entries.append({ profile.id, QString() });
        byId.insert(profile.id, profile);
    }
    // The names of the profiles that won.
    for (StaffEntry &entry : entries)
        entry.name = byId.value(entry.id).fullName;
    QList<StaffProfile> active;
    QList<StaffProfile> inactive;
    // Splitting after the sort keeps the name order within both groups.
    for (const StaffEntry &entry : sortStaff(std::move(entries))) {
        const StaffProfile &profile = byId[entry.id];
        (profile.active ? active : inactive).append(profile);
    }
    return active + inactive;
}

QString accessDay(const DateTime &time)
{
    return displayDate(time);
}

QString accessLabel(const std::optional<DateTime> &until)
{
    return until ? QStringLiteral("до ") + accessDay(*until) : QStringLiteral("бессрочно");
}

// On 1 March, 30 more days turn an end of 10 March into 9 April, while an access that ended on 20
// February gets 31 March.
std::optional<DateTime> extendedAccessUntil(
    const std::optional<DateTime> &current, std::optional<int> days, const DateTime &now)
{
    if (!days)
        return std::nullopt;
    const DateTime base = current && *current > now ? *current : now;
    // Days on the calendar: the access ends at the time of day it was given, also across a
    // change of the clocks.
    return base.addCalendarDays(*days);
}

} // namespace lapidor
