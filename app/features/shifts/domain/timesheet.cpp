/*
 * Builds the monthly timesheet: one row per user with the minutes of each day and counts of marked
 * days. buildTimesheet first groups the month's days by user, then turns each group into a row,
 * whose totals are computed on demand.
 */
#include "features/shifts/domain/timesheet.h"

#include <algorithm>

namespace lapidor {

int TimesheetRow::totalMinutes() const
{
    int total = 0;
    for (const int minutes : minutesByDate)
        total += minutes;
    return total;
}

int TimesheetRow::days() const
{
    // A day recorded with no worked minutes stays in the row but is not counted.
    return int(std::ranges::count_if(minutesByDate, [](int minutes) { return minutes > 0; }));
}

QList<TimesheetRow> buildTimesheet(
    const QList<WorkDay> &days, const QString &ym, const DateTime &now)
{
    // Users in the order of their first day; each with the days of the month.
    QList<QString> order;
    QHash<QString, QList<WorkDay>> byUser;
    for (const WorkDay &day : days) {
        if (day.date.left(7) != ym)
            continue;
        auto group = byUser.find(day.userId);
        if (group == byUser.end()) {
            order.append(day.userId);
            group = byUser.insert(day.userId, {});
        }
        group->append(day);
    }

    QList<TimesheetRow> rows;
    for (const QString &userId : std::as_const(order)) {
        QList<WorkDay> group = byUser.value(userId);
        TimesheetRow row;
        row.userId = userId;
        // Taken before the sort, so the name comes from the user's first day in the input, which
        // need not have the earliest date.
        row.userName = group.constFirst().userName;
        std::ranges::stable_sort(group, {}, &WorkDay::date);
        for (const WorkDay &day : std::as_const(group)) {
            row.minutesByDate.insert(day.date, day.workedMinutes(now));
            row.autoClosedDays += day.hasAutoClosed() ? 1 : 0;
            row.longBreakDays += day.longBreak(now) ? 1 : 0;
            row.editedDays += day.hasEdited() ? 1 : 0;
        }
        rows.append(std::move(row));
    }
    // QString's operator< compares UTF-16 code units, without locale.
    std::ranges::stable_sort(rows, {}, &TimesheetRow::userName);
    // Users with the same name keep the order in which they first appear in days.
    return rows;
}

} // namespace lapidor
