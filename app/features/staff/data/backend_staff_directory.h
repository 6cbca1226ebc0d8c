#pragma once

#include "features/staff/domain/staff_directory.h"

#include <memory>

namespace lapidor {

class BackendApiClient;

// GET "/users" of the active users, the first page of 500 only. Failures of the client pass
// unchanged; an "id" or "fullName" that is no text fails the whole list with a TypeError.
class BackendStaffDirectory final : public StaffDirectory
{
public:
    explicit BackendStaffDirectory(std::shared_ptr<BackendApiClient> client);

    QCoro::Task<QList<StaffEntry>> list() override;

private:
    std::shared_ptr<BackendApiClient> m_client;
};

} // namespace lapidor
