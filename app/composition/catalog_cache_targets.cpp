#include "features/catalog/presentation/catalog_cache_invalidation.h"

#include "core/state/providers.h"
#include "features/catalog/data/catalog_meta_providers.h"
#include "features/catalog/presentation/catalog_load_more.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/comparison_providers.h"
#include "features/configurator/data/configurator_catalog_providers.h"
#include "features/favorites/data/favorites_providers.h"
#include "features/services/data/service_providers.h"

namespace lapidor {

std::vector<CatalogCacheTarget> catalogCacheTargets()
{
    // Keep this order; features built later add theirs at their place in it.
    return {
        catalogLoadMoreProvider,
        catalogGroupsProvider,
        catalogMetaProvider,
        catalogGroupCountsProvider,
        catalogVariantCountsProvider,
        { catalogVariantsProvider, "catalogVariantsProvider" },
        { catalogSimilarItemsProvider, "catalogSimilarItemsProvider" },
        comparisonItemsProvider,
        catalogServicesProvider,
        { catalogServicesFilteredProvider, "catalogServicesFilteredProvider" },
        // calculatorServicesProvider: joins here with the calculator.
        configuratorModelsProvider,
        fenceModelsProvider,
        landscapingServicesProvider,
        blgWorksProvider,
        medallionPricesProvider,
        favoritesProvider,
        // Those of the changed item only.
        { [](const QString &id) -> const ProviderBase & { return catalogItemProvider(id); },
            "catalogItemProvider" },
        { [](const QString &id) -> const ProviderBase & { return catalogServiceProvider(id); },
            "catalogServiceProvider" },
        { [](const QString &id) -> const ProviderBase & { return isFavoriteProvider(id); },
            "isFavoriteProvider" },
    };
}

// Read anew by each invalidation (autoDispose), so a repository replaced since is the one
// cleared.
const Provider<CatalogServiceCacheClear> catalogServiceCacheClearProvider {
    [](Ref &ref) -> CatalogServiceCacheClear {
        std::shared_ptr<ServiceRepository> repository = ref.watch(serviceRepositoryProvider);
        return [repository] { repository->invalidateCache(); };
    },
    autoDisposeTag, "catalogServiceCacheClearProvider"
};

} // namespace lapidor
