/*
 * Works out the days each date picker offers, in local time, from the filters already set and the
 * current time.
 */
#include "features/audit/presentation/audit_date_range.h"

#include <algorithm>

namespace lapidor {

namespace {

const QDate earliest(2020, 1, 1);

QDate localDate(const DateTime &value)
{
    const DateTime local = value.toLocal();
    return QDate(local.year(), local.month(), local.day());
}

} // namespace

AuditDateRange auditStartPickerRange(const AuditFilters &filters, const DateTime &now)
{
    // An end that is not yet past does not widen the range; today is the limit then.
    QDate last = filters.to && *filters.to < now ? localDate(*filters.to) : localDate(now);
    // std::clamp below needs its lower bound not to exceed the upper one.
    last = std::max(last, earliest);
    const QDate initial = filters.from ? localDate(*filters.from) : last;
    return { earliest, last, std::clamp(initial, earliest, last) };
}

AuditDateRange auditEndPickerRange(const AuditFilters &filters, const DateTime &now)
{
    const QDate today = localDate(now);
    QDate first = filters.from ? localDate(*filters.from) : earliest;
    // A start after today would turn the range round, so it is pulled back to today.
    first = std::min(first, today);
    const QDate initial = filters.to ? localDate(*filters.to) : today;
    return { first, today, std::clamp(initial, first, today) };
}

} // namespace lapidor
