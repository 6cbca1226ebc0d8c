/*
 * Gathers the morning figures and lists from leads and tasks at one instant, then measures how
 * much of them has been reviewed. buildMorningSummary fills the summary, reviewRows flattens its
 * three lists into rows, and reviewProgress looks up each row's key among the marks. The row
 * references must therefore be built just as they were when the marks were saved, or resolved rows
 * count as open again.
 */
#include "features/leads/domain/morning_summary.h"

#include "features/tasks/domain/task_violations.h"

#include <algorithm>
#include <cmath>

namespace lapidor {

bool MorningSummary::isQuiet() const
{
    return slaOverdue.isEmpty() && deferredDue.isEmpty() && stageRows.isEmpty()
        && stats.team.received == 0 && stats.team.won == 0 && stats.team.lost() == 0;
}

MorningSummary buildMorningSummary(const QList<Lead> &leads, const DateTime &now,
    const LeadSlaSettings &settings, const std::optional<QList<Task>> &tasks)
{
    const DateTime local = now.toLocal();
    const DateTime today = DateTime::local(local.year(), local.month(), local.day());
    MorningSummary summary;
    // Taken by calendar date rather than by subtracting 24 hours, so that a clock change does not
    // shift the midnight. On the first of a month this passes day 0 and counts on DateTime::local
    // carrying it into the month before.
    summary.yesterday = DateTime::local(local.year(), local.month(), local.day() - 1);
    summary.stats = buildLeadStats(leads, summary.yesterday, now, settings, today);

    // A deferred lead without a date is never due. One due exactly now is included.
    for (const Lead &lead : leads)
        if (lead.stage == LeadStage::deferred && lead.deferredUntil && *lead.deferredUntil <= now)
            summary.deferredDue.append(lead);
    // Dereferencing is valid because the loop above admits only leads with a date. Equal dates
    // keep the order of the leads.
    std::stable_sort(summary.deferredDue.begin(), summary.deferredDue.end(),
        [](const Lead &a, const Lead &b) { return *a.deferredUntil < *b.deferredUntil; });

    if (tasks) {
        for (const AssigneeViolations &entry : buildTaskViolations(today, now, *tasks, today)) {
            // An assignee whose violations include no open overdue task gets no row.
            const QList<TaskViolation> open = entry.overdueOpen();
            if (open.isEmpty())
                continue;
            MorningStageRow row { int(open.size()), 0, entry.name };
            for (const TaskViolation &violation : open)
                row.daysLate += violation.days;
            summary.stageRows.append(row);
        }
        std::stable_sort(summary.stageRows.begin(), summary.stageRows.end(),
            [](const MorningStageRow &a, const MorningStageRow &b) { return a.count > b.count; });
    }

    summary.slaOverdue = overdueLeads(leads, now, settings);
    // Empty stageRows alone cannot tell unread tasks from tasks with nothing overdue.
    summary.hasTasks = tasks.has_value();
    return summary;
}

QList<ReviewRow> reviewRows(const MorningSummary &summary)
{
    QList<ReviewRow> rows;
    rows.reserve(summary.slaOverdue.size() + summary.deferredDue.size() + summary.stageRows.size());
    for (const Lead &lead : summary.slaOverdue)
        rows.append({ ReviewKind::unanswered, lead.id });
    for (const Lead &lead : summary.deferredDue)
        rows.append({ ReviewKind::deferred, lead.id });
    for (const MorningStageRow &row : summary.stageRows)
        rows.append({ ReviewKind::stages, stagesRef(row.name) });
    return rows;
}

std::optional<int> ReviewProgress::openShare() const
{
    if (total == 0)
        return std::nullopt;
    // With 3 of 8 rows resolved, 5 × 100 / 8 = 62.5 gives 63. The check above keeps the division
    // away from zero.
    return int(std::round(double(total - resolved) * 100.0 / double(total)));
}

ReviewProgress reviewProgress(
    const MorningSummary &summary, const ReviewMarks &marks, const QString &day)
{
    ReviewProgress progress;
    for (const ReviewRow &row : reviewRows(summary)) {
        ++progress.total;
        // The day is part of the key, so a mark made for another day does not resolve the row.
        if (marks.contains(reviewKey(day, row.kind, row.ref)))
            ++progress.resolved;
    }
    return progress;
}

} // namespace lapidor
