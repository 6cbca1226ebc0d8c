#pragma once

// The head's morning summary of sales: yesterday's figures, the leads waiting past their first
// answer, the deferred leads that are due, and who has overdue production tasks; the rows to be
// reviewed and how many of them are resolved today.

#include "core/utils/date_time.h"
#include "features/leads/domain/lead.h"
#include "features/leads/domain/lead_sla.h"
#include "features/leads/domain/lead_stats.h"
#include "features/leads/domain/review_marks.h"
#include "features/tasks/domain/task.h"

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

// A staff member with overdue open production tasks.
struct MorningStageRow
{
    int count = 0; // overdue open tasks
    int daysLate = 0; // their days late, summed
    QString name;

    friend bool operator==(const MorningStageRow &, const MorningStageRow &) = default;
};

struct MorningSummary
{
    DateTime yesterday; // local midnight that starts yesterday
    LeadStatsReport stats; // of yesterday
    QList<Lead> slaOverdue; // past their first-answer deadline, oldest received first
    QList<Lead> deferredDue; // deferred and due by now, earliest first
    QList<MorningStageRow> stageRows; // most overdue tasks first
    bool hasTasks = false; // whether the tasks could be read

    // Nothing to look at: no rows, and yesterday nothing came, was won or lost.
    bool isQuiet() const;
};

// The summary at now; tasks are none when they could not be read. Pure.
MorningSummary buildMorningSummary(const QList<Lead> &leads, const DateTime &now,
    const LeadSlaSettings &settings, const std::optional<QList<Task>> &tasks);

// One row that can be reviewed: unanswered and deferred rows name a lead, stages rows a staff
// member (stagesRef of the name).
struct ReviewRow
{
    ReviewKind kind = ReviewKind::unanswered;
    QString ref;

    friend bool operator==(const ReviewRow &, const ReviewRow &) = default;
};

// All rows of the summary, shown or not: the overdue leads, the due deferred leads, the staff.
QList<ReviewRow> reviewRows(const MorningSummary &summary);

struct ReviewProgress
{
    int total = 0;
    int resolved = 0; // rows with a mark of the day

    // The unresolved part in whole percent (halves away from zero); none without rows.
    std::optional<int> openShare() const;

    friend bool operator==(const ReviewProgress &, const ReviewProgress &) = default;
};

ReviewProgress reviewProgress(
    const MorningSummary &summary, const ReviewMarks &marks, const QString &day);

} // namespace lapidor
