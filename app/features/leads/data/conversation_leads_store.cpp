/*
 * Makes a lead out of a conversation, or ties a conversation to an existing lead. Both ways end in
 * putLink, which writes the lead's id under the conversation's path. Making a lead takes two
 * requests in a fixed order, because the link needs the id that the first answer brings.
 */
#include "features/leads/data/conversation_leads_store.h"

#include "core/network/backend_api_client.h"
#include "core/network/backend_rejection.h"
#include "core/utils/errors.h"
#include "features/leads/data/conversation_stores.h"
#include "features/leads/domain/lead_activity.h"

namespace lapidor {

namespace {

QCoro::Task<void> putLink(
    std::shared_ptr<BackendApiClient> client, QString conversationId, QString leadId)
{
    const QString path = conversationPath(conversationId) + QStringLiteral("/lead");
    co_await rejectAsState(client->putJsonUnread(path, Json { { "leadId", leadId } }));
}

} // namespace

QString emptyConversationIdText()
{
    return QStringLiteral("Диалог пришёл без номера — обновите список обращений.");
}

QString emptyLeadIdText()
{
    return QStringLiteral("Обращение пришло без номера — обновите и повторите.");
}

BackendConversationLeadsStore::BackendConversationLeadsStore(
    std::shared_ptr<BackendApiClient> client, LeadActor actor, std::shared_ptr<Clock> clock)
    : m_client(std::move(client))
    , m_actor(std::move(actor))
    , m_clock(std::move(clock))
{ }

QCoro::Task<QString> BackendConversationLeadsStore::createFrom(
    Conversation conversation, Json fields)
{
    // Checked before the lead is made: it could not be linked afterwards.
    if (conversation.id.isEmpty())
        throw StateError(emptyConversationIdText());
    // A copy for the coroutine's own frame: the store's members are used only before the first
    // co_await, so the later link does not reach back into the store.
    const auto client = m_client;
    Json document = std::move(fields);
    document["history"] = Json::array({ initialLeadLogEntry(m_actor, m_clock->now()).toMap() });
    const Json answer = co_await rejectAsState(
        client->postJson(QStringLiteral("/leads"), Json { { "data", std::move(document) } }));
    const QString id = recordIdOf(answer);
    // Without an id there is nothing to link, so the call stops before the second request.
    if (id.isEmpty())
        throw StateError(emptyLeadIdText());
    co_await putLink(client, conversation.id, id);
    co_return id;
}

QCoro::Task<void> BackendConversationLeadsStore::attach(Conversation conversation, QString leadId)
{
    // Both ids are checked before anything is sent. An empty one gives a StateError with a text
    // for the user, which appears when the task is awaited.
    if (conversation.id.isEmpty())
        throw StateError(emptyConversationIdText());
    if (leadId.isEmpty())
        throw StateError(emptyLeadIdText());
    co_await putLink(m_client, conversation.id, leadId);
}

} // namespace lapidor
