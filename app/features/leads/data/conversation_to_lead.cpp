/*
 * Turns a conversation into a lead without making duplicates. A run ends at the first step that
 * applies: the conversation already has a lead, an open lead matches by conversation id or phone,
 * or a new lead is created and then distributed. Linking and creating go through the conversation
 * leads store; the recent leads come from a function given at construction.
 */
#include "features/leads/data/conversation_to_lead.h"

#include "core/state/async_value.h"
#include "core/utils/display_time.h"
#include "core/utils/errors.h"
#include "features/customers/domain/phone_key.h"

#include <QLoggingCategory>

#include <algorithm>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcConversationToLead, "lapidor.leads.conversations", QtWarningMsg)

} // namespace

LeadSource leadSourceForChannel(MessageChannel channel)
{
    return channel == MessageChannel::direct ? LeadSource::phone : LeadSource::messenger;
}

Json leadFieldsFromConversation(const Conversation &conversation)
{
    // Lead times are office wall-clock times: a message's UTC stamp is written in local time.
    return newLeadFields(conversation.titleFallback(), staffReadTime(conversation.createdAt),
        conversation.phone, leadSourceForChannel(conversation.channel), std::nullopt,
        conversation.id);
}

std::optional<Lead> matchOpenLead(const Conversation &conversation, const QList<Lead> &leads)
{
    QList<Lead> open;
    for (const Lead &lead : leads) {
        // Closed leads are left out before matching, so a customer who writes again after a closed
        // deal gets a new lead.
        if (!isClosedLeadStage(lead.stage))
            open.append(lead);
    }
    // Latest first, so the first hit in either loop below is the latest one. Leads received at the
    // same moment keep the order of the input list.
    std::stable_sort(open.begin(), open.end(),
        [](const Lead &a, const Lead &b) { return a.receivedAt > b.receivedAt; });
    // This pass finishes before phones are looked at: a 09:00 lead with this conversation's id
    // wins over a 12:00 lead that only shares the phone.
    for (const Lead &lead : open) {
        if (lead.conversationId && *lead.conversationId == conversation.id)
            return lead;
    }
    const std::optional<QString> key = phoneKey(conversation.phone);
    if (!key)
        return std::nullopt;
    for (const Lead &lead : open) {
        // The key is known to be present here, so a lead whose phone yields no key cannot match.
        if (phoneKey(lead.phone) == key)
            return lead;
    }
    return std::nullopt;
}

ConversationToLead::ConversationToLead(RecentLeads recentLeads,
    std::shared_ptr<ConversationLeadsStore> conversationLeadsStore, Distribute distribute)
    : m_recentLeads(std::move(recentLeads))
    , m_conversationLeadsStore(std::move(conversationLeadsStore))
    , m_distribute(std::move(distribute))
{ }

QCoro::Task<ConversationToLeadResult> ConversationToLead::run(Conversation conversation)
{
    // Nothing is read or written in this case, and attachedTo stays empty.
    if (conversation.leadId)
        co_return ConversationToLeadResult { std::nullopt, *conversation.leadId };
    // The collaborators are kept for the whole run, whatever happens to this object.
    const RecentLeads recentLeads = m_recentLeads;
    const auto store = m_conversationLeadsStore;
    const Distribute distribute = m_distribute;

    const QList<Lead> leads = co_await recentLeads();
    if (const std::optional<Lead> match = matchOpenLead(conversation, leads)) {
        co_await store->attach(conversation, match->id);
        co_return ConversationToLeadResult { match, match->id };
    }
    // The conversation is copied, not moved, because both arguments read it and their order of
    // evaluation is unspecified.
    const QString id
        = co_await store->createFrom(conversation, leadFieldsFromConversation(conversation));
    if (id.isEmpty())
        throw StateError(emptyLeadIdText());
    if (distribute) {
        // By now the lead is stored, so an error passed on would make a finished conversion look
        // failed to the caller.
        try {
            co_await distribute(id);
        } catch (...) {
            qCWarning(lcConversationToLead).noquote()
                << "lead distribution failed:" << describeError(std::current_exception());
        }
    }
    co_return ConversationToLeadResult { std::nullopt, id };
}

} // namespace lapidor
