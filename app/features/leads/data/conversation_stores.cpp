/*
 * REST access to conversations and their messages. Each method builds its path, sends one request
 * through the shared client and turns the JSON answer into domain records; nothing is kept between
 * calls. Reads let client failures through as they are, while writes pass through rejectAsState.
 * The clock supplies the moment handed to the record parsers.
 */
#include "features/leads/data/conversation_stores.h"

#include "core/network/backend_api_client.h"
#include "core/network/backend_rejection.h"
#include "core/network/path_encoding.h"

namespace lapidor {

QString conversationPath(const QString &conversationId)
{
    return QStringLiteral("/messaging/conversations/") + encodePathSegment(conversationId);
}

QCoro::Task<QList<Conversation>> conversationsOfLead(
    std::shared_ptr<BackendApiClient> client, DateTime readAt, QString leadId)
{
    co_return co_await client->getDecoded(QStringLiteral("/messaging/conversations"),
        { { QStringLiteral("leadId"), std::move(leadId) } },
        [readAt](const Json &answer) { return conversationsFromItems(answer, readAt); });
}

BackendConversationsStore::BackendConversationsStore(
    std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock)
    : m_client(std::move(client))
    , m_clock(std::move(clock))
{ }

QCoro::Task<QList<Conversation>> BackendConversationsStore::recent()
{
    // Copied into the coroutine frame before the first suspension: after it the store may be gone,
    // and the members with it. The other methods here do the same.
    const auto client = m_client;
    const auto clock = m_clock;
    // Taken before the request, so all records of one answer that lack a time get the same moment.
    const DateTime readAt = clock->now();
    co_return co_await client->getDecoded(QStringLiteral("/messaging/conversations"), {},
        [readAt](const Json &answer) { return conversationsFromItems(answer, readAt); });
}

QCoro::Task<void> BackendConversationsStore::markRead(QString conversationId)
{
    const auto client = m_client;
    // The path is built before the call, so an empty id throws here and nothing is sent.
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
    const DateTime readAt = clock->now();
    co_return co_await client->getDecoded(
        conversationPath(conversationId) + QStringLiteral("/messages"), {},
        [readAt](const Json &answer) { return messagesFromItems(answer, readAt); });
}

QCoro::Task<ChatMessage> BackendMessagesStore::send(Conversation conversation,
    std::optional<QString> authorId, std::optional<QString> authorName, QString text,
    QString idempotencyKey)
{
    const auto client = m_client;
    const auto clock = m_clock;
    const QString path = conversationPath(conversation.id) + QStringLiteral("/messages");
    // The author fields are optionals, so a reply without a known author still goes through the
    // same body.
    const Json body { { "text", text }, { "channel", MessageChannelX::wire(conversation.channel) },
        { "authorId", authorId }, { "authorName", authorName } };
    const Json answer = co_await rejectAsState(
        client->postJson(path, body, {}, idempotencyKeyHeader(idempotencyKey)));
    // Unlike in the reads, the clock is asked after the answer has arrived, so a reply that comes
    // back without its time is dated by its receipt.
    co_return ChatMessage::fromJson(recordIdOf(answer), answer, clock->now());
}

} // namespace lapidor
