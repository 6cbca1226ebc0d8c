/*
 * Wires the service repository into the provider graph and exposes service lists and single
 * services to the interface. The filter notifier holds the current choice; the main list provider
 * watches it and forwards to a family keyed by the filters, which asks the repository. A change of
 * filter therefore selects another family member, and a replaced repository makes the watching
 * providers load again.
 */
#include "features/services/data/service_providers.h"

#include "features/catalog/data/catalog_repository_providers.h"
#include "features/services/data/catalog_backed_service_repository.h"

namespace lapidor {

namespace {

// Takes the repository and the filters by value, so the coroutine frame owns them while the
// request is suspended, even if the provider that started it is gone.
QCoro::Task<QList<CatalogService>> listServices(
    std::shared_ptr<ServiceRepository> repository, ServiceFilters filters)
{
    co_return co_await repository->getServices(
        { .active = filters.active, .category = filters.category, .searchPrefix = filters.search });
}

// Owns its repository and id for the same reason as the list loader above.
QCoro::Task<CatalogService> oneService(std::shared_ptr<ServiceRepository> repository, QString id)
{
    co_return co_await repository->getService(std::move(id));
}

} // namespace

const Provider<std::shared_ptr<ServiceRepository>> serviceRepositoryProvider {
    [](Ref &ref) -> std::shared_ptr<ServiceRepository> {
        // The catalogue repository is watched, so a new one leads to a new service repository,
        // which starts with an empty list cache. The clock is just read and causes no rebuild.
        return std::make_shared<CatalogBackedServiceRepository>(
            ref.watch(catalogRepositoryProvider), ref.read(clockProvider));
    },
    "serviceRepositoryProvider"
};

ServiceFilters ServiceFiltersNotifier::build(Ref &)
{
    return ServiceFilters();
}

void ServiceFiltersNotifier::setCategory(std::optional<QString> category)
{
    // copyWith takes functions so that a field can be set to none: a function returning an empty
    // optional clears the category, while an omitted function leaves its field as it was.
    setState(state().copyWith([category] { return category; }));
}

void ServiceFiltersNotifier::setSearch(std::optional<QString> search)
{
    // The leading empty argument skips the category; arguments go by position, in the order
    // category, search, active.
    setState(state().copyWith({}, [search] { return search; }));
}

void ServiceFiltersNotifier::setActive(std::optional<bool> active)
{
    setState(state().copyWith({}, {}, [active] { return active; }));
}

void ServiceFiltersNotifier::reset()
{
    // Returns to the same default filters that build() starts with.
    setState(ServiceFilters());
}

const NotifierProvider<ServiceFiltersNotifier> serviceFiltersProvider {
    [] { return std::make_shared<ServiceFiltersNotifier>(); }, "serviceFiltersProvider"
};

// Equal filters share one provider, and its result is disposed of automatically when it is no
// longer used.
const ProviderFamily<FutureProvider<QList<CatalogService>>, ServiceFilters>
    catalogServicesFilteredProvider
    = FutureProvider<QList<CatalogService>>::autoDisposeFamily<ServiceFilters>(
        [](Ref &ref, const ServiceFilters &filters) {
            return listServices(ref.watch(serviceRepositoryProvider), filters);
        },
        "catalogServicesFilteredProvider");

const FutureProvider<QList<CatalogService>> catalogServicesProvider {
    [](Ref &ref) {
        const ServiceFilters filters = ref.watch(serviceFiltersProvider);
        // Waits on the family member's future instead of calling the repository, so a screen that
        // uses the same filters directly shares the load.
        return ref.watch(catalogServicesFilteredProvider(filters).future());
    },
    autoDisposeTag, "catalogServicesProvider"
};

// Keyed by service id, so separate services load and fail independently.
const ProviderFamily<FutureProvider<CatalogService>, QString> catalogServiceProvider
    = FutureProvider<CatalogService>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &id) {
            return oneService(ref.watch(serviceRepositoryProvider), id);
        },
        "catalogServiceProvider");

} // namespace lapidor
