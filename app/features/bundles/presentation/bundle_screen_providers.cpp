/*
 * Connects the bundle repository to the screens through two auto-disposed providers. Each callback
 * watches its inputs and passes them by value to a coroutine, which holds the repository alive
 * until the answer arrives.
 */
#include "features/bundles/presentation/bundle_screen_providers.h"

#include "features/bundles/data/bundle_providers.h"

namespace lapidor {

namespace {

QCoro::Task<QList<CatalogBundle>> listBundles(
    bool tenantMissing, std::shared_ptr<BundleRepository> repository, BundleFilters filters)
{
    // Thrown inside the coroutine, so the failure travels in the returned task and does not escape
    // from the provider's callback.
    if (tenantMissing)
        throw BundlesTenantMissingException();
    co_return co_await repository->getBundles(filters.search);
}

QCoro::Task<CatalogBundle> oneBundle(
    bool tenantMissing, std::shared_ptr<BundleRepository> repository, QString id)
{
    if (tenantMissing)
        throw BundlesTenantMissingException();
    co_return co_await repository->getBundle(std::move(id));
}

} // namespace

const FutureProvider<QList<CatalogBundle>> catalogBundlesProvider {
    [](Ref &ref) {
        // All inputs are watched before the coroutine starts, so they are registered even when the
        // flag makes it fail.
        const bool tenantMissing = ref.watch(bundlesTenantMissingProvider);
        return listBundles(
            tenantMissing, ref.watch(bundleRepositoryProvider), ref.watch(bundleFiltersProvider));
    },
    autoDisposeTag, "catalogBundlesProvider"
};

const ProviderFamily<FutureProvider<CatalogBundle>, QString> catalogBundleProvider
    = FutureProvider<CatalogBundle>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &id) {
            const bool tenantMissing = ref.watch(bundlesTenantMissingProvider);
            return oneBundle(tenantMissing, ref.watch(bundleRepositoryProvider), id);
        },
        "catalogBundleProvider");

} // namespace lapidor
