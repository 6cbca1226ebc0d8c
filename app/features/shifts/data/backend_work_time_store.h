#pragma once

#include "features/shifts/data/work_time_store.h"

#include <memory>

namespace lapidor {

class BackendApiClient;

// The work days over the REST client, with nothing kept between calls.
class BackendWorkTimeStore final : public WorkTimeStore
{
public:
    explicit BackendWorkTimeStore(std::shared_ptr<BackendApiClient> client);

    // GET "/timesheet/days?userId=…&from=…&to=…"; the answer's "days", elements that are no
    // object or no readable day left out. REST failures and mistyped keys pass on.
    QCoro::Task<QList<WorkDay>> userDays(QString userId, QString from, QString to) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
};

} // namespace lapidor
