#pragma once

#include "features/staff/domain/staff_admin.h"

#include <memory>

namespace lapidor {

class BackendApiClient;

// GET "/staff", PUT "/staff/<id>/access" and "/staff/<id>/active". Failures of the client
// pass unchanged.
class BackendStaffAdmin final : public StaffAdmin
{
public:
    explicit BackendStaffAdmin(std::shared_ptr<BackendApiClient> client);

    QCoro::Task<QList<StaffProfile>> listAll() override;
    QCoro::Task<void> setAccessUntil(QString id, QString byId, QString byName,
        std::optional<DateTime> previous, QString staffName,
        std::optional<DateTime> until) override;
    QCoro::Task<void> setActive(QString id, bool active, QString byId) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
};

} // namespace lapidor
