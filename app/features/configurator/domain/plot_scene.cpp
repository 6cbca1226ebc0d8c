/*
 * Works out the size of the grave plot, tells whether the monument or fence outgrows it, and words
 * the warnings. plotSize is the single source of the size: the table for a standard type, the
 * state's own fields for the custom one. The functions that change the plot write to the state and
 * then reset the works' overrides. Limits taken from a site visit feed the visit text and the
 * height warning separately from the size check.
 */
#include "features/configurator/domain/plot_scene.h"

#include "core/utils/numbers.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/site_visits/domain/plot_limits.h"

#include <algorithm>
#include <cmath>

namespace lapidor {

using namespace Qt::Literals::StringLiterals;

namespace {

// A part's size counts only when it is above 0.
double plotPartCm(double cm)
{
    return cm > 0 ? cm : 0.0;
}

} // namespace

const QList<PlotTypeInfo> &plotTypes()
{
    // The entries must stand in the order of the PlotType enum, because plotTypeInfo uses the enum
    // value as the index.
    static const QList<PlotTypeInfo> types {
        {PlotType::single, QStringLiteral("Одноместный"), 140, 230},
        {PlotType::twin, QStringLiteral("Двойной"), 200, 230},
        {PlotType::triple, QStringLiteral("Тройной"), 300, 230},
        {PlotType::family, QStringLiteral("Семейный"), 400, 230},
        {PlotType::custom, QStringLiteral("Индивидуальный"), 0, 0},
    };
    return types;
}

const PlotTypeInfo &plotTypeInfo(PlotType type)
{
    return plotTypes().at(qsizetype(type));
}

QString plotTypeEntryText(PlotType type)
{
    const PlotTypeInfo &info = plotTypeInfo(type);
    if (type == PlotType::custom)
        return info.label;
    return info.label + u" — "_s + plotCmText(info.widthCm) + u'×' + plotCmText(info.lengthCm)
        + u" см"_s;
}

PlotType plotTypeForPersonCount(int count)
{
    static constexpr PlotType byCount[] {
        PlotType::single, PlotType::twin, PlotType::triple, PlotType::family};
    // The clamp keeps the index within 0..3: a count of 0 gives single, 7 gives family.
    return byCount[std::clamp(count, 1, 4) - 1];
}

Json PlotSize::toJson() const
{
    Json json = Json::object();
    json["widthCm"] = widthCm;
    json["lengthCm"] = lengthCm;
    // Written as a fixed word because HeadSide has one value; a second side would need a choice
    // here.
    json["headSide"] = "north";
    return json;
}

Json PlotScene::toJson() const
{
    Json json = Json::object();
    json["version"] = 1;
    json["plot"] = plot.toJson();
    json["fence"] = fence.toJson();
    return json;
}

QString plotCmText(double cm)
{
    return formatCompactNumber(roundHalfAwayFromZero(cm));
}

PlotSize plotSize(const ConfiguratorState &state)
{
    const PlotState &plot = state.plot;
    if (plot.plotType == PlotType::custom)
        return {plot.plotWidthCm, plot.plotLengthCm, HeadSide::north};
    const PlotTypeInfo &info = plotTypeInfo(plot.plotType);
    return {info.widthCm, info.lengthCm, HeadSide::north};
}

// Takes the largest width and the largest length over all parts, each on its own, and compares
// them with the plot. Parts are not added up and their positions don't count. A part exactly as
// large as the plot still fits: on 140×230 a width of 140 passes and 141 doesn't.
bool plotExceeded(const ConfiguratorState &state)
{
    const MonumentState &m = state.monument;
    double w = 0;
    double l = 0;
    const auto grow = [&w, &l](double width, double length) {
        w = std::max(w, width);
        l = std::max(l, length);
    };
    if (state.sections.monumentOn) {
        grow(plotPartCm(m.stelaWidthCm), plotPartCm(m.stelaThicknessCm));
        if (m.tumbaOn)
            grow(m.tumbaWidthCm, m.tumbaDepthCm);
        if (m.cvetnikOn) {
            // "плита" counts the plate alone, "открытый" the flower bed alone, and any other type
            // counts both.
            if (m.cvetnikType != u"плита"_s)
                grow(m.cvetnikWidthCm, m.cvetnikLengthCm);
            if (m.cvetnikType != u"открытый"_s)
                grow(m.plateWidthCm, m.plateLengthCm);
        }
    }
    const PlotSize plot = plotSize(state);
    // Also before a fence model is chosen: the size alone already tells.
    if (state.sections.fenceOn && plot.widthCm + plot.lengthCm > 0) {
        const FenceSpec fence = fenceSpec(state);
        grow(fence.outerWidthCm, fence.outerLengthCm);
    }
    return w > plot.widthCm || l > plot.lengthCm;
}

QString plotExceededText(const ConfiguratorState &state)
{
    if (!plotExceeded(state))
        return {};
    const PlotSize plot = plotSize(state);
    return u"Габариты выходят за участок "_s + plotCmText(plot.widthCm) + u'×'
        + plotCmText(plot.lengthCm) + u" см."_s;
}

double monumentHeightCm(const ConfiguratorState &state)
{
    const MonumentState &m = state.monument;
    return m.tumbaOn ? m.stelaHeightCm + m.tumbaHeightCm : m.stelaHeightCm;
}

QString plotVisitText(const ConfiguratorState &state)
{
    const PlotState &plot = state.plot;
    if (!plot.plotLimits)
        return {};
    QString text = u"По выезду "_s + plot.plotVisitLabel.value_or(QString()) + u": "_s
        + plot.plotLimits->label();
    if (plot.plotLimits->maxHeightCm)
        text += u", высота до "_s + QString::number(*plot.plotLimits->maxHeightCm) + u" см"_s;
    return text;
}

QString plotHeightWarningText(const ConfiguratorState &state)
{
    if (!state.plot.plotLimits || !state.sections.monumentOn)
        return {};
    // An empty optional means there is nothing to warn about and becomes an empty text.
    return site_visits::heightWarning(*state.plot.plotLimits, monumentHeightCm(state))
        .value_or(QString());
}

PlotSliderRange plotWidthRange(const ConfiguratorState &state)
{
    const double value = state.plot.plotWidthCm;
    // A width of 90 gives 90..600 and one of 650 gives 100..650; values between 100 and 600 leave
    // the range as it is.
    return {std::min(value, 100.0), std::max(value, 600.0)};
}

PlotSliderRange plotLengthRange(const ConfiguratorState &state)
{
    const double value = state.plot.plotLengthCm;
    return {std::min(value, 150.0), std::max(value, 400.0)};
}

// The custom width and length are left alone, so going back to the custom type brings back the
// last custom size.
void choosePlotType(ConfiguratorState &state, PlotType type)
{
    state.plot.plotType = type;
    resetWorksOverrides(state);
}

// The width is stored under any plot type, but plotSize reads it only for the custom one.
void setPlotWidth(ConfiguratorState &state, double widthCm)
{
    state.plot.plotWidthCm = widthCm;
    resetWorksOverrides(state);
}

void setPlotLength(ConfiguratorState &state, double lengthCm)
{
    state.plot.plotLengthCm = lengthCm;
    resetWorksOverrides(state);
}

void takePlotFromVisit(ConfiguratorState &state, const site_visits::PlotLimits &limits,
    const QString &visitDate)
{
    PlotState &plot = state.plot;
    plot.plotType = PlotType::custom;
    plot.plotWidthCm = limits.widthCm;
    plot.plotLengthCm = limits.lengthCm;
    // The whole limits are copied besides the size, so later changes to the custom fields don't
    // alter what the visit allowed.
    plot.plotLimits = limits;
    plot.plotVisitLabel = visitDate;
    resetWorksOverrides(state);
}

} // namespace lapidor
