#pragma once

#include "features/shifts/domain/work_day.h"

#include <QList>
#include <QMap>
#include <QString>

namespace lapidor {

// One employee's month of the timesheet, computed from the work days and never stored.
struct TimesheetRow
{
    QString userId;
    QString userName; // of the employee's first day in the input
    QMap<QString, int> minutesByDate; // worked minutes by "YYYY-MM-DD"
    int autoClosedDays = 0;
    int longBreakDays = 0;
    int editedDays = 0;

    int totalMinutes() const;
    // Dates with more than 0 minutes: a shift started and ended within a minute is no day.
    int days() const;

    friend bool operator==(const TimesheetRow &, const TimesheetRow &) = default;
};

// One row per user with days in the month ym, open spans counted up to now; rows by name in
// code-value order (upper case first, no locale). Days of other months are ignored.
QList<TimesheetRow> buildTimesheet(
    const QList<WorkDay> &days, const QString &ym, const DateTime &now);

} // namespace lapidor
