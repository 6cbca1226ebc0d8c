/*
 * Applies a manager's corrections to a recorded day: changes or adds a span, or edits, adds and
 * removes breaks. Each correction works on copies and returns the changed day, so a refusal,
 * thrown as an exception, leaves the given day as it was; saving is up to the caller. Span changes
 * go through checkRange, while the break functions build the new list and share changeBreaks,
 * which has it checked. Both ways append a WorkSpanEdit with what was there before, and
 * describeSpanEdit tells from its filled and empty fields what was done.
 */
#include "features/shifts/domain/shift_corrections.h"

#include "core/utils/display_time.h"
#include "core/utils/errors.h"

#include <algorithm>

namespace lapidor {

namespace {

[[noreturn]] void refuse(const char *field, const QString &message, const Json &value = nullptr)
{
    throw NamedArgumentError(QString::fromLatin1(field), value, message);
}

Json timeValue(const std::optional<DateTime> &time)
{
    return time ? Json(time->toIso8601().toStdString()) : Json(nullptr);
}

QString rangeLabel(const DateTime &start, const std::optional<DateTime> &end)
{
    return displayTimeSpan(start, end);
}

QString breakLabel(const WorkBreak &pause)
{
    return rangeLabel(pause.start, pause.end);
}

QString checkedReason(const QString &reason)
{
    const QString trimmed = reason.trimmed();
    if (trimmed.isEmpty())
        refuse("reason", QStringLiteral("Напишите причину правки"), reason.toStdString());
    // Counted after trimming and in UTF-16 units: 300 pass, 301 do not, and a character outside
    // the basic plane, such as most emoji, counts as two.
    if (trimmed.size() > 300)
        refuse("reason", QStringLiteral("Причина не длиннее 300 знаков"), reason.toStdString());
    return trimmed;
}

// Must run before the span is taken by index, as QList does not report a bad index with an
// exception.
void checkSpanIndex(const WorkDay &day, int spanIndex)
{
    if (spanIndex < 0 || spanIndex >= day.spans.size())
        throw StateError(QStringLiteral("Смена не найдена"));
}

void checkBreakIndex(const WorkSpan &span, int breakIndex)
{
    if (breakIndex < 0 || breakIndex >= span.breaks.size())
        throw StateError(QStringLiteral("Перерыв не найден"));
}

// The new times of a span against the day, its own breaks and the other spans.
void checkRange(const WorkDay &day, const DateTime &start, const std::optional<DateTime> &end,
    const QList<WorkBreak> &breaks, std::optional<int> spanIndex)
{
    // Only the start is tied to the date. The end may fall on the next day, so 22:00–02:00 is
    // accepted as a night shift.
    if (dayKey(start) != day.date)
        refuse("start", QStringLiteral("Начало — в день смены"), timeValue(start));
    if (end && !(*end > start))
        refuse("end", QStringLiteral("Окончание должно быть позже начала"), timeValue(end));
    for (const WorkBreak &pause : breaks) {
        // A break without an end is measured up to the new end of the span; when both are open,
        // only its start can be checked. A break of 13:00–14:00 refuses a new start or a new end
        // of 13:30, but allows an end of 14:00.
        const std::optional<DateTime> pauseEnd = pause.end ? pause.end : end;
        if (pause.start < start || (end && pauseEnd && *end < *pauseEnd)) {
            refuse("start",
                QStringLiteral("Перерыв ") + rangeLabel(pause.start, pauseEnd)
                    + QStringLiteral(" выходит за смену"),
                timeValue(start));
        }
    }
    for (int index = 0; index < day.spans.size(); ++index) {
        if (spanIndex && index == *spanIndex)
            continue;
        const WorkSpan &other = day.spans[index];
        // Spans may touch: next to 09:00–13:00 a new 13:00–18:00 passes. An open span has no end
        // to compare, so a new open one must start at or after the end of every other, and a
        // second open span in the day is refused.
        const bool before = end && other.start >= *end;
        const bool after = other.end && start >= *other.end;
        if (!before && !after) {
            refuse("start",
                QStringLiteral("Пересекается со сменой ") + rangeLabel(other.start, other.end),
                timeValue(start));
        }
    }
}

// Puts the spans back in order of start after a change. A span can get another index by this, so
// an index used for the given day may not fit the returned one.
WorkDay withSpans(WorkDay day)
{
    std::ranges::stable_sort(day.spans, {}, &WorkSpan::start);
    return day;
}

// The new breaks of a span, sorted by start, or the refusal of the first that breaks a rule.
QList<WorkBreak> checkBreaks(const WorkSpan &span, QList<WorkBreak> breaks, const DateTime &at)
{
    // Sorted first, so comparing each break with the one before it is enough to find an overlap.
    std::ranges::stable_sort(breaks, {}, &WorkBreak::start);
    // An open span is limited by the moment of the correction: with at 15:00 a break of
    // 14:30–15:30 is refused, while one open since 14:30 passes if it is the last.
    const DateTime limit = span.end.value_or(at);
    for (int index = 0; index < breaks.size(); ++index) {
        const WorkBreak &pause = breaks[index];
        const QString label = breakLabel(pause);
        const bool lastOfOpen = index == breaks.size() - 1 && !span.end;
        if (!pause.end && !lastOfOpen)
            refuse("end", QStringLiteral("Укажите конец перерыва"));
        if (pause.end && !(pause.start < *pause.end))
            refuse("end", QStringLiteral("Конец перерыва должен быть позже начала"),
                timeValue(pause.end));
        if (pause.start < span.start || pause.end.value_or(pause.start) > limit) {
            refuse("start",
                QStringLiteral("Перерыв ") + label + QStringLiteral(" выходит за смену"),
                timeValue(pause.start));
        }
        if (index > 0) {
            const WorkBreak &previous = breaks[index - 1];
            // The previous break has an end here, since an open one before the last was refused
            // above. Touching breaks pass: one may start at 13:00 after 12:30–13:00.
            if (pause.start < previous.end.value_or(previous.start)) {
                refuse("start",
                    QStringLiteral("Перерыв ") + label + QStringLiteral(" пересекается"),
                    timeValue(pause.start));
            }
        }
    }
    return breaks;
}

// Expects a checked spanIndex and the break list already changed. before and after serve only the
// audit entry: both for an edited break, only after for an added one, only before for a removed
// one.
WorkDay changeBreaks(const WorkDay &day, int spanIndex, QList<WorkBreak> breaks,
    std::optional<WorkBreak> before, std::optional<WorkBreak> after, const CorrectionNote &note)
{
    const QString reason = checkedReason(note.reason);
    WorkSpan span = day.spans[spanIndex];
    span.breaks = checkBreaks(span, std::move(breaks), note.at);
    span.edits.append(WorkSpanEdit { note.at, note.byName, reason, span.start, span.end, true,
        std::move(before), std::move(after) });
    WorkDay result = day;
    result.spans[spanIndex] = std::move(span);
    return withSpans(std::move(result));
}

} // namespace

WorkDay editSpan(const WorkDay &day, int spanIndex, const DateTime &start,
    const std::optional<DateTime> &end, const CorrectionNote &note)
{
    checkSpanIndex(day, spanIndex);
    const WorkSpan &old = day.spans[spanIndex];
    // An open span may stay open while its start moves, but a finished one cannot be reopened.
    if (!end && old.end)
        refuse("end", QStringLiteral("Укажите окончание"));
    if (start == old.start && end == old.end)
        refuse("start", QStringLiteral("Время не изменилось"), timeValue(start));
    const QString reason = checkedReason(note.reason);
    checkRange(day, start, end, old.breaks, spanIndex);
    WorkSpan span = old;
    span.edits.append(
        WorkSpanEdit { note.at, note.byName, reason, old.start, old.end, false, {}, {} });
    span.start = start;
    span.end = end;
    // Times set by hand replace those of the automatic closing, so the mark goes, even when only
    // the start moved. Break corrections leave it.
    span.autoClosed = false;
    WorkDay result = day;
    result.spans[spanIndex] = std::move(span);
    return withSpans(std::move(result));
}

WorkDay addSpan(const std::optional<WorkDay> &day, const QString &date, const DateTime &start,
    const std::optional<DateTime> &end, const CorrectionNote &note, const QString &userId,
    const QString &userName)
{
    // For an existing day the date, user id and name arguments are not used; checkRange tests the
    // start against the day's own date.
    WorkDay result = day ? *day : WorkDay { userId, userName, date, {} };
    const QString reason = checkedReason(note.reason);
    checkRange(result, start, end, {}, std::nullopt);
    WorkSpan span;
    span.start = start;
    span.end = end;
    // The empty previous start is what makes describeSpanEdit report an added span.
    span.edits.append(WorkSpanEdit { note.at, note.byName, reason, {}, {}, false, {}, {} });
    result.spans.append(std::move(span));
    return withSpans(std::move(result));
}

WorkDay editBreak(const WorkDay &day, int spanIndex, int breakIndex, const DateTime &start,
    const std::optional<DateTime> &end, const CorrectionNote &note)
{
    checkSpanIndex(day, spanIndex);
    const WorkSpan &span = day.spans[spanIndex];
    checkBreakIndex(span, breakIndex);
    const WorkBreak old = span.breaks[breakIndex];
    if (start == old.start && end == old.end)
        refuse("start", QStringLiteral("Время не изменилось"), timeValue(start));
    const WorkBreak edited { start, end, old.kind };
    QList<WorkBreak> breaks = span.breaks;
    breaks[breakIndex] = edited;
    return changeBreaks(day, spanIndex, std::move(breaks), old, edited, note);
}

WorkDay addBreak(const WorkDay &day, int spanIndex, const DateTime &start,
    const std::optional<DateTime> &end, const CorrectionNote &note)
{
    checkSpanIndex(day, spanIndex);
    const WorkBreak added { start, end, QStringLiteral("lunch") };
    QList<WorkBreak> breaks = day.spans[spanIndex].breaks;
    breaks.append(added);
    return changeBreaks(day, spanIndex, std::move(breaks), std::nullopt, added, note);
}

WorkDay removeBreak(const WorkDay &day, int spanIndex, int breakIndex, const CorrectionNote &note)
{
    checkSpanIndex(day, spanIndex);
    const WorkSpan &span = day.spans[spanIndex];
    checkBreakIndex(span, breakIndex);
    QList<WorkBreak> breaks = span.breaks;
    const WorkBreak old = breaks.takeAt(breakIndex);
    return changeBreaks(day, spanIndex, std::move(breaks), old, std::nullopt, note);
}

QString describeSpanEdit(const WorkSpanEdit &edit)
{
    const QString tail = edit.byName + QLatin1Char(' ') + displayDayMonth(edit.at)
        + QLatin1Char(' ') + displayClockTime(edit.at) + QStringLiteral(": ") + edit.reason;
    if (!edit.breakEdit) {
        if (!edit.prevStart)
            return QStringLiteral("добавил ") + tail;
        return QStringLiteral("исправил ") + tail + QStringLiteral(" (было ")
            + rangeLabel(*edit.prevStart, edit.prevEnd) + QLatin1Char(')');
    }
    if (!edit.breakBefore && edit.breakAfter)
        return QStringLiteral("добавил перерыв ") + breakLabel(*edit.breakAfter) + QLatin1Char(' ')
            + tail;
    if (edit.breakBefore && !edit.breakAfter)
        return QStringLiteral("убрал перерыв ") + breakLabel(*edit.breakBefore) + QLatin1Char(' ')
            + tail;
    if (edit.breakBefore && edit.breakAfter) {
        return QStringLiteral("исправил перерыв ") + tail + QStringLiteral(" (было ")
            + breakLabel(*edit.breakBefore) + QStringLiteral(", стало ")
            + breakLabel(*edit.breakAfter) + QLatin1Char(')');
    }
    return QStringLiteral("исправил перерыв ") + tail;
}

} // namespace lapidor
