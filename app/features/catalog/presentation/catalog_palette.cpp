/*
 * Forwards to the kit on each call and keeps no colour, so a repaint picks up the current theme.
 */
#include "features/catalog/presentation/catalog_palette.h"

#include "core/theme/kit_colors.h"

namespace lapidor {

QColor catalogPositiveColor()
{
    return kit::positiveColor();
}

QColor catalogPendingColor()
{
    return kit::pendingColor();
}

QColor catalogNegativeColor()
{
    return kit::negativeColor();
}

} // namespace lapidor
