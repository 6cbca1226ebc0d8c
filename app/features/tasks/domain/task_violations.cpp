/*
 * Turns tasks and calendar events into lists of missed deadlines with their lateness in days. Both
 * builders first reduce their dates to a ViolationPeriod, then walk the input once, judging moves
 * by the day they were made and unfinished work by today, and sort at the end. Tasks are gathered
 * per assignee, events into a single report. The summary methods compute their figures from the
 * violations list on each call, so they follow any change to it.
 */
#include "features/tasks/domain/task_violations.h"

#include "core/utils/errors.h"
#include "features/tasks/domain/task_reschedule_rules.h"

#include <QHash>

#include <algorithm>

namespace lapidor {

namespace {

// Calendar days from a's local day to b's, positive when b's day is later.
int violationDaysBetween(const DateTime &a, const DateTime &b)
{
    return int(localCalendarDay(a).daysTo(localCalendarDay(b)));
}

// Both ends belong to the period, and a first day later than the last holds nothing. today stands
// apart from them: overdue work is measured against it even when it lies outside the period.
struct ViolationPeriod
{
    QDate first;
    QDate last;
    QDate today;

    // Whole local days: a daylight-saving change cannot cut an hour off either end.
    bool holds(const DateTime &instant) const
    {
        const QDate day = localCalendarDay(instant);
        return first <= day && day <= last;
    }
};

ViolationPeriod violationPeriod(
    const DateTime &firstDay, const DateTime &now, const DateTime &lastDay)
{
    // The fields run first, last, today while the parameters run firstDay, now, lastDay. All three
    // share a type, so a swapped pair would compile silently.
    return ViolationPeriod { localCalendarDay(firstDay), localCalendarDay(lastDay),
        localCalendarDay(now) };
}

QString groupKey(const Task &task)
{
    // Grouping goes by the trimmed name and not by assigneeId: " Ivan" and "Ivan" share a group,
    // and a blank name joins the tasks without an assignee.
    const QString name = task.assigneeName.value_or(QString()).trimmed();
    return name.isEmpty() ? QStringLiteral("Без исполнителя") : name;
}

} // namespace

QString displayLabel(TaskViolationKind kind)
{
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added later; movedAfterDeadline leaves by break to the final return.
    switch (kind) {
    case TaskViolationKind::overdueOpen:
        return QStringLiteral("Просрочен, не сделан");
    case TaskViolationKind::lateDone:
        return QStringLiteral("Сделан с опозданием");
    case TaskViolationKind::movedAfterDeadline:
        break;
    }
    return QStringLiteral("Перенесён после срока");
}

// One task can add to the sum more than once: a move made 2 days late and a new date now 3 days
// overdue give 5.
int AssigneeViolations::daysLate() const
{
    int sum = 0;
    for (const TaskViolation &violation : violations)
        sum += violation.days;
    return sum;
}

int AssigneeViolations::lateDone() const
{
    return int(std::count_if(violations.begin(), violations.end(),
        [](const TaskViolation &v) { return v.kind == TaskViolationKind::lateDone; }));
}

std::optional<double> AssigneeViolations::onTimeShare() const
{
    // With 3 on time and 1 late the share is 0.75. Overdue and moved tasks stay out of it, and the
    // zero test keeps 0 / 0 from being computed.
    const int completions = onTime + lateDone();
    if (completions == 0)
        return std::nullopt;
    return double(onTime) / double(completions);
}

QList<TaskViolation> AssigneeViolations::overdueOpen() const
{
    QList<TaskViolation> overdue;
    for (const TaskViolation &violation : violations) {
        if (violation.kind == TaskViolationKind::overdueOpen)
            overdue += violation;
    }
    return overdue;
}

int InstallationViolations::daysLate() const
{
    int sum = 0;
    for (const InstallationViolation &violation : violations)
        sum += violation.days;
    return sum;
}

QList<AssigneeViolations> buildTaskViolations(const DateTime &firstDay, const DateTime &now,
    const QList<Task> &tasks, const DateTime &lastDay, const QSet<QString> &cancelledOrderIds)
{
    const ViolationPeriod period = violationPeriod(firstDay, now, lastDay);
    QList<AssigneeViolations> groups;
    QHash<QString, qsizetype> indexByName;
    // A group is made at the first thing it counts, so groups keep the order of first counts.
    const auto groupOf = [&](const Task &task) -> AssigneeViolations & {
        const QString key = groupKey(task);
        auto it = indexByName.find(key);
        if (it == indexByName.end()) {
            it = indexByName.insert(key, groups.size());
            groups.append(AssigneeViolations { key, {}, 0, 0, 0 });
        }
        // The reference points into the list, and an append for another name may move its
        // elements, so use it before the next groupOf call and do not keep it.
        return groups[*it];
    };

    for (const Task &task : tasks) {
        if (task.deleted)
            continue;
        for (const TaskReschedule &move : task.reschedules) {
            // The day the move was made decides, not the dates it moved between; a task finished
            // long ago still counts here.
            if (!period.holds(move.at))
                continue;
            AssigneeViolations &group = groupOf(task);
            ++group.reschedules;
            if (rescheduledAfterDeadline(move))
                group.violations.append(TaskViolation { task, TaskViolationKind::movedAfterDeadline,
                    move.reason, violationDaysBetween(move.from, move.at) });
        }
        if (task.status == TaskStatus::completed) {
            // A completed task ends here in any case, so one lacking a planned or completion date
            // counts neither as late nor as unplanned.
            if (!task.plannedDate || !task.completedAt || !period.holds(*task.completedAt))
                continue;
            // Planned on the 10th and done on the 12th gives 2, a late completion; done on the
            // 10th at 23:00 gives 0 and done on the 9th gives -1, both on time.
            const int late = violationDaysBetween(*task.plannedDate, *task.completedAt);
            if (late > 0)
                groupOf(task).violations.append(
                    TaskViolation { task, TaskViolationKind::lateDone, std::nullopt, late });
            else
                ++groupOf(task).onTime;
            continue;
        }
        // This test comes after the moves and completions, so those still count for a cancelled
        // order.
        if (cancelledOrderIds.contains(task.orderId))
            continue;
        if (!task.plannedDate) {
            ++groupOf(task).unplanned;
        } else if (localCalendarDay(*task.plannedDate) < period.today) {
            // Any status other than COMPLETED gets here, an unknown one included. Planned on the
            // 1st with today the 4th gives 3 days; planned for today is not overdue yet.
            groupOf(task).violations.append(TaskViolation { task, TaskViolationKind::overdueOpen,
                std::nullopt, int(localCalendarDay(*task.plannedDate).daysTo(period.today)) });
        }
    }

    groups.removeIf([](const AssigneeViolations &group) {
        return group.violations.isEmpty() && group.onTime == 0 && group.unplanned == 0
            && group.reschedules == 0;
    });
    // Equal groups keep the order in which they were first counted, because the sort is stable.
    // Sorting inside the groups afterwards cannot upset this order, since it changes neither a
    // list's size nor its sum.
    std::stable_sort(
        groups.begin(), groups.end(), [](const AssigneeViolations &a, const AssigneeViolations &b) {
            if (a.violations.size() != b.violations.size())
                return a.violations.size() > b.violations.size();
            return a.daysLate() > b.daysLate();
        });
    for (AssigneeViolations &group : groups) {
        std::stable_sort(group.violations.begin(), group.violations.end(),
            [](const TaskViolation &a, const TaskViolation &b) { return a.days > b.days; });
    }
    return groups;
}

InstallationViolations buildInstallationViolations(const DateTime &firstDay,
    const QList<Installation> &installations, const DateTime &now, const DateTime &lastDay)
{
    const ViolationPeriod period = violationPeriod(firstDay, now, lastDay);
    InstallationViolations report;
    for (const Installation &installation : installations) {
        if (installation.deleted)
            continue;
        for (const Json &object : installation.reschedules) {
            std::optional<TaskReschedule> move;
            // Either exception leaves move empty, so one unreadable entry costs only itself: the
            // event's other moves and its overdue check still run. Other exceptions pass on to the
            // caller.
            try {
                move = TaskReschedule::fromJson(object);
            } catch (const TypeError &) {
            } catch (const FormatException &) { }
            if (!move || !period.holds(move->at))
                continue;
            ++report.reschedules;
            if (rescheduledAfterDeadline(*move))
                report.violations.append(
                    InstallationViolation { installation, TaskViolationKind::movedAfterDeadline,
                        violationDaysBetween(move->from, move->at), move->reason });
        }
        // Events have no late completion here: with any other status, only their moves can put
        // them in the report.
        if (installation.status == QLatin1String("planned")
            && localCalendarDay(installation.scheduledDate) < period.today) {
            report.violations.append(
                InstallationViolation { installation, TaskViolationKind::overdueOpen,
                    int(localCalendarDay(installation.scheduledDate).daysTo(period.today)),
                    std::nullopt });
        }
    }
    std::stable_sort(report.violations.begin(), report.violations.end(),
        [](const InstallationViolation &a, const InstallationViolation &b) {
            return a.days > b.days;
        });
    return report;
}

} // namespace lapidor
