#pragma once

#include <QString>

namespace lapidor {

// The Russian label of a unit code as the server sends it: "pcs" → "шт.", "sqm" → "м²",
// "mtr" → "пог. м", "hour" → "ч". Any other code, the empty one included, is shown as it is.
QString unitLabel(const QString &code);

// A quantity as documents write it: at most three decimals, halves away from zero, without
// trailing zeros or a "-0", so that sums of reals show no binary noise: 1.0 → "1",
// 0.28600000000000003 → "0.286", 1.3664 → "1.366". A value that is not finite shows as 0.
QString formatQuantity(double quantity);

// The same quantity as screens show it, with the decimal comma that money has too: a Russian
// reader takes "32.634" for thirty-two thousand. 32.634 → "32,634", 1.3664 → "1,366", 2 → "2".
// Every number a screen shows with a fraction goes through here or displayDecimal.
QString displayQuantity(double quantity);

// A number with a fixed count of decimals (halves away from zero), the comma between:
// (12.25, 1) → "12,3", (7, 1) → "7,0". A value that is not finite shows as 0.
QString displayDecimal(double value, int decimals);

} // namespace lapidor
