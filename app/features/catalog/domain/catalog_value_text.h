#pragma once

#include "core/utils/json.h"

#include <QString>

namespace lapidor {

// A stored value (a dimension, an attribute) as people write it: whole numbers without
// decimals (600 and 600.0 give "600", 600.5 gives "600.5"), texts as they are, true and false
// as words, anything else in its JSON form; null gives an empty text.
QString catalogValueText(const Json &value);

} // namespace lapidor
