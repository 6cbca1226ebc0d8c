#pragma once

#include "features/catalog/domain/catalog_item.h"
#include "features/configurator/domain/back_side_state.h"
#include "features/configurator/domain/configurator_catalog_data.h"
#include "features/configurator/domain/engraving_state.h"
#include "features/configurator/domain/fence_state.h"
#include "features/configurator/domain/landscaping_state.h"
#include "features/configurator/domain/monument_state.h"
#include "features/configurator/domain/persons_state.h"
#include "features/configurator/domain/plot_state.h"
#include "features/configurator/domain/rates_state.h"
#include "features/configurator/domain/works_state.h"

#include <optional>

namespace lapidor {

// The sections' switches and the preview's view.
struct SectionsState
{
    bool monumentOn = true;
    bool fenceOn = false;
    bool landscapingOn = false;
    bool worksOn = true;
    bool studioView = false;
    int modelGeneration = 0; // raised on every model applied and when the screen goes
};

// The busy flags of the ways out of a design, and the last order the design went into.
struct OutputState
{
    bool arBusy = false;
    bool drawingBusy = false;
    bool addToOrderBusy = false;
    QString lastOrderNumber;
};

// The whole design of one configurator screen. Never stored: it lives as long as the screen.
// Each slice holds its own fields with their defaults; the operations and derived values are
// free functions over the whole state, so one slice may read another.
struct ConfiguratorState
{
    SectionsState sections;
    std::optional<CatalogItem> model; // the stela model picked
    MonumentState monument;
    RatesState rates;
    PersonsState persons;
    EngravingState engraving;
    BackSideState back;
    FenceState fence;
    PlotState plot;
    LandscapingState landscape;
    WorksState works;
    ConfiguratorCatalogData catalog;
    OutputState output;
};

} // namespace lapidor
