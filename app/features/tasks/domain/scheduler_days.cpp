/*
 * Computes the bounds of the selectable days from the local date of the given moment, and limits a
 * day to such bounds.
 */
#include "features/tasks/domain/scheduler_days.h"

namespace lapidor {

DateTime schedulerMinDay(const DateTime &now)
{
    const DateTime local = now.toLocal();
    // DateTime::local carries an overflowing day over: 29 February becomes 1 March.
    return DateTime::local(local.year() - 1, local.month(), local.day());
}

DateTime schedulerMaxDay(const DateTime &now)
{
    const DateTime local = now.toLocal();
    // From 10 March 2024 this gives 9 March 2026; on the first of a month day 0 carries back to
    // the month before.
    return DateTime::local(local.year() + 2, local.month(), local.day() - 1);
}

DateTime schedulerClampDay(const DateTime &day, const DateTime &first, const DateTime &last)
{
    if (day < first)
        return first;
    if (day > last)
        return last;
    return day;
}

} // namespace lapidor
