/*
 * Sorts a JSON value by type and puts texts and integers through one range check.
 */
#include "core/utils/date_fields.h"

#include <limits>

namespace lapidor {

namespace {

constexpr qint64 year2200Ms = 7'258'118'400'000; // 2200-01-01T00:00:00Z

std::optional<DateTime> guardEpochRange(const DateTime &date)
{
    // One microsecond before 1970 gives −1 and is refused; truncation would give 0 and let it
    // pass.
    const qint64 ms = date.millisecondsSinceEpoch(); // rounded towards the past
    if (ms < 0 || ms >= year2200Ms)
        return std::nullopt;
    return date;
}

} // namespace

std::optional<DateTime> DateFields::toDateOrNull(const Json &value)
{
    if (value.is_string()) {
        const std::optional<DateTime> parsed = DateTime::tryParse(asString(value));
        return parsed ? guardEpochRange(*parsed) : std::nullopt;
    }
    // Tested first because is_number_integer() is true for unsigned values too. The number is
    // wrapped again as signed, so the second call takes the branch below.
    if (value.is_number_unsigned()) {
        const auto ms = value.get<quint64>();
        if (ms > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return toDateOrNull(Json(qint64(ms)));
    }
    if (value.is_number_integer()) {
        try {
            return guardEpochRange(DateTime::fromMillisecondsSinceEpoch(value.get<qint64>()));
        } catch (const ArgumentError &) {
            return std::nullopt; // beyond the dates that can be represented
        }
    }
    return std::nullopt;
}

} // namespace lapidor
