#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <optional>

namespace lapidor {

// Dates read from server data, which may be missing, a text, epoch milliseconds or already a
// date. Dates before 1970 or from 2200 on are refused as nonsense.
class DateFields
{
public:
    DateFields() = delete;

    // null → none; a text → the ISO-8601 date or date-time (UTC with a zone, local without),
    // none when it does not parse; an integer → that many milliseconds since the epoch, as
    // local time; anything else (a real, a truth value, a list, an object) → none. A text or
    // integer outside [1970-01-01T00:00:00Z, 2200-01-01T00:00:00Z) gives none too.
    static std::optional<DateTime> toDateOrNull(const Json &value);
    // A date is taken as it is, without the range check.
    static std::optional<DateTime> toDateOrNull(const DateTime &value) { return value; }
};

} // namespace lapidor
