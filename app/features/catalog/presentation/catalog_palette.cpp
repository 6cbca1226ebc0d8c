#include "features/catalog/presentation/catalog_palette.h"

#include "core/theme/kit_colors.h"

namespace lapidor {

namespace {

bool dark()
{
    return kit::colors().brightness == Brightness::Dark;
}

} // namespace

QColor catalogPositiveColor()
{
    return dark() ? QColor(0x66, 0xBB, 0x6A) : QColor(0x2E, 0x7D, 0x32);
}

QColor catalogPendingColor()
{
    return dark() ? QColor(0xFF, 0xB7, 0x4D) : QColor(0xE6, 0x51, 0x00);
}

QColor catalogNegativeColor()
{
    return dark() ? QColor(0xEF, 0x53, 0x50) : QColor(0xC6, 0x28, 0x28);
}

} // namespace lapidor
