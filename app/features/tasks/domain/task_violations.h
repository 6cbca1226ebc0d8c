#pragma once

#include "core/utils/date_time.h"
#include "features/tasks/domain/installation.h"
#include "features/tasks/domain/task.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace lapidor {

// The kinds of missed deadline, in the order of their icons.
enum class TaskViolationKind {
    overdueOpen, // not finished, planned day already past
    lateDone, // finished on a later day than planned
    movedAfterDeadline, // planned date moved on a day after the old planned day
};

QString displayLabel(TaskViolationKind kind);

struct TaskViolation
{
    Task task;
    TaskViolationKind kind = TaskViolationKind::overdueOpen;
    std::optional<QString> reason; // the move's reason, for movedAfterDeadline only
    int days = 1; // days late, at least 1
};

// One assignee's summary over a period.
struct AssigneeViolations
{
    QString name; // the trimmed assignee name, or "Без исполнителя"
    QList<TaskViolation> violations;
    int onTime = 0; // finished in the period on or before the planned day
    int unplanned = 0; // open tasks without a planned date
    int reschedules = 0; // moves made in the period, late or not

    int daysLate() const;
    int lateDone() const;
    // onTime / (onTime + lateDone), or none when both are 0.
    std::optional<double> onTimeShare() const;
    QList<TaskViolation> overdueOpen() const;
};

struct InstallationViolation
{
    Installation installation;
    TaskViolationKind kind = TaskViolationKind::overdueOpen; // or movedAfterDeadline
    int days = 1;
    std::optional<QString> reason;
};

struct InstallationViolations
{
    QList<InstallationViolation> violations;
    int reschedules = 0; // moves of events made in the period

    int daysLate() const;
};

// Calendar days are local days: a value is converted to local time before its day is taken,
// and day counts are counted in calendar days, whatever daylight saving does. The period runs
// from the first day's start to the last day's end; now decides today.
//
// Per assignee (the groups with anything to show, the most violations first, then the most
// days late): moves made in the period, late completions and on-time completions in the
// period, and, as of today, overdue and unplanned open tasks. Deleted tasks count nowhere;
// open tasks of the cancelled orders are left out of the overdue and unplanned counts.
QList<AssigneeViolations> buildTaskViolations(const DateTime &firstDay, const DateTime &now,
    const QList<Task> &tasks, const DateTime &lastDay, const QSet<QString> &cancelledOrderIds = {});

// The same for the calendar's events: moves in the period and events with the status
// "planned" whose day is past, the most days late first. Unreadable moves are skipped.
InstallationViolations buildInstallationViolations(const DateTime &firstDay,
    const QList<Installation> &installations, const DateTime &now, const DateTime &lastDay);

} // namespace lapidor
