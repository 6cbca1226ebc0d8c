#pragma once

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "core/state/providers.h"
#include "features/settings/data/org_requisites_datasource.h"
#include "features/settings/domain/org_requisites.h"

#include <memory>

namespace lapidor {

// Rebuilt, with a new datasource, when the client or the tenant changes. Tenant-scoped.
extern const Provider<std::shared_ptr<OrgRequisitesDatasource>> orgRequisitesDatasourceProvider;

// Fetched once per datasource, so once per tenant, and kept for every reader. Tenant-scoped.
extern const FutureProvider<OrgRequisites> orgRequisitesProvider;

} // namespace lapidor
