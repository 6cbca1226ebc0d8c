#pragma once

#include "core/state/providers.h"
#include "features/catalog/domain/catalog_meta.h"

#include <qcoro/qcorotask.h>

namespace lapidor {

// The catalogue summary: the cached one when offline and cached, else computed from the
// server and cached. When the server cannot be reached (network failure, status 500 or more)
// the cached one stands in; any other failure, or no cached summary, fails the provider.
// Recomputed when the organisation or the backend datasource changes.
QCoro::Task<CatalogMeta> loadCatalogMeta(Ref &ref);
extern const FutureProvider<CatalogMeta> catalogMetaProvider;

// For readers that must not fail: waits for catalogMetaProvider (watching it, so the caller
// is rebuilt with it) and gives CatalogMeta::defaults() when it fails.
QCoro::Task<CatalogMeta> catalogMetaOrDefaults(Ref &ref);

// The upper end of the price range of the filter sheet; 100000 when nothing is known.
QCoro::Task<double> loadCatalogMaxPrice(Ref &ref);
extern const FutureProvider<double> catalogMaxPriceProvider;

} // namespace lapidor
