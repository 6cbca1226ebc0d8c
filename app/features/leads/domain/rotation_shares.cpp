/*
 * Turns recorded work days into each user's share of the working hours, keyed by uid;
 * shiftSharesOf picks the days that match the date key and shiftShareOf measures one of them.
 */
#include "features/leads/domain/rotation_shares.h"

#include <algorithm>

namespace lapidor {

namespace {

constexpr double smallestShare = 0.05;

// Minutes since midnight on the wall clock.
int minuteOfDay(const DateTime &time)
{
    const DateTime local = time.toLocal();
    return local.hour() * 60 + local.minute();
}

} // namespace

double shiftShareOf(const WorkDay &workDay, int endHour, int startHour)
{
    if (workDay.spans.isEmpty())
        return 1;
    const int dayStart = startHour * 60;
    const int dayEnd = endHour * 60;
    if (dayEnd - dayStart <= 0)
        return 1;
    const int start = minuteOfDay(workDay.spans.constFirst().start);
    const std::optional<DateTime> lastEnd = workDay.spans.constLast().end;
    int end = dayEnd;
    // A shift that ended after midnight worked to the end of its day.
    if (lastEnd)
        end = dayKey(*lastEnd) > workDay.date ? 24 * 60 : minuteOfDay(*lastEnd);
    // The shift is cut to the working hours: with hours 10 to 20 and a shift from 12:00 to 18:00
    // this is 360 / 600 = 0.6. A shift wholly outside them gives zero or less, which the clamp
    // lifts to 0.05.
    const double share
        = double(std::min(dayEnd, end) - std::max(dayStart, start)) / double(dayEnd - dayStart);
    return std::clamp(share, smallestShare, 1.0);
}

ShiftShares shiftSharesOf(
    const QList<WorkDay> &workDays, const DateTime &day, int endHour, int startHour)
{
    const QString key = dayKey(day);
    ShiftShares shares;
    for (const WorkDay &workDay : workDays) {
        if (workDay.date == key)
            shares.insert(workDay.userId, shiftShareOf(workDay, endHour, startHour));
    }
    return shares;
}

} // namespace lapidor
