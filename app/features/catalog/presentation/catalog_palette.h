#pragma once

#include <QColor>

namespace lapidor {

// The catalogue's signal colours beside the theme's roles, chosen for the brightness of the
// theme in effect now (read at paint time): green for what holds (in stock), orange for what
// waits (to order, to be confirmed), red for a loss.
QColor catalogPositiveColor();
QColor catalogPendingColor();
// Red for what is lost (a negative margin).
QColor catalogNegativeColor();

} // namespace lapidor
