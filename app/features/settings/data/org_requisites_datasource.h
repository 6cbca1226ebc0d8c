#pragma once

#include "core/network/backend_api_client.h"
#include "core/offline/database/app_database.h"
#include "features/settings/domain/org_requisites.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace lapidor {

// Fetches the current tenant's requisites. Holds the shared client and the tenant id (empty
// without a tenant); owns neither. With a database, the last record read is kept in the cache
// so that documents print while the server cannot be reached.
class OrgRequisitesDatasource
{
public:
    OrgRequisitesDatasource(std::shared_ptr<BackendApiClient> client, QString tenantId,
        std::shared_ptr<AppDatabase> database = nullptr);

    const QString &tenantId() const { return m_tenantId; }

    // GET /settings/orgRequisites, read from the answer's "value" object; empty() without a
    // tenant (no request) or when "value" is not an object. When the server cannot be reached
    // or serve (the cache fallback rule), the cached record answers; without one, and on a
    // refusal, the failure reaches the caller. May outlive the datasource.
    QCoro::Task<OrgRequisites> get() const;

private:
    std::shared_ptr<BackendApiClient> m_client;
    QString m_tenantId;
    std::shared_ptr<AppDatabase> m_database;
};

} // namespace lapidor
