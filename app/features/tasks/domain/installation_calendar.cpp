/*
 * Puts installations and visits into one calendar and builds the change that moves an
 * installation. visitsWindowFor gives the range of visits for a month; calendarEntriesByDay files
 * both kinds under their local day and orders each day by calendarEntryTime. A move is only
 * returned as JSON, so applying it is left to the caller.
 */
#include "features/tasks/domain/installation_calendar.h"

#include "core/utils/errors.h"
#include "features/tasks/domain/task.h"
#include "features/tasks/domain/task_reschedule_rules.h"

#include <algorithm>

namespace lapidor {

namespace {

// As for the moves of tasks.
constexpr qsizetype minReasonLength = 3;

} // namespace

DateTime calendarEntryTime(const CalendarEntry &entry)
{
    if (const auto *visit = std::get_if<VisitEntry>(&entry))
        return visit->visit.plannedAt;
    // The variant has two alternatives, so whatever is not a visit is an installation; a third
    // would make std::get throw here.
    return std::get<InstallationEntry>(entry).installation.scheduledDate;
}

VisitsWindow visitsWindowFor(const DateTime &dateOfMonth)
{
    // For any day of March 2024 the window runs from 23 February to 15 April. December passes
    // month 13 and so relies on months carrying over as well.
    const DateTime local = dateOfMonth.toLocal();
    // DateTime::local carries days below 1 back into the month before.
    return VisitsWindow { DateTime::local(local.year(), local.month(), -6),
        DateTime::local(local.year(), local.month() + 1, 15) };
}

QMap<QDate, QList<CalendarEntry>> calendarEntriesByDay(
    const QList<Installation> &installations, const QList<CalendarVisit> &visits)
{
    QMap<QDate, QList<CalendarEntry>> days;
    for (const Installation &installation : installations)
        days[localCalendarDay(installation.scheduledDate)].append(
            InstallationEntry { installation });
    for (const CalendarVisit &visit : visits) {
        if (visit.shownOnCalendar())
            days[localCalendarDay(visit.plannedAt)].append(VisitEntry { visit });
    }
    for (QList<CalendarEntry> &entries : days) {
        // Entries with equal times keep the order they were added in, so an installation stands
        // before a visit at the same time.
        std::stable_sort(
            entries.begin(), entries.end(), [](const CalendarEntry &a, const CalendarEntry &b) {
                return calendarEntryTime(a) < calendarEntryTime(b);
            });
    }
    return days;
}

Json installationRescheduleUpdate(const Installation &installation,
    const std::optional<QString> &byName, const DateTime &now, const QString &reason,
    const DateTime &to)
{
    if (installation.deleted
        || installationStatusFromValue(installation.status) != InstallationStatus::planned)
        throw StateError(QStringLiteral("Перенести можно только запланированный монтаж"));
    if (std::is_eq(to <=> installation.scheduledDate))
        throw ArgumentError(QStringLiteral("Дата не изменилась"));
    Json update { { "scheduledDate", to.toIso8601() } };
    // Moving from 10:00 to 15:00 of one local day ends here, so the reason is neither checked nor
    // recorded.
    if (localCalendarDay(to) == localCalendarDay(installation.scheduledDate))
        return update;
    const QString trimmed = reason.trimmed();
    if (trimmed.size() < minReasonLength)
        throw ArgumentError(QStringLiteral("Напишите причину переноса"));
    // The earlier moves are copied first, so the key carries the whole history and not just the
    // new move.
    Json moves = Json::array();
    for (const Json &move : installation.reschedules)
        moves.push_back(move);
    moves.push_back(
        TaskReschedule { installation.scheduledDate, to, now, byName, trimmed }.toJson());
    update["reschedules"] = std::move(moves);
    return update;
}

} // namespace lapidor
