/*
 * Compares planned dates by local calendar day, so hours within a day never decide, and tells
 * typed names from ids by their characters.
 */
#include "features/tasks/domain/task_reschedule_rules.h"

#include <QRegularExpression>

namespace lapidor {

QDate localCalendarDay(const DateTime &value)
{
    const DateTime local = value.toLocal();
    return QDate(local.year(), local.month(), local.day());
}

bool rescheduleNeedsReason(
    const std::optional<DateTime> &newDate, const std::optional<DateTime> &oldDate, bool completed)
{
    if (completed || !oldDate)
        return false;
    if (!newDate)
        return true;
    return localCalendarDay(*newDate) != localCalendarDay(*oldDate);
}

bool rescheduledAfterDeadline(const TaskReschedule &move)
{
    return localCalendarDay(move.from) < localCalendarDay(move.at);
}

bool looksLikeHumanName(const QString &text)
{
    // The whole trimmed text must match, so a space, a dot, a Cyrillic letter or a length of 15 is
    // enough to make it a name.
    static const QRegularExpression opaqueId(QStringLiteral("^[A-Za-z0-9_-]{16,}$"));
    const QString trimmed = text.trimmed();
    return !trimmed.isEmpty() && !opaqueId.match(trimmed).hasMatch();
}

} // namespace lapidor
