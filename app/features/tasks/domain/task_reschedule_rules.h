#pragma once

#include "core/utils/date_time.h"
#include "features/tasks/domain/task.h"

#include <QDate>

#include <optional>

namespace lapidor {

// The local calendar day of a date: a value with a zone is converted to local time first.
QDate localCalendarDay(const DateTime &value);

// Whether moving a task's planned date from oldDate to newDate needs a reason: never for a
// completed task or a first planning; always when the date is cleared; otherwise when the
// local calendar day changes (another time of the same day is no move).
bool rescheduleNeedsReason(
    const std::optional<DateTime> &newDate, const std::optional<DateTime> &oldDate, bool completed);

// A move made on a day after the old planned day: it counts as a missed deadline.
bool rescheduledAfterDeadline(const TaskReschedule &move);

// Whether an assignee id reads as a person's name rather than an opaque id (16 or more of
// letters, digits, "_" and "-"): older tasks kept a typed name there.
bool looksLikeHumanName(const QString &text);

} // namespace lapidor
