#pragma once

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "core/state/providers.h"
#include "features/settings/data/org_requisites_datasource.h"
#include "features/settings/domain/org_requisites.h"

#include <memory>

namespace lapidor {

// Rebuilt, with a new datasource, when the client or the tenant changes. Tenant-scoped.
inline const Provider<std::shared_ptr<OrgRequisitesDatasource>> orgRequisitesDatasourceProvider {
    [](Ref &ref) {
        return std::make_shared<OrgRequisitesDatasource>(ref.watch(backendApiClientProvider),
            ref.watch(currentTenantIdProvider).value_or(QString()));
    },
    "orgRequisitesDatasourceProvider"
};

// Fetched once per datasource, so once per tenant, and kept for every reader. Tenant-scoped.
inline const FutureProvider<OrgRequisites> orgRequisitesProvider {
    [](Ref &ref) { return ref.watch(orgRequisitesDatasourceProvider)->get(); },
    "orgRequisitesProvider"
};

} // namespace lapidor
