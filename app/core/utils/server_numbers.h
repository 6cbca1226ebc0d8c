#pragma once

// Reading values of server documents before a record reader sees them.

#include "core/utils/json.h"

#include <optional>
#include <string_view>

namespace lapidor {

// Whether the object holds the key with a value other than null.
bool holdsJsonValue(const Json &object, std::string_view key);

// A number as servers may send it: a JSON number as it is, or a finite decimal text with blanks
// around it as a real. None for anything else, so that the caller can leave the value for the
// record reader to name.
std::optional<Json> numberOrDecimalText(const Json &value);

} // namespace lapidor
