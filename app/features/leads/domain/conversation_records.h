#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace lapidor {

// The messenger a conversation or message belongs to; direct is a call or a visit.
enum class MessageChannel { telegram, whatsapp, viber, instagram, direct };

namespace MessageChannelX {
// The value of that name; any other text, and none, gives direct.
MessageChannel parse(const std::optional<QString> &text);
QString wire(MessageChannel channel);
QString label(MessageChannel channel);
// The Material icon of the inbox row.
QString icon(MessageChannel channel);
} // namespace MessageChannelX

enum class ConversationStatus { unassigned, open, snoozed, closed };

namespace ConversationStatusX {
// Unknown or none gives unassigned.
ConversationStatus parse(const std::optional<QString> &text);
QString wire(ConversationStatus status);
QString label(ConversationStatus status);
} // namespace ConversationStatusX

enum class MessageDirection { incoming, outgoing };

QString messageDirectionWire(MessageDirection direction);

enum class MessageStatus { queued, sent, delivered, read, failed };

namespace MessageStatusX {
// Unknown or none gives queued.
MessageStatus parse(const std::optional<QString> &text);
QString wire(MessageStatus status);
QString label(MessageStatus status);
} // namespace MessageStatusX

// One thread with one customer on one channel, as the server lists it.
struct Conversation
{
    QString id;
    std::optional<QString> externalId;
    MessageChannel channel = MessageChannel::direct;
    ConversationStatus status = ConversationStatus::unassigned;
    std::optional<QString> displayName;
    std::optional<QString> phone;
    std::optional<QString> username;
    std::optional<QString> customerId;
    std::optional<QString> orderId;
    std::optional<QString> leadId;
    std::optional<QString> assigneeId;
    DateTime createdAt;
    DateTime lastMessageAt;
    std::optional<QString> lastMessagePreview;
    int unreadCount = 0;
    std::optional<DateTime> snoozedUntil;

    // Texts count only when not empty; the names, the phone and the preview are cut to a sane
    // length. Dates that do not parse are absent, and the two required ones then take readAt; a
    // negative "unreadCount" reads as 0. TypeError when "unreadCount" is present and not a
    // number, or a number outside the integers.
    static Conversation fromJson(const QString &id, const Json &object, const DateTime &readAt);
    Json toJson() const;

    // The first of display name, user name and phone that is not blank, trimmed; else
    // "Без имени".
    QString titleFallback() const;
    // The title on screen: titleFallback, a phone in its display form.
    QString shownTitle() const;
    bool needsAttention(const DateTime &now) const;

    bool operator==(const Conversation &) const = default;
};

// One message of a thread.
struct ChatMessage
{
    QString id;
    MessageDirection direction = MessageDirection::outgoing;
    QString text;
    DateTime createdAt;
    MessageStatus status = MessageStatus::queued;
    std::optional<MessageChannel> channel;
    std::optional<QString> externalId;
    std::optional<QString> authorId;
    std::optional<QString> authorName;
    std::optional<QString> attachmentUrl;
    std::optional<QString> attachmentType;
    std::optional<QString> failureReason;

    // An incoming message is always delivered. The text, the author's name and the failure
    // reason are cut to a sane length. TypeError when an outgoing message's "status" or any
    // message's "channel" is present and neither null nor a text.
    static ChatMessage fromJson(const QString &id, const Json &object, const DateTime &readAt);
    Json toJson() const;

    bool hasAttachment() const;

    bool operator==(const ChatMessage &) const = default;
};

// The three views of the inbox, in the order of its chips.
enum class ConversationFilter { active, unassigned, closed };

inline constexpr std::array<ConversationFilter, 3> allConversationFilters {
    ConversationFilter::active, ConversationFilter::unassigned, ConversationFilter::closed
};

namespace ConversationFilterX {
QString label(ConversationFilter filter);
bool matches(ConversationFilter filter, const Conversation &conversation);
} // namespace ConversationFilterX

// The conversations the filter matches, latest message first (equal times keep the list's
// order).
QList<Conversation> applyConversationFilter(
    const QList<Conversation> &conversations, ConversationFilter filter);

// The reply trimmed; none when nothing is left.
std::optional<QString> normalizeReply(const QString &text);

// The list rule of the messaging reads: each object of "items" with its "id", record by
// record (readRecords: a mistyped element is skipped with a log line, one without an id kept
// with an empty id, a repeated id kept once); "items" missing or not a list gives none.
QList<Conversation> conversationsFromItems(const Json &answer, const DateTime &readAt);
QList<ChatMessage> messagesFromItems(const Json &answer, const DateTime &readAt);

// A record's id from its object: the "id" text, else empty.
QString recordIdOf(const Json &object);

} // namespace lapidor
