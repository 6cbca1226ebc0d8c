#pragma once

#include "core/async/clock.h"
#include "features/leads/domain/conversation_records.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

class BackendApiClient;

// The inbox as the server keeps it.
class ConversationsStore
{
public:
    virtual ~ConversationsStore() = default;
    virtual QCoro::Task<QList<Conversation>> recent() = 0;
    virtual QCoro::Task<void> markRead(QString conversationId) = 0;
};

// One thread's messages and the replies to it.
class MessagesStore
{
public:
    virtual ~MessagesStore() = default;
    // Oldest first, as the server lists them.
    virtual QCoro::Task<QList<ChatMessage>> history(QString conversationId) = 0;
    // The stored reply; the author is the signed-in user, none when nobody is. A reply sent
    // again after a failure passes the key of its first send, so that one whose answer was
    // lost is not stored twice; empty for a new reply.
    virtual QCoro::Task<ChatMessage> send(Conversation conversation,
        std::optional<QString> authorId, std::optional<QString> authorName, QString text,
        QString idempotencyKey)
        = 0;
};

// Over REST, no cache. Failures of the client reach the caller; refusals of a write become
// state errors. The clock only dates records that come without their times.
class BackendConversationsStore final : public ConversationsStore
{
public:
    BackendConversationsStore(
        std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock);

    // GET /messaging/conversations.
    QCoro::Task<QList<Conversation>> recent() override;
    // PUT /messaging/conversations/<id>/read with {}.
    QCoro::Task<void> markRead(QString conversationId) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
    std::shared_ptr<Clock> m_clock;
};

class BackendMessagesStore final : public MessagesStore
{
public:
    BackendMessagesStore(std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock);

    // GET /messaging/conversations/<id>/messages.
    QCoro::Task<QList<ChatMessage>> history(QString conversationId) override;
    // POST /messaging/conversations/<id>/messages; the answer is the new message.
    QCoro::Task<ChatMessage> send(Conversation conversation, std::optional<QString> authorId,
        std::optional<QString> authorName, QString text, QString idempotencyKey) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
    std::shared_ptr<Clock> m_clock;
};

// "/messaging/conversations/<id>" with the id encoded; an empty id is an ArgumentError, so
// that no request goes out without one.
QString conversationPath(const QString &conversationId);

// The conversations the server lists for a lead (GET /messaging/conversations with "leadId");
// readAt dates those that come without their times.
QCoro::Task<QList<Conversation>> conversationsOfLead(
    std::shared_ptr<BackendApiClient> client, DateTime readAt, QString leadId);

} // namespace lapidor
