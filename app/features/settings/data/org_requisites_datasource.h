#pragma once

#include "core/network/backend_api_client.h"
#include "features/settings/domain/org_requisites.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace lapidor {

// Fetches the current tenant's requisites. Holds the shared client and the tenant id (empty
// without a tenant); owns neither.
class OrgRequisitesDatasource
{
public:
    OrgRequisitesDatasource(std::shared_ptr<BackendApiClient> client, QString tenantId);

    const QString &tenantId() const { return m_tenantId; }

    // GET /settings/orgRequisites, read from the answer's "value" object; empty() without a
    // tenant (no request) or when "value" is not an object. Failures of the request and
    // TypeErrors of the record reach the caller. May outlive the datasource.
    QCoro::Task<OrgRequisites> get() const;

private:
    std::shared_ptr<BackendApiClient> m_client;
    QString m_tenantId;
};

} // namespace lapidor
