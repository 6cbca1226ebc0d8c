#pragma once

#include "core/utils/json.h"

namespace lapidor {

// Reads the text as jsonParse does, with the same errors, without building the value: for an
// answer that must be JSON but is not used. Gives the kind of the top-level value.
Json::value_t jsonCheck(QByteArrayView text, int maxDepth = jsonMaxDepth);

} // namespace lapidor
