/*
 * Tells a present value from a missing or null one, and turns numbers sent as text into JSON
 * numbers.
 */
#include "core/utils/server_numbers.h"

namespace lapidor {

bool holdsJsonValue(const Json &object, std::string_view key)
{
    const auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

std::optional<Json> numberOrDecimalText(const Json &value)
{
    if (value.is_number())
        return value;
    if (!value.is_string())
        return std::nullopt;
    // "5" becomes the real 5.0, while a JSON integer passes through above unchanged.
    if (const std::optional<double> number = parseFiniteDecimal(asString(value).trimmed()))
        return Json(*number);
    return std::nullopt;
}

} // namespace lapidor
