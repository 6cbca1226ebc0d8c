#pragma once

#include <QString>

namespace lapidor {

// The Russian label of a unit code as the server sends it: "pcs" → "шт.", "sqm" → "м²",
// "mtr" → "пог. м", "hour" → "ч". Any other code, the empty one included, is shown as it is.
QString unitLabel(const QString &code);

// A quantity as screens and documents show it: at most three decimals, halves away from zero,
// without trailing zeros or a "-0", so that sums of reals show no binary noise:
// 1.0 → "1", 0.28600000000000003 → "0.286", 1.3664 → "1.366". A value that is not finite
// shows as 0.
QString formatQuantity(double quantity);

} // namespace lapidor
