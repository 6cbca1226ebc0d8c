#pragma once

#include <QColor>

namespace lapidor {

// The catalogue's signal colours beside the theme's roles, chosen for the brightness of the
// theme in effect now (read at paint time): green for what holds (in stock), orange for what
// waits (to order, to be confirmed).
QColor catalogPositiveColor();
QColor catalogPendingColor();

} // namespace lapidor
