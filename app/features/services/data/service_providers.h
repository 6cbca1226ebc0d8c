#pragma once

#include "core/state/providers.h"
#include "features/services/domain/service_records.h"
#include "features/services/domain/service_repository.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace lapidor {

// A CatalogBackedServiceRepository over the current catalogue repository: rebuilt, with an
// empty list cache, whenever the catalogue repository is (organisation or online state).
extern const Provider<std::shared_ptr<ServiceRepository>> serviceRepositoryProvider;

// The filters of the service list. Starts, and returns on reset, with active services only,
// no category and no search. Reset on sign-out and change of organisation.
class ServiceFiltersNotifier : public Notifier<ServiceFilters>
{
public:
    ServiceFilters build(Ref &ref) override;

    void setCategory(std::optional<QString> category);
    void setSearch(std::optional<QString> search);
    void setActive(std::optional<bool> active);
    void reset();
};

extern const NotifierProvider<ServiceFiltersNotifier> serviceFiltersProvider;

// getServices for one filter value (category, active flag, search prefix). Disposed when
// nothing watches it.
extern const ProviderFamily<FutureProvider<QList<CatalogService>>, ServiceFilters>
    catalogServicesFilteredProvider;

// The services for the current filters of serviceFiltersProvider. Disposed when unwatched.
extern const FutureProvider<QList<CatalogService>> catalogServicesProvider;

// getService of one id. Disposed when unwatched.
extern const ProviderFamily<FutureProvider<CatalogService>, QString> catalogServiceProvider;

} // namespace lapidor
