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
    if (!map.is_object())
        return profile;
    profile.fullName = saneText(jsonNonEmptyText(map, "fullName").value_or(QString()).trimmed());
    profile.role = jsonNonEmptyText(map, "role").value_or(QString());
    profile.active = isProfileActive(map);
    profile.accessUntil = dateOf(map, "accessUntil");
    profile.accessChangedAt = dateOf(map, "accessChangedAt");
    const auto by = map.find("accessChangedByName");
    if (by != map.end() && by->is_string())
        profile.accessChangedByName
            = saneText(QString::fromStdString(by->get<std::string>()).trimmed());
    return profile;
}

QList<StaffProfile> sortStaffProfiles(const QList<StaffProfile> &profiles)
{
    // One profile per non-empty id, the later one's values; each profile without an id stays.
    QList<StaffProfile> unique;
    QHash<QString, qsizetype> placeOf;
    for (const StaffProfile &profile : profiles) {
        if (!profile.id.isEmpty()) {
            const auto place = placeOf.constFind(profile.id);
            if (place != placeOf.cend()) {
                unique[*place] = profile;
                continue;
            }
            placeOf.insert(profile.id, unique.size());
        }
        unique.append(profile);
    }
    // Sorted by name as the directory sorts; an entry's id here is the profile's place.
    QList<StaffEntry> entries;
    entries.reserve(unique.size());
    for (qsizetype i = 0; i < unique.size(); ++i)
        entries.append({ QString::number(i), unique.at(i).fullName });
    QList<StaffProfile> active;
    QList<StaffProfile> inactive;
    for (const StaffEntry &entry : sortStaff(std::move(entries))) {
        const StaffProfile &profile = unique.at(entry.id.toLongLong());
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
