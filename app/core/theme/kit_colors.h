#pragma once

#include "core/theme/color_scheme.h"

#include <QColor>

namespace lapidor::kit {

// Opacities of the state layers and of disabled controls.
inline constexpr qreal hoverOpacity = 0.08;
inline constexpr qreal focusOpacity = 0.10;
inline constexpr qreal pressedOpacity = 0.10;
inline constexpr qreal disabledContentOpacity = 0.38;
inline constexpr qreal disabledContainerOpacity = 0.12;

// The colours of the theme in effect now; read at paint time, never kept.
const ColorScheme &colors();

QColor withAlpha(QColor color, qreal alpha);
// over laid on base at that opacity, as one opaque colour.
QColor blend(const QColor &base, const QColor &over, qreal opacity);
// The raised surface of menus, dialogs and cards: the surface tinted by the primary colour.
QColor surfaceContainer(qreal tint = 0.08);

// Signal colours beside the theme's roles, for the brightness in effect now: green for what
// holds (in stock, a gain), orange for what waits, red for a loss.
QColor positiveColor();
QColor pendingColor();
QColor negativeColor();

} // namespace lapidor::kit
