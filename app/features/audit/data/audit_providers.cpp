/*
 * Wires the audit log together: the filters and the page number are separate states, and the list
 * provider combines them with the datasource into one fetch. Whoever sets new filters must set the
 * page first, since the fetch reads whatever page is stored at that moment.
 */
#include "features/audit/data/audit_providers.h"

namespace lapidor {

QCoro::Task<Json> fetchAuditPage(
    std::shared_ptr<AuditRemoteDatasource> datasource, AuditFilters filters, int page)
{
    // The filters are a by-value parameter, so the coroutine has its own copy; a later filter
    // change cannot alter a request under way.
    co_return co_await datasource->list(filters.entity, filters.from, page, filters.to);
}

} // namespace lapidor

namespace lapidor {

const NotifierProvider<AuditFiltersNotifier> auditFiltersProvider {
    [] { return std::make_shared<AuditFiltersNotifier>(); }, "auditFiltersProvider"
};

const NotifierProvider<AuditPageNotifier> auditPageProvider {
    [] { return std::make_shared<AuditPageNotifier>(); }, "auditPageProvider"
};

// Watching the client means a replaced client gives a new datasource, which in turn makes the list
// fetch again.
const Provider<std::shared_ptr<AuditRemoteDatasource>> auditDatasourceProvider {
    [](Ref &ref) -> std::shared_ptr<AuditRemoteDatasource> {
        return std::make_shared<AuditBackendDatasource>(ref.watch(backendApiClientProvider));
    },
    "auditDatasourceProvider"
};

const FutureProvider<Json> auditListProvider {
    [](Ref &ref) -> QCoro::Task<Json> {
        const auto datasource = ref.watch(auditDatasourceProvider);
        const AuditFilters filters = ref.watch(auditFiltersProvider);
        const int page = ref.read(auditPageProvider);
        return fetchAuditPage(datasource, filters, page);
    },
    autoDisposeTag, "auditListProvider"
};

const Provider<bool> auditTenantIdMissingProvider {
    [](Ref &ref) {
        const auto tenant = ref.watch(currentTenantIdProvider);
        return !tenant || tenant->isEmpty();
    },
    "auditTenantIdMissingProvider"
};

} // namespace lapidor
