#pragma once

#include "core/utils/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

struct CatalogItem;
struct ConfiguratorState;
struct PlotSize;

// The side the gate is in; the design always puts it at the foot.
enum class GateSide { head, foot };

// A fence as a rectangle of the plot's proportions, with a gate of at most 60 cm at the foot.
struct FenceSpec
{
    bool enabled = true;
    std::optional<QString> catalogItemId;
    double outerWidthCm = 0; // across the plot
    double outerLengthCm = 0; // along the plot
    double heightCm = 40;
    GateSide gateSide = GateSide::foot;
    double gateWidthCm = 60;

    // A rectangle similar to the plot whose perimeter is perimeterCm, sides in whole
    // centimetres; a 0×0 plot gives a square. A perimeter that is not a finite number above 0
    // counts as 0; the height is kept as given.
    static FenceSpec fromLegacyPerimeter(const PlotSize &plot, std::optional<QString> catalogItemId,
        double perimeterCm, double heightCm);

    // The gate never is wider than the foot side.
    double gateOpeningCm() const;
    // The perimeter without the gate.
    double runCm() const;
    // The error when the fence is larger than the plot, else none.
    std::optional<QString> overPlotError(const PlotSize &plot) const;
    // "enabled" and the gate are written as the constants they always are; no
    // "catalogItemId" without a model.
    Json toJson() const;

    friend bool operator==(const FenceSpec &, const FenceSpec &) = default;
};

// One installation work of the fence, by its price-list code.
struct FenceWork
{
    QString code;
    double qty = 0;
    bool defaultOn = true; // false: offered, off until switched on
    QString note;

    friend bool operator==(const FenceWork &, const FenceWork &) = default;
};

struct FenceEstimate
{
    double runMeters = 0; // one decimal
    double heightFactor = 1; // the height ÷ 40: the price grows with it
    QList<FenceWork> works;
    QString description; // "114×186 см, калитка 60 см, 5.4 м.п., выс 40 см"
};

// The running metres, height factor and works of a fence of a catalogue group ("fences-…").
FenceEstimate fenceEstimate(const FenceSpec &spec, const std::optional<QString> &group);

// The design's fence: the chosen plot's size unchanged, the model's id, perimeter and height.
FenceSpec fenceSpec(const ConfiguratorState &state);
FenceEstimate fenceEstimate(const ConfiguratorState &state);
// The model's unit price × running metres × height factor, while the section is on and a
// model is chosen; else 0.
double fenceTotal(const ConfiguratorState &state);
// The plot's fence warning (lawn cemetery, or higher than 40 cm), else empty.
QString fenceWarningText(const ConfiguratorState &state);
// "ОГ-1 · 120 BYN/м.п." under the model's name.
QString fenceModelSubtitle(const CatalogItem &model);

// Changes of the fence. The model and the perimeter change the works, so they reset the user's
// changes to them; the height changes only the price.
void chooseFenceModel(ConfiguratorState &state, const CatalogItem &model);
void setFencePerimeter(ConfiguratorState &state, double perimeterCm);
void setFenceHeight(ConfiguratorState &state, double heightCm);

} // namespace lapidor
