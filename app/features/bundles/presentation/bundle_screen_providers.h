#pragma once

#include "core/state/providers.h"
#include "features/bundles/domain/bundle_records.h"

#include <QList>
#include <QString>

namespace lapidor {

// The active bundles for the search of bundleFiltersProvider, in the repository's order.
// Recomputed when the search or the repository (connectivity) changes; invalidating it
// reloads the list. Fails with BundlesTenantMissingException while the organisation flag is
// set. Disposed when nothing watches it.
extern const FutureProvider<QList<CatalogBundle>> catalogBundlesProvider;

// getBundle of one id, behind the same organisation check. Disposed when unwatched.
extern const ProviderFamily<FutureProvider<CatalogBundle>, QString> catalogBundleProvider;

} // namespace lapidor
