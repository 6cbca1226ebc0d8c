/*
 * Gives painting code its colours by asking AppTheme::current() on each call, so the answers
 * follow a theme change without being told of it.
 */
#include "core/theme/kit_colors.h"

#include "core/theme/app_theme.h"

namespace lapidor::kit {

const ColorScheme &colors()
{
    return AppTheme::current().colors;
}

QColor withAlpha(QColor color, qreal alpha)
{
    // Multiplied, not replaced, so a colour that is already translucent gets fainter: alpha 0.5
    // with 0.38 gives 0.19.
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

QColor blend(const QColor &base, const QColor &over, qreal opacity)
{
    const auto mix = [opacity](qreal a, qreal b) { return a + (b - a) * opacity; };
    return QColor::fromRgbF(float(mix(base.redF(), over.redF())),
        float(mix(base.greenF(), over.greenF())), float(mix(base.blueF(), over.blueF())));
}

QColor surfaceContainer(qreal tint)
{
    // At a tint of 0.08 each channel moves 8 % of the way from surface to tint.
    return blend(colors().surface, colors().surfaceTint, tint);
}

namespace {

bool kitSignalDark()
{
    return colors().brightness == Brightness::Dark;
}

} // namespace

QColor positiveColor()
{
    return kitSignalDark() ? QColor(0x66, 0xBB, 0x6A) : QColor(0x2E, 0x7D, 0x32);
}

QColor pendingColor()
{
    return kitSignalDark() ? QColor(0xFF, 0xB7, 0x4D) : QColor(0xE6, 0x51, 0x00);
}

QColor negativeColor()
{
    return kitSignalDark() ? QColor(0xEF, 0x53, 0x50) : QColor(0xC6, 0x28, 0x28);
}

} // namespace lapidor::kit
