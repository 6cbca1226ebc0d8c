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
    // GET "/timesheet/month?ym=…", read as userDays reads its answer.
    QCoro::Task<QList<WorkDay>> monthDays(QString ym) override;
    // GET "/timesheet/approvals?ym=…&userId=…" (no userId when empty). Elements that are no
    // object are left out; a missing "ym" is the month asked, mistyped keys are TypeErrors.
    QCoro::Task<QList<WorkTimeApproval>> approvals(QString ym, QString userId = {}) override;
    // POST "/timesheet/days" {"id", "userId", "date", "month", "userName", "data"}.
    QCoro::Task<void> save(WorkDay day) override;
    // POST "/timesheet/approve" {"userId", "ym", "minutes", "approvedByName"}.
    QCoro::Task<void> approve(WorkTimeApproval approval) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
};

} // namespace lapidor
