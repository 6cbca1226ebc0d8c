#include "features/leads/data/conversation_stores.h"

#include "core/network/backend_api_client.h"
#include "core/network/backend_rejection.h"
#include "core/network/path_encoding.h"

namespace lapidor {

QString conversationPath(const QString &conversationId)
{
    return QStringLiteral("/messaging/conversations/") + encodePathSegment(conversationId);
}

BackendConversationsStore::BackendConversationsStore(
    std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock)
    : m_client(std::move(client))
    , m_clock(std::move(clock))
{ }

QCoro::Task<QList<Conversation>> BackendConversationsStore::recent()
{
    const auto client = m_client;
    const auto clock = m_clock;
    const Json answer = co_await client->getJson(QStringLiteral("/messaging/conversations"));
    co_return conversationsFromItems(answer, clock->now());
}

QCoro::Task<void> BackendConversationsStore::markRead(QString conversationId)
{
    const auto client = m_client;
    const QString path = conversationPath(conversationId) + QStringLiteral("/read");
    co_await rejectAsState(client->putJsonUnread(path, Json::object()));
}

BackendMessagesStore::BackendMessagesStore(
    std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock)
    : m_client(std::move(client))
    , m_clock(std::move(clock))
{ }

QCoro::Task<QList<ChatMessage>> BackendMessagesStore::history(QString conversationId)
{
    const auto client = m_client;
    const auto clock = m_clock;
    const Json answer
        = co_await client->getJson(conversationPath(conversationId) + QStringLiteral("/messages"));
    co_return messagesFromItems(answer, clock->now());
}

QCoro::Task<ChatMessage> BackendMessagesStore::send(Conversation conversation,
    std::optional<QString> authorId, std::optional<QString> authorName, QString text,
    QString idempotencyKey)
{
    const auto client = m_client;
    const auto clock = m_clock;
    const QString path = conversationPath(conversation.id) + QStringLiteral("/messages");
    const Json body { { "text", text }, { "channel", MessageChannelX::wire(conversation.channel) },
        { "authorId", authorId }, { "authorName", authorName } };
    const Json answer = co_await rejectAsState(
        client->postJson(path, body, {}, idempotencyKeyHeader(idempotencyKey)));
    co_return ChatMessage::fromJson(recordIdOf(answer), answer, clock->now());
}

} // namespace lapidor
