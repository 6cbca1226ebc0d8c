#pragma once

#include "core/app/feature_entries.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "features/tasks/domain/installation.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

#include <compare>
#include <optional>
#include <variant>

namespace lapidor {

// One event of the month calendar: a surveyor's visit or an installation.
struct VisitEntry
{
    CalendarVisit visit;
    friend bool operator==(const VisitEntry &, const VisitEntry &) = default;
};

struct InstallationEntry
{
    Installation installation;
    friend bool operator==(const InstallationEntry &, const InstallationEntry &) = default;
};

using CalendarEntry = std::variant<VisitEntry, InstallationEntry>;

// The visit's planned time or the installation's scheduled date.
DateTime calendarEntryTime(const CalendarEntry &entry);

// The visits loaded for one calendar month, both local midnights; also the key of the loaded
// window.
struct VisitsWindow
{
    DateTime from;
    DateTime to;
    friend bool operator==(const VisitsWindow &, const VisitsWindow &) = default;
    friend auto operator<=>(const VisitsWindow &, const VisitsWindow &) = default;
};

// For any date of a month (taken in local time): from a week before the month's first day
// (its day -6) to the 15th of the following month, so the weeks shown around the month have
// their visits.
VisitsWindow visitsWindowFor(const DateTime &dateOfMonth);

// The entries by local calendar day, each day's list earliest first. Every installation
// enters, whatever its status or deletion mark; failed, canceled and rescheduled visits are
// left out. A value held in UTC is converted to local time before its day is taken, so an
// event at 01:00 local time stays on its own day.
QMap<QDate, QList<CalendarEntry>> calendarEntriesByDay(
    const QList<Installation> &installations, const QList<CalendarVisit> &visits);

// The change that moves an installation to `to`: scheduledDate alone for another time of the
// same local day, else also reschedules with the move appended (from, to, at = now, byName,
// the trimmed reason). Refuses a deleted or not planned installation (StateError "Перенести
// можно только запланированный монтаж"), the same instant (ArgumentError "Дата не
// изменилась") and, for another day, a reason shorter than three characters (ArgumentError
// "Напишите причину переноса").
Json installationRescheduleUpdate(const Installation &installation,
    const std::optional<QString> &byName, const DateTime &now, const QString &reason,
    const DateTime &to);

} // namespace lapidor
