#include "features/audit/data/audit_providers.h"

namespace lapidor {

QCoro::Task<Json> fetchAuditPage(
    std::shared_ptr<AuditRemoteDatasource> datasource, AuditFilters filters, int page)
{
    co_return co_await datasource->list(filters.entity, filters.from, page, filters.to);
}

} // namespace lapidor
