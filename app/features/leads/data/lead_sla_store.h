#pragma once

#include "core/utils/json.h"
#include "features/leads/domain/lead_sla.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace lapidor {

class BackendApiClient;
class Clock;

// The organisation's first-touch settings.
class LeadSlaStore
{
public:
    virtual ~LeadSlaStore() = default;
    virtual QCoro::Task<LeadSlaSettings> load() = 0;
    virtual QCoro::Task<void> save(LeadSlaSettings settings) = 0;
};

// GET and PUT "/settings/leadSla" with the settings under "value". Failures pass unchanged.
class BackendLeadSlaStore final : public LeadSlaStore
{
public:
    explicit BackendLeadSlaStore(std::shared_ptr<BackendApiClient> client);

    // The default when the answer's "value" is no object.
    QCoro::Task<LeadSlaSettings> load() override;
    QCoro::Task<void> save(LeadSlaSettings settings) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
};

// Records the first touch on a lead.
class LeadTouchStore
{
public:
    virtual ~LeadTouchStore() = default;
    // True when the touch was written; false, with nothing written, when the lead is missing,
    // unreadable, closed or touched already.
    virtual QCoro::Task<bool> recordFirstTouch(QString leadId, QString source) = 0;
};

// Reads the lead document, merges the touch fields in and writes it back, without a history
// entry. A write refused because a colleague changed the document meanwhile (409) is tried
// once more on a fresh read; other failures, and a second refusal, pass unchanged.
class BackendLeadTouchStore final : public LeadTouchStore
{
public:
    BackendLeadTouchStore(
        std::shared_ptr<BackendApiClient> client, QString userId, std::shared_ptr<Clock> clock);

    QCoro::Task<bool> recordFirstTouch(QString leadId, QString source) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
    QString m_userId;
    std::shared_ptr<Clock> m_clock;
};

} // namespace lapidor
