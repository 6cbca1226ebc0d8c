#pragma once

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "core/state/providers.h"
#include "features/audit/data/audit_backend_datasource.h"
#include "features/audit/domain/audit_filters.h"

#include <memory>

namespace lapidor {

// Writers derive new filters from the state and set them.
class AuditFiltersNotifier : public Notifier<AuditFilters>
{
public:
    AuditFilters build(Ref &) override { return {}; }
};

class AuditPageNotifier : public Notifier<int>
{
public:
    int build(Ref &) override { return 1; }
};

// Kept for the whole run so that reopening the log shows the same filters and page;
// tenant-scoped: sign-out clears them.
extern const NotifierProvider<AuditFiltersNotifier> auditFiltersProvider;
extern const NotifierProvider<AuditPageNotifier> auditPageProvider;

extern const Provider<std::shared_ptr<AuditRemoteDatasource>> auditDatasourceProvider;

// One list() call that holds the datasource until it answers.
QCoro::Task<Json> fetchAuditPage(
    std::shared_ptr<AuditRemoteDatasource> datasource, AuditFilters filters, int page);

// The page on screen, fetched again on any change of filters. The page number is read, not
// watched: a filter change also resets the page, and watching both would fetch twice; whoever
// changes the page alone invalidates this provider.
extern const FutureProvider<Json> auditListProvider;

// Only picks what a failure looks like: a session without a tenant gets its own notice.
extern const Provider<bool> auditTenantIdMissingProvider;

} // namespace lapidor
