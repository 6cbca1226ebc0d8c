#pragma once

#include "features/leads/domain/lead.h"
#include "features/leads/domain/lead_activity.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace lapidor {

class BackendApiClient;
class Clock;

// Notes and call outcomes recorded on a lead, their corrections and removals.
class LeadActivityStore
{
public:
    virtual ~LeadActivityStore() = default;
    // at is the new activity's moment and identity: a retry of the same record passes the same
    // one, and an activity already stored with it (its answer was lost) is not added again.
    virtual QCoro::Task<void> add(QString leadId, LeadActivityKind kind, QString body, DateTime at) = 0;
    // activity as shown in the feed.
    virtual QCoro::Task<void> edit(QString leadId, LeadActivity activity, QString newBody) = 0;
    virtual QCoro::Task<void> remove(QString leadId, LeadActivity activity) = 0;
};

// Over the REST client by read, merge and write of the whole lead document: a new activity is
// appended to "activities", a correction or removal to its list in "activityEdits"; the stored
// activity itself is never rewritten. The recording rules refuse before any request; a refusal
// of the write (400, 403, 409) becomes a StateError; other failures pass unchanged.
class BackendLeadActivityStore final : public LeadActivityStore
{
public:
    BackendLeadActivityStore(std::shared_ptr<BackendApiClient> client, LeadActor actor, bool isHead,
        std::shared_ptr<Clock> clock);

    QCoro::Task<void> add(QString leadId, LeadActivityKind kind, QString body, DateTime at) override;
    QCoro::Task<void> edit(QString leadId, LeadActivity activity, QString newBody) override;
    QCoro::Task<void> remove(QString leadId, LeadActivity activity) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
    LeadActor m_actor;
    bool m_isHead = false;
    std::shared_ptr<Clock> m_clock;
};

} // namespace lapidor
