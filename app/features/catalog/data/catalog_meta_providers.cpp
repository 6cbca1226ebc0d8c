#include "features/catalog/data/catalog_meta_providers.h"

#include "core/auth/auth_providers.h"
#include "core/offline/cache_fallback.h"
#include "core/offline/providers/connectivity_providers.h"
#include "features/catalog/data/catalog_meta_computation.h"
#include "features/catalog/data/catalog_repository_providers.h"

namespace lapidor {

namespace {

// The provider's work on plain values: the Ref is only used before the first wait.
QCoro::Task<CatalogMeta> resolveCatalogMeta(std::shared_ptr<CatalogBackendDatasource> remote,
    std::shared_ptr<CatalogLocalDatasource> local, bool online, std::shared_ptr<Clock> clock)
{
    const std::optional<WipeGuard> guard
        = local ? std::optional<WipeGuard>(local->wipeGuard()) : std::nullopt;
    std::optional<CatalogMeta> cached;
    if (local) {
        try {
            cached = co_await local->getCachedMeta();
        } catch (const std::exception &) {
            // An unreadable cache is no cached summary.
        }
    }
    if (!online && cached)
        co_return *cached;

    std::exception_ptr failure;
    std::optional<CatalogMeta> computed;
    try {
        computed = co_await computeCatalogMeta(remote, clock);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (cached && cacheMayAnswer(failure))
            co_return *cached;
        std::rethrow_exception(failure);
    }
    if (local) {
        try {
            co_await local->cacheMeta(*guard, *computed);
        } catch (const std::exception &) {
            // The summary stands without its cached copy (also when the store was wiped
            // while it was computed).
        }
    }
    co_return *computed;
}

QCoro::Task<CatalogMeta> metaOrDefaults(QCoro::Task<CatalogMeta> meta)
{
    try {
        co_return co_await std::move(meta);
    } catch (...) {
        // Any failure: the defaults below.
    }
    co_return CatalogMeta::defaults();
}

QCoro::Task<double> maxPriceOf(QCoro::Task<CatalogMeta> meta)
{
    const CatalogMeta resolved = co_await std::move(meta);
    co_return resolved.maxPrice;
}

} // namespace

QCoro::Task<CatalogMeta> loadCatalogMeta(Ref &ref)
{
    ref.watch(currentTenantIdProvider);
    auto remote = ref.watch(catalogDatasourceProvider);
    std::shared_ptr<CatalogLocalDatasource> local;
    try {
        local = ref.read(catalogLocalDatasourceProvider);
    } catch (const std::exception &) {
        // No local database: the summary is computed each time.
    }
    const bool online = catalogOnlineFlag(ref.read(isOnlineProvider));
    return resolveCatalogMeta(std::move(remote), std::move(local), online, ref.read(clockProvider));
}

QCoro::Task<CatalogMeta> catalogMetaOrDefaults(Ref &ref)
{
    return metaOrDefaults(ref.watch(catalogMetaProvider.future()));
}

QCoro::Task<double> loadCatalogMaxPrice(Ref &ref)
{
    return maxPriceOf(catalogMetaOrDefaults(ref));
}

} // namespace lapidor

namespace lapidor {

const FutureProvider<CatalogMeta> catalogMetaProvider {
    [](Ref &ref) { return loadCatalogMeta(ref); }, "catalogMetaProvider"
};

const FutureProvider<double> catalogMaxPriceProvider {
    [](Ref &ref) { return loadCatalogMaxPrice(ref); }, "catalogMaxPriceProvider"
};

} // namespace lapidor
