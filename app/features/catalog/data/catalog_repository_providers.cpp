/*
 * Wires the catalogue's backend datasource, local datasource and repository together as providers.
 * The repository is built from the other two, and it is rebuilt when one of its watched inputs
 * changes.
 */
#include "features/catalog/data/catalog_repository_providers.h"

namespace lapidor {

const Provider<std::shared_ptr<CatalogBackendDatasource>> catalogDatasourceProvider {
    [](Ref &ref) {
        // The value is not used; watching it gives a new datasource when the tenant changes, and
        // through it a new repository.
        ref.watch(currentTenantIdProvider);
        return std::make_shared<CatalogBackendDatasource>(
            ref.watch(backendApiClientProvider), ref.watch(clockProvider));
    },
    "catalogDatasourceProvider"
};

const Provider<std::shared_ptr<CatalogLocalDatasource>> catalogLocalDatasourceProvider {
    [](Ref &ref) {
        return std::make_shared<CatalogLocalDatasource>(ref.watch(appDatabaseProvider));
    },
    "catalogLocalDatasourceProvider"
};

const Provider<std::shared_ptr<CatalogRepository>> catalogRepositoryProvider {
    [](Ref &ref) -> std::shared_ptr<CatalogRepository> {
        auto remote = ref.watch(catalogDatasourceProvider);
        auto local = ref.watch(catalogLocalDatasourceProvider);
        // Watches the derived flag only, so a connectivity change that leaves it the same does not
        // replace the repository and lose its memo.
        const bool online = ref.watch(isOnlineProvider.select(&catalogOnlineFlag));
        return std::make_shared<CatalogRepositoryImpl>(
            std::move(remote), std::move(local), online, ref.watch(clockProvider));
    },
    "catalogRepositoryProvider"
};

} // namespace lapidor
