#pragma once

#include "core/utils/date_time.h"
#include "features/audit/domain/audit_filters.h"

#include <QDate>

namespace lapidor {

// What a date picker of the filter row offers: the selectable days and the one shown first.
struct AuditDateRange
{
    QDate first;
    QDate last;
    QDate initial;
};

// The start picker: up to the end (when set and past) or today, never before 2020.
AuditDateRange auditStartPickerRange(const AuditFilters &filters, const DateTime &now);
// The end picker: from the start (or 2020) up to today.
AuditDateRange auditEndPickerRange(const AuditFilters &filters, const DateTime &now);

} // namespace lapidor
