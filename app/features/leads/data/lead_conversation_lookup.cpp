/*
 * Finds one conversation for a lead in two steps: a read by conversation id, then, when that
 * yields nothing, the first entry of the lead's list. The class knows its two reads only as
 * functions, and the factory at the end binds them to the backend client and the clock.
 */
#include "features/leads/data/lead_conversation_lookup.h"

#include "core/network/backend_api_client.h"
#include "features/leads/data/conversation_stores.h"

namespace lapidor {

namespace {

// Parameters are taken by value because they must live in the coroutine frame; references could
// dangle once it suspends.
QCoro::Task<std::optional<Conversation>> fetchConversation(
    std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock, QString id)
{
    // Taken before the request, so the time handed to fromJson is not later than the answer.
    const DateTime readAt = clock->now();
    co_return co_await client->getDecoded(
        conversationPath(id), {}, [id, readAt](const Json &answer) -> std::optional<Conversation> {
            const auto data = answer.find("data");
            if (data == answer.end() || !data->is_object())
                return std::nullopt;
            const QString ownId = recordIdOf(*data);
            return Conversation::fromJson(ownId.isEmpty() ? id : ownId, *data, readAt);
        });
}

QCoro::Task<QList<Conversation>> fetchConversationsOfLead(
    std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock, QString leadId)
{
    co_return co_await conversationsOfLead(std::move(client), clock->now(), std::move(leadId));
}

} // namespace

LeadConversationLookup::LeadConversationLookup(ById conversationById, OfLead conversationsOfLead)
    : m_conversationById(std::move(conversationById))
    , m_conversationsOfLead(std::move(conversationsOfLead))
{ }

QCoro::Task<std::optional<Conversation>> LeadConversationLookup::find(LeadConversationKey key) const
{
    // Local copies keep both functions usable after a co_await, even if the lookup object is
    // destroyed while the search waits.
    const ById byId = m_conversationById;
    const OfLead ofLead = m_conversationsOfLead;
    if (key.conversationId) {
        if (std::optional<Conversation> found = co_await byId(*key.conversationId))
            co_return found;
    }
    // Without a lead id the query would name no lead and list every conversation.
    if (key.leadId.isEmpty())
        co_return std::nullopt;
    const QList<Conversation> ofTheLead = co_await ofLead(key.leadId);
    if (ofTheLead.isEmpty())
        co_return std::nullopt;
    co_return ofTheLead.first();
}

std::shared_ptr<LeadConversationLookup> backendLeadConversationLookup(
    std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock)
{
    // The lambdas share ownership of client and clock, which therefore live at least as long as
    // the lookup.
    return std::make_shared<LeadConversationLookup>(
        [client, clock](QString id) { return fetchConversation(client, clock, std::move(id)); },
        [client, clock](
            QString leadId) { return fetchConversationsOfLead(client, clock, std::move(leadId)); });
}

} // namespace lapidor
