#include "core/theme/kit_colors.h"

#include "core/theme/app_theme.h"

namespace lapidor::kit {

const ColorScheme &colors()
{
    return AppTheme::current().colors;
}

QColor withAlpha(QColor color, qreal alpha)
{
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
    return blend(colors().surface, colors().surfaceTint, tint);
}

} // namespace lapidor::kit
