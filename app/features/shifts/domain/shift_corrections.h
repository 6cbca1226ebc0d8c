#pragma once

// A manager's corrections of recorded time. Each needs a reason and leaves a WorkSpanEdit in
// the span. Spans are addressed by index in the day, breaks by index in the span; a missing one
// is a StateError, a value that breaks a rule a NamedArgumentError naming "start", "end" or
// "reason". A corrected span keeps what the correction does not change: its start position,
// and an edited break its kind.

#include "features/shifts/domain/work_day.h"

namespace lapidor {

// Who corrects, when and why.
struct CorrectionNote
{
    QString byName;
    DateTime at;
    QString reason;
};

WorkDay editSpan(const WorkDay &day, int spanIndex, const DateTime &start,
    const std::optional<DateTime> &end, const CorrectionNote &note);
// Without a day, a new one of the user on the date.
WorkDay addSpan(const std::optional<WorkDay> &day, const QString &date, const DateTime &start,
    const std::optional<DateTime> &end, const CorrectionNote &note, const QString &userId,
    const QString &userName);
WorkDay editBreak(const WorkDay &day, int spanIndex, int breakIndex, const DateTime &start,
    const std::optional<DateTime> &end, const CorrectionNote &note);
// The added break is a lunch.
WorkDay addBreak(const WorkDay &day, int spanIndex, const DateTime &start,
    const std::optional<DateTime> &end, const CorrectionNote &note);
WorkDay removeBreak(const WorkDay &day, int spanIndex, int breakIndex, const CorrectionNote &note);

// The audit line: "исправил Иван 03.05 18:40: забыл (было 09:00–18:00)" and its kin.
QString describeSpanEdit(const WorkSpanEdit &edit);

} // namespace lapidor
