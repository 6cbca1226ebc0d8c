#pragma once

#include "core/async/clock.h"
#include "features/catalog/data/catalog_backend_datasource.h"
#include "features/catalog/domain/catalog_meta.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace lapidor {

// Computes the summary from the server: the group counts (a failed group request leaves them
// empty), then up to 10 pages of 200 active items for the distinct tags, materials and stone
// names and the highest known price (100000 when none is above 0). Items beyond the 10th page
// are not looked at. A failing item page fails the computation. updatedAt is the clock's now.
QCoro::Task<CatalogMeta> computeCatalogMeta(
    std::shared_ptr<CatalogBackendDatasource> datasource, std::shared_ptr<Clock> clock);

} // namespace lapidor
