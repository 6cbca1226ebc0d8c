/*
 * Wires the bundle data layer together: client and clock make the backend datasource, the database
 * makes the local one, and both go into the repository with the connectivity answer. The inputs
 * are watched, so a change in one rebuilds what was made from it. The list filters live apart in a
 * notifier.
 */
#include "features/bundles/data/bundle_providers.h"

#include "core/network/backend_api_client_provider.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "features/bundles/data/bundle_repository_impl.h"

namespace lapidor {

void BundleFiltersNotifier::setSearch(std::optional<QString> search)
{
    // Every new value counts as a change, the same search included.
    setState(state().copyWith([&] { return search; }));
}

const Provider<std::shared_ptr<BundleBackendDatasource>> bundleBackendDatasourceProvider {
    [](Ref &ref) {
        return std::make_shared<BundleBackendDatasource>(
            ref.watch(backendApiClientProvider), ref.watch(clockProvider));
    },
    "bundleBackendDatasourceProvider"
};

// The return type is spelled out so that the lambda yields the interface pointer and the
// repository does not depend on the concrete class.
const Provider<std::shared_ptr<BundlesRemoteDatasource>> bundleDatasourceProvider {
    [](Ref &ref) -> std::shared_ptr<BundlesRemoteDatasource> {
        return ref.watch(bundleBackendDatasourceProvider);
    },
    "bundleDatasourceProvider"
};

const Provider<std::shared_ptr<BundleLocalDatasource>> bundleLocalDatasourceProvider {
    [](Ref &ref) {
        return std::make_shared<BundleLocalDatasource>(ref.watch(appDatabaseProvider));
    },
    "bundleLocalDatasourceProvider"
};

const Provider<std::shared_ptr<BundleRepository>> bundleRepositoryProvider {
    [](Ref &ref) -> std::shared_ptr<BundleRepository> {
        auto remote = ref.watch(bundleDatasourceProvider);
        auto local = ref.watch(bundleLocalDatasourceProvider);
        // The repository keeps this flag as it was at construction, so a change of connectivity
        // reaches it only through the rebuild that this watch causes.
        const bool online = ref.watch(isOnlineProvider.select(&onlineOrUnknown));
        return std::make_shared<BundleRepositoryImpl>(
            std::move(remote), std::move(local), online, ref.watch(clockProvider));
    },
    "bundleRepositoryProvider"
};

const Provider<bool> bundlesTenantMissingProvider { [](Ref &) { return false; },
    "bundlesTenantMissingProvider" };

const NotifierProvider<BundleFiltersNotifier> bundleFiltersProvider {
    [] { return std::make_shared<BundleFiltersNotifier>(); }, "bundleFiltersProvider"
};

} // namespace lapidor
