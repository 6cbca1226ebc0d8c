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
#include <tuple>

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

// Whether two states hold the same design: what the user composed (the model, the parts, the
// texts, the prices typed, the sections switched on), not the catalogue data, the view, the
// busy flags or the last order.
inline bool sameDesign(const ConfiguratorState &a, const ConfiguratorState &b)
{
    const auto switches = [](const SectionsState &s) {
        return std::tuple(s.monumentOn, s.fenceOn, s.landscapingOn, s.worksOn);
    };
    return switches(a.sections) == switches(b.sections) && a.model == b.model
        && a.monument == b.monument && a.rates == b.rates && a.persons == b.persons
        && a.engraving == b.engraving && a.back == b.back && a.fence == b.fence && a.plot == b.plot
        && a.landscape == b.landscape && a.works == b.works;
}

} // namespace lapidor
