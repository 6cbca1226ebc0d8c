/*
 * Derives new filters by changing a copy, so the original stays as it was; the two picker
 * functions also keep the start from passing the end.
 */
#include "features/audit/domain/audit_filters.h"

namespace lapidor {

AuditFilters AuditFilters::copyWith(const Change &change) const
{
    AuditFilters next = *this;
    if (change.entity)
        next.entity = *change.entity;
    if (change.from)
        next.from = *change.from;
    if (change.to)
        next.to = *change.to;
    return next;
}

AuditFilters auditFiltersWithStart(const AuditFilters &filters, const DateTime &picked)
{
    AuditFilters next = filters;
    next.from = picked;
    // With 1 to 5 March set, picking 9 March as start gives 9 to 9 March.
    if (next.to && picked > *next.to)
        next.to = picked;
    return next;
}

AuditFilters auditFiltersWithEnd(const AuditFilters &filters, const DateTime &picked)
{
    AuditFilters next = filters;
    next.to = picked;
    if (next.from && picked < *next.from)
        next.from = picked;
    return next;
}

} // namespace lapidor
