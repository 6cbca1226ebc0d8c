#pragma once

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/state/providers.h"
#include "features/catalog/data/catalog_backend_datasource.h"
#include "features/catalog/data/catalog_local_datasource.h"
#include "features/catalog/data/catalog_repository_impl.h"
#include "features/catalog/domain/catalog_repository.h"

#include <memory>

namespace lapidor {

// The online flag of the catalogue.
inline bool catalogOnlineFlag(const AsyncValue<bool> &online)
{
    return onlineOrUnknown(online);
}

// A new datasource (with an empty family cache) for every organisation, so family look-ups
// never cross organisations.
extern const Provider<std::shared_ptr<CatalogBackendDatasource>> catalogDatasourceProvider;

// Always present here; every reader still accepts none.
extern const Provider<std::shared_ptr<CatalogLocalDatasource>> catalogLocalDatasourceProvider;

// Rebuilt (with an empty memo) when either datasource or the online flag changes.
extern const Provider<std::shared_ptr<CatalogRepository>> catalogRepositoryProvider;

} // namespace lapidor
