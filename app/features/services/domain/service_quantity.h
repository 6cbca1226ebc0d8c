#pragma once

#include <QString>

#include <optional>

namespace lapidor {

// The range of a chosen service's quantity.
inline constexpr double minServiceQuantity = 0.01;
inline constexpr double maxServiceQuantity = 9999;

// A quantity as stored: two decimals (halves away from zero) between 0.01 and 9999; a value
// that is not finite gives 1.
double normalizeServiceQuantity(double quantity);

// A typed quantity: commas read as points, white space is dropped; an empty text, one that is
// no finite number, or a value not above 0 gives none, anything else its normalised value.
std::optional<double> parseServiceQuantity(const QString &text);

} // namespace lapidor
