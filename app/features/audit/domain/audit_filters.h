#pragma once

#include "core/utils/date_time.h"

#include <QString>

#include <optional>

namespace lapidor {

// What the audit log shows: the kind of record and a range of whole days.
struct AuditFilters
{
    // The server's entity name; none shows every kind.
    std::optional<QString> entity;
    // The first day, at local midnight.
    std::optional<DateTime> from;
    // The last day; the whole of it counts.
    std::optional<DateTime> to;

    // The fields to replace: an outer none keeps the field, an inner none clears it.
    //   filters.copyWith({ .to = std::optional<DateTime>() })  // clears `to`
    struct Change
    {
        std::optional<std::optional<QString>> entity;
        std::optional<std::optional<DateTime>> from;
        std::optional<std::optional<DateTime>> to;
    };
    AuditFilters copyWith(const Change &change) const;

    bool isEmpty() const { return !entity && !from && !to; }

    friend bool operator==(const AuditFilters &, const AuditFilters &) = default;
};

// The filters after the start picker gave `picked`: the end follows when it would lie before.
AuditFilters auditFiltersWithStart(const AuditFilters &filters, const DateTime &picked);
// The filters after the end picker gave `picked`: the start follows when it would lie after.
AuditFilters auditFiltersWithEnd(const AuditFilters &filters, const DateTime &picked);

} // namespace lapidor
