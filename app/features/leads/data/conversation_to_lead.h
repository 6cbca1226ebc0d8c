#pragma once

#include "features/leads/data/conversation_leads_store.h"
#include "features/leads/domain/conversation_records.h"
#include "features/leads/domain/lead.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace lapidor {

// phone for a call or visit, messenger for every messenger.
LeadSource leadSourceForChannel(MessageChannel channel);

// The fields of a lead made from the conversation: its name, creation time, phone, source and
// id.
Json leadFieldsFromConversation(const Conversation &conversation);

// The open lead the conversation belongs to: the latest received one with its id, else the
// latest received one with the same phone key; none otherwise.
std::optional<Lead> matchOpenLead(const Conversation &conversation, const QList<Lead> &leads);

struct ConversationToLeadResult
{
    // The existing lead the conversation was linked to; none when it had a lead already or a
    // new one was made.
    std::optional<Lead> attachedTo;
    QString leadId;
};

// Puts a conversation into the funnel: links it to its open lead, or makes a lead and hands
// it out by the rotation.
class ConversationToLead
{
public:
    // The leads store's recent list.
    using RecentLeads = std::function<QCoro::Task<QList<Lead>>()>;
    // Hands a new lead to a manager (the distributor's assignNew without a creator).
    using Distribute = std::function<QCoro::Task<void>(QString leadId)>;

    ConversationToLead(RecentLeads recentLeads,
        std::shared_ptr<ConversationLeadsStore> conversationLeadsStore, Distribute distribute = {});

    // Failures of reading, linking and creating reach the caller; a failed distribution is
    // swallowed (the lead stays without an owner). No link is ever made to an empty id.
    QCoro::Task<ConversationToLeadResult> run(Conversation conversation);

    bool distributes() const { return static_cast<bool>(m_distribute); }

private:
    RecentLeads m_recentLeads;
    std::shared_ptr<ConversationLeadsStore> m_conversationLeadsStore;
    Distribute m_distribute;
};

} // namespace lapidor
