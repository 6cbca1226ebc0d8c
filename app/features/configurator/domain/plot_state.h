#pragma once

#include "features/configurator/domain/plot_scene.h"
#include "features/site_visits/domain/plot_limits.h"

#include <QString>

#include <optional>

namespace lapidor {

// The grave plot the design sits on, and what a done site visit said about it.
struct PlotState
{
    PlotType plotType = PlotType::single;
    double plotWidthCm = 140; // the custom plot
    double plotLengthCm = 230;
    // Set only by a visit and never cleared: its warnings hold whatever plot is chosen later.
    std::optional<site_visits::PlotLimits> plotLimits;
    std::optional<QString> plotVisitLabel; // the visit's planned date, dd.MM.yyyy

    friend bool operator==(const PlotState &, const PlotState &) = default;
};

} // namespace lapidor
