#pragma once

#include "core/utils/json.h"
#include "features/configurator/domain/fence_estimate.h"

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

struct ConfiguratorState;

namespace site_visits {
struct PlotLimits;
}

// The standard grave plots of the national norms and the custom one, in the drop-down's order.
enum class PlotType { single, twin, triple, family, custom };

struct PlotTypeInfo
{
    PlotType type;
    QString label;
    double widthCm; // 0 for custom: its size is the design's own
    double lengthCm;
};
const QList<PlotTypeInfo> &plotTypes();
const PlotTypeInfo &plotTypeInfo(PlotType type);
// "Одноместный — 140×230 см"; the custom type reads "Индивидуальный".
QString plotTypeEntryText(PlotType type);
// The plot a number of persons lies in: single for 1 up to family for 4.
PlotType plotTypeForPersonCount(int count);

// Where the head of the grave lies; the design always puts it north.
enum class HeadSide { north };

struct PlotSize
{
    double widthCm = 0; // across the grave
    double lengthCm = 0; // along the grave
    HeadSide headSide = HeadSide::north;

    // {"widthCm", "lengthCm", "headSide": "north"}
    Json toJson() const;

    friend bool operator==(const PlotSize &, const PlotSize &) = default;
};

// The plot and its fence as the 3D page takes them.
struct PlotScene
{
    PlotSize plot;
    FenceSpec fence;

    // {"version": 1, "plot", "fence"}
    Json toJson() const;
};

// A length in whole centimetres as texts show it (halves away from zero).
QString plotCmText(double cm);

// The design's plot: the type's size, or the custom fields for the custom type.
PlotSize plotSize(const ConfiguratorState &state);
// Whether any single part of the monument, or the fence, is larger than the plot.
bool plotExceeded(const ConfiguratorState &state);
// "Габариты выходят за участок 140×230 см." while the plot is exceeded, else empty.
QString plotExceededText(const ConfiguratorState &state);
// The monument's height the cemetery's limit is checked against: the stela, on its pedestal.
double monumentHeightCm(const ConfiguratorState &state);
// "По выезду 05.03.2026: 180×220 см, внутри ограды, высота до 100 см" once a visit gave the
// plot, else empty.
QString plotVisitText(const ConfiguratorState &state);
// The cemetery's height warning for the monument (only while the monument is on), else empty.
QString plotHeightWarningText(const ConfiguratorState &state);

// The custom sliders' ranges widen so that a size taken from a visit is never cut.
struct PlotSliderRange
{
    double min = 0;
    double max = 0;
};
PlotSliderRange plotWidthRange(const ConfiguratorState &state);
PlotSliderRange plotLengthRange(const ConfiguratorState &state);

// Changes of the plot; each resets the user's changes to the automatic works.
void choosePlotType(ConfiguratorState &state, PlotType type);
void setPlotWidth(ConfiguratorState &state, double widthCm);
void setPlotLength(ConfiguratorState &state, double lengthCm);
// Takes a visit's plot: the custom type with the limits' size; the limits and the visit's
// date (dd.MM.yyyy) stay for the warnings whatever the plot becomes later.
void takePlotFromVisit(ConfiguratorState &state, const site_visits::PlotLimits &limits,
    const QString &visitDate);

} // namespace lapidor
