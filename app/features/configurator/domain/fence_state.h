#pragma once

#include "features/catalog/domain/catalog_item.h"

#include <optional>

namespace lapidor {

// The fence around the plot: its catalogue model (priced per running metre of a 40 cm fence),
// perimeter and height.
struct FenceState
{
    std::optional<CatalogItem> fenceModel;
    double fencePerimeterCm = 600; // 200..1600
    double fenceHeightCm = 40; // 20..80

    friend bool operator==(const FenceState &, const FenceState &) = default;
};

} // namespace lapidor
