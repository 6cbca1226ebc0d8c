#pragma once

#include "core/network/backend_api_client.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

// Where the audit log comes from.
class AuditRemoteDatasource
{
public:
    virtual ~AuditRemoteDatasource() = default;

    // One page of events matching the filters, as the server's JSON object.
    virtual QCoro::Task<Json> list(std::optional<QString> entity, std::optional<DateTime> from,
        int page, std::optional<DateTime> to) = 0;
};

// GET /audit through the shared client, 50 events a page.
class AuditBackendDatasource : public AuditRemoteDatasource
{
public:
    explicit AuditBackendDatasource(std::shared_ptr<BackendApiClient> client);

    QCoro::Task<Json> list(std::optional<QString> entity, std::optional<DateTime> from, int page,
        std::optional<DateTime> to) override;

    // The query list() sends: "from" is the instant given, "to" the end of its local day,
    // both in UTC; a page below 1 is page 1; absent values are left out.
    static QueryParams query(const std::optional<QString> &entity,
        const std::optional<DateTime> &from, int page, const std::optional<DateTime> &to);

private:
    std::shared_ptr<BackendApiClient> m_client;
};

} // namespace lapidor
