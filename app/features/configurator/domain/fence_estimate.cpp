/*
 * Turns a plot, a perimeter and a height into a fence rectangle with a gate, and that into running
 * metres, a price factor, installation works and descriptive texts. The overloads that take the
 * design state only gather inputs: fenceSpec builds the rectangle, then fenceEstimate measures it
 * under the chosen model's catalogue group. fenceTotal prices that estimate, so the total rests on
 * the same rounded metres that the works and notes show. The setters at the end store values
 * unchecked; an unusable perimeter or height is replaced only when the specification or estimate
 * is built.
 */
#include "features/configurator/domain/fence_estimate.h"

#include "core/utils/numbers.h"
#include "core/utils/unit_labels.h"
#include "features/catalog/domain/catalog_price.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/domain/plot_scene.h"
#include "features/site_visits/domain/plot_limits.h"

#include <algorithm>
#include <cmath>

namespace lapidor {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double fenceGateCm = 60.0;
// Serves both as the divisor of the height factor and as the fallback height, so an unusable
// height is priced with factor 1.
constexpr double fenceBaseHeightCm = 40.0;

} // namespace

FenceSpec FenceSpec::fromLegacyPerimeter(const PlotSize &plot,
    std::optional<QString> catalogItemId, double perimeterCm, double heightCm)
{
    const double p = std::isfinite(perimeterCm) && perimeterCm > 0 ? perimeterCm : 0.0;
    const double w = plot.widthCm;
    const double l = plot.lengthCm;
    FenceSpec spec;
    // The perimeter is split in the ratio of the plot's sides: 600 cm on a 200×250 plot gives
    // 133.3 and 166.7, rounded to 133×167. Each side is rounded on its own, so the resulting
    // perimeter can differ from the requested one by up to 2 cm.
    if (w + l > 0) {
        spec.outerWidthCm = roundHalfAwayFromZero(w * p / (2 * (w + l)));
        spec.outerLengthCm = roundHalfAwayFromZero(p * l / (2 * (w + l)));
    } else {
        // With no proportions to follow, 600 cm becomes 150×150.
        spec.outerWidthCm = roundHalfAwayFromZero(p / 4);
        spec.outerLengthCm = spec.outerWidthCm;
    }
    spec.catalogItemId = std::move(catalogItemId);
    spec.heightCm = heightCm;
    return spec;
}

double FenceSpec::gateOpeningCm() const
{
    // A negative gate width counts as 0, and a fence 50 cm wide gets an opening of 50 cm instead
    // of 60.
    return std::min(std::max(0.0, gateWidthCm), outerWidthCm);
}

double FenceSpec::runCm() const
{
    // For 114×186 with a 60 cm gate this is 600 − 60 = 540 cm.
    return 2 * (outerWidthCm + outerLengthCm) - gateOpeningCm();
}

std::optional<QString> FenceSpec::overPlotError(const PlotSize &plot) const
{
    // A fence exactly as large as the plot passes. One side that is too long is enough for the
    // error, however short the other is.
    if (outerWidthCm <= plot.widthCm && outerLengthCm <= plot.lengthCm)
        return std::nullopt;
    return u"Ограда "_s + plotCmText(outerWidthCm) + u'×' + plotCmText(outerLengthCm)
        + u" см больше участка "_s + plotCmText(plot.widthCm) + u'×' + plotCmText(plot.lengthCm)
        + u" см — за границы участка ограду не ставят (Правила МЖКХ №17, п. 26)."_s;
}

Json FenceSpec::toJson() const
{
    Json json = Json::object();
    json["enabled"] = true;
    if (catalogItemId)
        json["catalogItemId"] = catalogItemId->toStdString();
    json["outerWidthCm"] = outerWidthCm;
    json["outerLengthCm"] = outerLengthCm;
    json["heightCm"] = heightCm;
    json["gateSide"] = "foot";
    json["gateWidthCm"] = 60;
    return json;
}

FenceEstimate fenceEstimate(const FenceSpec &spec, const std::optional<QString> &group)
{
    const double a = spec.outerWidthCm;
    const double b = spec.outerLengthCm;
    const double gate = spec.gateOpeningCm();
    const double perimeter = 2 * (a + b);
    // Sides that are infinite or NaN, or both zero, give a run of 0, which leaves the list of
    // works empty below.
    const double run = std::isfinite(perimeter - gate) && perimeter - gate > 0 ? spec.runCm() : 0.0;

    FenceEstimate estimate;
    // Whole centimetres make a tenth of a metre exact: 545 cm → 5.5, never 5.4.
    estimate.runMeters = roundHalfAwayFromZero(run / 10) / 10;
    const double height = std::isfinite(spec.heightCm) && spec.heightCm > 0
        ? spec.heightCm
        : fenceBaseHeightCm;
    // A 60 cm fence gets 1.5, a 20 cm fence 0.5.
    estimate.heightFactor = height / fenceBaseHeightCm;

    const QString size = plotCmText(a) + u'×' + plotCmText(b) + u" см"_s;
    const QString meters = formatDouble(estimate.runMeters);
    const QString note = gate > 0
        ? size + u", периметр "_s + plotCmText(perimeter) + u" − калитка "_s + plotCmText(gate) + u" = "_s
            + meters + u" м.п."_s
        : size + u", периметр без калитки "_s + meters + u" м.п."_s;

    // A run under 5 cm rounds to 0.0 m and so gets no works either.
    if (estimate.runMeters > 0) {
        const QString g = group.value_or(QString());
        // A missing or unlisted group falls through to BLG-29, so a new group that needs its own
        // installation work must be added here.
        const QString install = g == u"fences-granite"_s ? QStringLiteral("BLG-23")
            : g == u"fences-stainless"_s                 ? QStringLiteral("BLG-24")
                                                       : QStringLiteral("BLG-29");
        estimate.works.append({install, estimate.runMeters, true, note});
        if (g == u"fences-metal"_s || g == u"fences-forged"_s) {
            estimate.works.append(
                {QStringLiteral("BLG-38"), estimate.runMeters, false, u"покраска, "_s + meters + u" м.п."_s});
        }
    }

    estimate.description = size + u", калитка "_s + (gate > 0 ? plotCmText(gate) + u" см"_s : QStringLiteral("нет"))
        + u", "_s + meters + u" м.п., выс "_s + plotCmText(height) + u" см"_s;
    return estimate;
}

FenceSpec fenceSpec(const ConfiguratorState &state)
{
    const FenceState &fence = state.fence;
    // The gate keeps the defaults of FenceSpec; only its opening shrinks on a narrow fence.
    return FenceSpec::fromLegacyPerimeter(plotSize(state),
        fence.fenceModel ? std::optional<QString>(fence.fenceModel->id) : std::nullopt,
        fence.fencePerimeterCm, fence.fenceHeightCm);
}

FenceEstimate fenceEstimate(const ConfiguratorState &state)
{
    const std::optional<CatalogItem> &model = state.fence.fenceModel;
    return fenceEstimate(fenceSpec(state), model ? std::optional<QString>(model->group) : std::nullopt);
}

double fenceTotal(const ConfiguratorState &state)
{
    if (!state.sections.fenceOn || !state.fence.fenceModel)
        return 0.0;
    const FenceEstimate estimate = fenceEstimate(state);
    // At 120 per metre, 5.4 m and a height of 60 cm this is 120 × 5.4 × 1.5 = 972. The
    // installation works are not part of it.
    return catalogUnitPrice(*state.fence.fenceModel) * estimate.runMeters * estimate.heightFactor;
}

QString fenceWarningText(const ConfiguratorState &state)
{
    return site_visits::fenceWarning(state.plot.plotLimits, state.fence.fenceHeightCm)
        .value_or(QString());
}

QString fenceModelSubtitle(const CatalogItem &model)
{
    return model.code + u" · "_s + money(catalogUnitPrice(model)) + u'/' + unitLabel(model.uom);
}

void chooseFenceModel(ConfiguratorState &state, const CatalogItem &model)
{
    state.fence.fenceModel = model;
    resetWorksOverrides(state);
}

void setFencePerimeter(ConfiguratorState &state, double perimeterCm)
{
    state.fence.fencePerimeterCm = perimeterCm;
    resetWorksOverrides(state);
}

void setFenceHeight(ConfiguratorState &state, double heightCm)
{
    state.fence.fenceHeightCm = heightCm;
}

} // namespace lapidor
