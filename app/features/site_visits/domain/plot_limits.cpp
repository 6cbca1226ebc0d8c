/*
 * Turns a surveyor's checklist into the size and height bounds of a plot and words the Russian
 * warnings for a design that goes past them. plotLimitsFromChecklist builds the record, and the
 * two warning functions then read it without going back to the checklist. An empty optional means
 * no usable plot from the first and nothing to warn about from the other two.
 */
#include "features/site_visits/domain/plot_limits.h"

#include "core/utils/numbers.h"
#include "features/site_visits/domain/visit_checklist.h"

#include <algorithm>
#include <cmath>

namespace lapidor::site_visits {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double plotLimitsFenceRuleCm = 40.0;

// A height as the warnings write it: rounded, no decimals.
QString plotLimitsHeightText(double heightCm)
{
    return formatCompactNumber(roundHalfAwayFromZero(heightCm));
}

} // namespace

QString PlotLimits::label() const
{
    QString text = QString::number(widthCm) + u'×' + QString::number(lengthCm) + u" см"_s;
    if (insideFence)
        text += u", внутри ограды"_s;
    return text;
}

std::optional<PlotLimits> plotLimitsFromChecklist(const VisitChecklist &checklist)
{
    // A missing side reads as 0, so the check below refuses absent and non-positive sizes alike.
    const int width = checklist.plotWidthCm.value_or(0);
    const int length = checklist.plotLengthCm.value_or(0);
    if (width < 1 || length < 1)
        return std::nullopt;

    PlotLimits limits;
    limits.widthCm = width;
    limits.lengthCm = length;
    // A fence torn down with everything else no longer bounds the plot.
    limits.insideFence = checklist.fenceExists.value_or(false)
        && checklist.fenceInnerWidthCm.value_or(0) > 0
        && checklist.fenceInnerLengthCm.value_or(0) > 0
        && checklist.demolition != DemolitionScope::full;
    // insideFence requires both inner sides above 0, so the dereferences hold. The smaller figure
    // wins for each side: a 200×250 plot with a 180×260 fence gives 180×250.
    if (limits.insideFence) {
        limits.widthCm = std::min(width, *checklist.fenceInnerWidthCm);
        limits.lengthCm = std::min(length, *checklist.fenceInnerLengthCm);
    }

    // A limit noted on the visit beats the default of the cemetery type. With neither, the limit
    // stays empty and heightWarning returns none.
    if (checklist.maxHeightCm)
        limits.maxHeightCm = checklist.maxHeightCm;
    else if (checklist.cemeteryType == CemeteryType::lawn)
        limits.maxHeightCm = 100;
    else if (checklist.cemeteryType == CemeteryType::regular)
        limits.maxHeightCm = 180;
    limits.lawn = checklist.cemeteryType == CemeteryType::lawn;
    return limits;
}

std::optional<QString> heightWarning(const PlotLimits &limits, double heightCm)
{
    // The finite check is needed because infinity would otherwise count as higher than the limit.
    if (!limits.maxHeightCm || !std::isfinite(heightCm) || !(heightCm > *limits.maxHeightCm))
        return std::nullopt;
    return u"Высота "_s + plotLimitsHeightText(heightCm) + u" см выше предела кладбища "_s
        + QString::number(*limits.maxHeightCm) + u" см (по выезду) — проверьте правила кладбища."_s;
}

std::optional<QString> fenceWarning(const std::optional<PlotLimits> &limits, double fenceHeightCm)
{
    // The lawn rule comes before the height, so even a fence of 0 cm is refused there. Without
    // limits only the height rule applies.
    if (limits && limits->lawn) {
        return QStringLiteral("На газонном кладбище ограды не ставят (Правила МЖКХ №17, пп. 2, 17)"
                              " — уберите ограду или проверьте тип кладбища.");
    }
    if (!std::isfinite(fenceHeightCm) || !(fenceHeightCm > plotLimitsFenceRuleCm))
        return std::nullopt;
    return u"Ограда "_s + plotLimitsHeightText(fenceHeightCm) + u" см выше "_s
        + plotLimitsHeightText(plotLimitsFenceRuleCm) + u" см (Правила МЖКХ №17, п. 26)."_s;
}

} // namespace lapidor::site_visits
