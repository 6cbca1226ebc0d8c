#pragma once

#include "core/async/clock.h"
#include "features/leads/domain/conversation_records.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace lapidor {

class BackendApiClient;

// Which lead's conversation to find: by the lead's own conversation id first, else by the
// lead.
struct LeadConversationKey
{
    std::optional<QString> conversationId;
    QString leadId;

    friend bool operator==(const LeadConversationKey &, const LeadConversationKey &) = default;
    friend auto operator<=>(const LeadConversationKey &a, const LeadConversationKey &b)
    {
        if (const auto c = a.leadId.compare(b.leadId); c != 0)
            return c <=> 0;
        return a.conversationId.value_or(QString()).compare(b.conversationId.value_or(QString()))
            <=> 0;
    }
};

// Finds the conversation of a lead.
class LeadConversationLookup
{
public:
    using ById = std::function<QCoro::Task<std::optional<Conversation>>(QString id)>;
    using OfLead = std::function<QCoro::Task<QList<Conversation>>(QString leadId)>;

    LeadConversationLookup(ById conversationById, OfLead conversationsOfLead);

    // The conversation of the key's id when the server knows it, else the lead's first one;
    // a failure of the by-id read ends the search.
    QCoro::Task<std::optional<Conversation>> find(LeadConversationKey key) const;

private:
    ById m_conversationById;
    OfLead m_conversationsOfLead;
};

// By id: GET /messaging/conversations/<id>, its "data" object; of a lead: GET
// /messaging/conversations?leadId=<id>, its "items".
std::shared_ptr<LeadConversationLookup> backendLeadConversationLookup(
    std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock);

} // namespace lapidor
