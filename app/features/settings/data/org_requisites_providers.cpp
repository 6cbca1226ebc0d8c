/*
 * Connects the requisites to the client, tenant and database in use; the record is fetched through
 * the watched datasource, so a new datasource means a new fetch.
 */
#include "features/settings/data/org_requisites_providers.h"

#include "core/offline/providers/database_providers.h"

namespace lapidor {

const Provider<std::shared_ptr<OrgRequisitesDatasource>> orgRequisitesDatasourceProvider {
    [](Ref &ref) {
        // No tenant becomes an empty id, which the datasource answers with empty requisites and no
        // request.
        return std::make_shared<OrgRequisitesDatasource>(ref.watch(backendApiClientProvider),
            ref.watch(currentTenantIdProvider).value_or(QString()), ref.watch(appDatabaseProvider));
    },
    "orgRequisitesDatasourceProvider"
};

const FutureProvider<OrgRequisites> orgRequisitesProvider {
    [](Ref &ref) { return ref.watch(orgRequisitesDatasourceProvider)->get(); },
    "orgRequisitesProvider"
};

} // namespace lapidor
