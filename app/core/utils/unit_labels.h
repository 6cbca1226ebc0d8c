#pragma once

#include <QString>

namespace lapidor {

// The Russian label of a unit code as the server sends it: "pcs" → "шт.", "sqm" → "м²",
// "mtr" → "пог. м", "hour" → "ч". Any other code, the empty one included, is shown as it is.
QString unitLabel(const QString &code);

} // namespace lapidor
