#pragma once

// Lenient reads of stock documents: the server and hand-made imports send numbers as JSON
// numbers or as texts, and ids and codes as texts or numbers.

#include "core/utils/json.h"

#include <QString>

#include <string_view>

namespace lapidor {

enum class DecimalComma { Refused, Accepted };

// A JSON number as it is; a text, trimmed (and with "," as "." when accepted), holding a finite
// decimal number as that number; anything else, and none, 0.
double stockNumber(const Json *value, DecimalComma comma = DecimalComma::Refused);
double stockNumber(const Json &object, std::string_view key,
    DecimalComma comma = DecimalComma::Refused);

// A text as it is; none or null the empty text; any other value its JSON text (12 gives "12").
QString stockText(const Json *value);
QString stockText(const Json &object, std::string_view key);

// The member, or nullptr when missing or when object is not an object.
const Json *stockMember(const Json &object, std::string_view key);

} // namespace lapidor
