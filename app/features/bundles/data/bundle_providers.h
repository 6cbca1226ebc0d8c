#pragma once

#include "core/state/providers.h"
#include "features/bundles/data/bundle_backend_datasource.h"
#include "features/bundles/data/bundle_local_datasource.h"
#include "features/bundles/domain/bundle_records.h"
#include "features/bundles/domain/bundle_repository.h"

#include <memory>
#include <optional>

namespace lapidor {

extern const Provider<std::shared_ptr<BundleBackendDatasource>> bundleBackendDatasourceProvider;
// The server calls the repository uses: those of bundleBackendDatasourceProvider.
extern const Provider<std::shared_ptr<BundlesRemoteDatasource>> bundleDatasourceProvider;
// May be null: the repository then asks only the server.
extern const Provider<std::shared_ptr<BundleLocalDatasource>> bundleLocalDatasourceProvider;
// Rebuilt whenever the connectivity answer changes; online while it is unknown.
extern const Provider<std::shared_ptr<BundleRepository>> bundleRepositoryProvider;

// Whether the bundle data must not load for want of an organisation. Every session here has
// one, so it stays false.
extern const Provider<bool> bundlesTenantMissingProvider;

// The filters of the bundle list: no search at first.
class BundleFiltersNotifier : public Notifier<BundleFilters>
{
public:
    BundleFilters build(Ref &) override { return BundleFilters {}; }
    void setSearch(std::optional<QString> search);
};

extern const NotifierProvider<BundleFiltersNotifier> bundleFiltersProvider;

} // namespace lapidor
