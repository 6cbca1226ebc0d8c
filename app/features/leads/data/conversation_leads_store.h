#pragma once

#include "core/async/clock.h"
#include "core/utils/json.h"
#include "features/leads/domain/conversation_records.h"
#include "features/leads/domain/lead_codes.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace lapidor {

class BackendApiClient;

// Writes a lead made from a conversation and the conversation's link to a lead.
class ConversationLeadsStore
{
public:
    virtual ~ConversationLeadsStore() = default;
    // Creates the lead from the fields and links the conversation to it; gives the new id.
    virtual QCoro::Task<QString> createFrom(Conversation conversation, Json fields) = 0;
    // Links the conversation to the lead; the lead document is not written.
    virtual QCoro::Task<void> attach(Conversation conversation, QString leadId) = 0;
};

// Over REST. Refusals become state errors. A conversation without an id is refused before any
// write, and a creation whose answer names no lead before the link: nothing is linked to or
// from an empty id.
class BackendConversationLeadsStore final : public ConversationLeadsStore
{
public:
    BackendConversationLeadsStore(
        std::shared_ptr<BackendApiClient> client, LeadActor actor, std::shared_ptr<Clock> clock);

    // POST /leads with {"data": the fields and the first stage entry}, then PUT
    // /messaging/conversations/<id>/lead with {"leadId": the new id}.
    QCoro::Task<QString> createFrom(Conversation conversation, Json fields) override;
    // PUT /messaging/conversations/<id>/lead with {"leadId": leadId}.
    QCoro::Task<void> attach(Conversation conversation, QString leadId) override;

    const LeadActor &actor() const { return m_actor; }

private:
    std::shared_ptr<BackendApiClient> m_client;
    LeadActor m_actor;
    std::shared_ptr<Clock> m_clock;
};

// The refusals to link a conversation without an id, or to a lead without one.
QString emptyConversationIdText();
QString emptyLeadIdText();

} // namespace lapidor
