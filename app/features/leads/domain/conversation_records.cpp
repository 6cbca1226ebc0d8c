/*
 * Translates conversations and chat messages between JSON and their records, and holds the rules
 * for titling, filtering and ordering them. A server answer enters through the two list functions
 * at the end, which take the id out of each element and let the record's fromJson read the rest.
 * Reading is mostly lenient: unknown words fall back to a default and missing dates to the reading
 * time, but some fields throw on a wrong type. The wire functions hold the enum spellings for both
 * directions, as parse compares against them.
 */
#include "features/leads/domain/conversation_records.h"

#include "core/utils/errors.h"
#include "core/utils/json_records.h"
#include "features/customers/domain/phone_key.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lapidor {

namespace {

// A text of at least one character; anything else is absent.
std::optional<QString> optionalText(const Json &object, std::string_view key)
{
    return jsonNonEmptyText(object, key);
}

// A text people read (a name, a preview): the optional text rule, cut to a sane length.
std::optional<QString> shownText(const Json &object, std::string_view key)
{
    const std::optional<QString> text = jsonNonEmptyText(object, key);
    return text ? std::optional<QString>(saneText(*text)) : std::nullopt;
}

// A message body keeps more than a name: longer than a message any of the messengers carries.

// A date-time text that parses, kept in the zone it names; anything else is absent.
std::optional<DateTime> optionalDate(const Json &object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return DateTime::tryParse(QString::fromStdString(it->get<std::string>()));
}

// A present value that must be a text when it is not null.
std::optional<QString> strictText(const Json &object, std::string_view key)
{
    return jsonOptString(object, key);
}

// A JSON number cut towards zero; one outside the integers reads as the wrong type.
int truncatedCount(const Json &object, std::string_view key)
{
    const std::optional<double> value = jsonOptNum(object, key);
    // Absent or null counts as zero.
    if (!value)
        return 0;
    // Cuts the fraction and keeps the sign: 3.9 becomes 3 and -2.7 becomes -2.
    const double cut = std::trunc(*value);
    // The check has to come before the cast, since converting a double outside the int range is
    // undefined behaviour. NaN needs isfinite because it passes both comparisons; 3000000000 is
    // above 2147483647 and throws.
    if (!std::isfinite(cut) || cut < double(std::numeric_limits<int>::min())
        || cut > double(std::numeric_limits<int>::max()))
        throw TypeError(QStringLiteral("\"%1\" is out of the integer range")
                            .arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    return int(cut);
}

// Text of spaces alone counts as blank too. The records keep such text as it was read; it is the
// rules below that treat it as missing.
bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// An absent value leaves its key out instead of writing null, which reads back as absent.
void putOptional(Json &json, const char *key, const std::optional<QString> &value)
{
    if (value)
        json[key] = *value;
}

} // namespace

// ---- MessageChannel ----

namespace MessageChannelX {

// Compares exactly, case included: "viber" is found, while "Viber" falls through to direct. A new
// channel has to join this list as well as the switches, or its own wire text would read back as
// direct.
MessageChannel parse(const std::optional<QString> &text)
{
    if (text) {
        for (const MessageChannel channel : { MessageChannel::telegram, MessageChannel::whatsapp,
                 MessageChannel::viber, MessageChannel::instagram, MessageChannel::direct }) {
            if (*text == wire(channel))
                return channel;
        }
    }
    return MessageChannel::direct;
}

QString wire(MessageChannel channel)
{
    // There is no default branch, so compilers can warn about an enumerator left out. Direct
    // breaks out to the last return, which also answers for a value outside the enum.
    switch (channel) {
    case MessageChannel::telegram:
        return QStringLiteral("telegram");
    case MessageChannel::whatsapp:
        return QStringLiteral("whatsapp");
    case MessageChannel::viber:
        return QStringLiteral("viber");
    case MessageChannel::instagram:
        return QStringLiteral("instagram");
    case MessageChannel::direct:
        break;
    }
    return QStringLiteral("direct");
}

QString label(MessageChannel channel)
{
    switch (channel) {
    case MessageChannel::telegram:
        return QStringLiteral("Telegram");
    case MessageChannel::whatsapp:
        return QStringLiteral("WhatsApp");
    case MessageChannel::viber:
        return QStringLiteral("Viber");
    case MessageChannel::instagram:
        return QStringLiteral("Instagram");
    case MessageChannel::direct:
        break;
    }
    // Direct stands for contact without a messenger: the label reads "call / visit".
    return QStringLiteral("Звонок / визит");
}

QString icon(MessageChannel channel)
{
    switch (channel) {
    case MessageChannel::telegram:
        return QStringLiteral("send");
    case MessageChannel::whatsapp:
        return QStringLiteral("chat_bubble");
    case MessageChannel::viber:
        return QStringLiteral("phone_in_talk");
    case MessageChannel::instagram:
        return QStringLiteral("camera_alt");
    case MessageChannel::direct:
        break;
    }
    return QStringLiteral("storefront");
}

} // namespace MessageChannelX

// ---- ConversationStatus ----

namespace ConversationStatusX {

ConversationStatus parse(const std::optional<QString> &text)
{
    if (text) {
        for (const ConversationStatus status :
            { ConversationStatus::open, ConversationStatus::snoozed, ConversationStatus::closed }) {
            if (*text == wire(status))
                return status;
        }
    }
    // An unknown or missing status becomes unassigned, which needsAttention reports as true, so
    // such a conversation is brought to notice and not hidden.
    return ConversationStatus::unassigned;
}

QString wire(ConversationStatus status)
{
    switch (status) {
    case ConversationStatus::open:
        return QStringLiteral("open");
    case ConversationStatus::snoozed:
        return QStringLiteral("snoozed");
    case ConversationStatus::closed:
        return QStringLiteral("closed");
    case ConversationStatus::unassigned:
        break;
    }
    return QStringLiteral("unassigned");
}

QString label(ConversationStatus status)
{
    switch (status) {
    case ConversationStatus::open:
        return QStringLiteral("В работе");
    case ConversationStatus::snoozed:
        return QStringLiteral("Отложено");
    case ConversationStatus::closed:
        return QStringLiteral("Закрыто");
    case ConversationStatus::unassigned:
        break;
    }
    return QStringLiteral("Новое");
}

} // namespace ConversationStatusX

// ChatMessage::fromJson compares with its own "incoming" literal, so the two spellings have to
// change together.
QString messageDirectionWire(MessageDirection direction)
{
    return direction == MessageDirection::incoming ? QStringLiteral("incoming")
                                                   : QStringLiteral("outgoing");
}

// ---- MessageStatus ----

namespace MessageStatusX {

MessageStatus parse(const std::optional<QString> &text)
{
    if (text) {
        for (const MessageStatus status : { MessageStatus::sent, MessageStatus::delivered,
                 MessageStatus::read, MessageStatus::failed }) {
            if (*text == wire(status))
                return status;
        }
    }
    // An unknown word reads as queued, and label then shows the message as still being sent.
    return MessageStatus::queued;
}

QString wire(MessageStatus status)
{
    switch (status) {
    case MessageStatus::sent:
        return QStringLiteral("sent");
    case MessageStatus::delivered:
        return QStringLiteral("delivered");
    case MessageStatus::read:
        return QStringLiteral("read");
    case MessageStatus::failed:
        return QStringLiteral("failed");
    case MessageStatus::queued:
        break;
    }
    return QStringLiteral("queued");
}

QString label(MessageStatus status)
{
    switch (status) {
    case MessageStatus::sent:
        return QStringLiteral("Отправлено");
    case MessageStatus::delivered:
        return QStringLiteral("Доставлено");
    case MessageStatus::read:
        return QStringLiteral("Прочитано");
    case MessageStatus::failed:
        return QStringLiteral("Не отправлено");
    case MessageStatus::queued:
        break;
    }
    return QStringLiteral("Отправляется");
}

} // namespace MessageStatusX

// ---- Conversation ----

Conversation Conversation::fromJson(const QString &id, const Json &object, const DateTime &readAt)
{
    // The id comes from the caller; an "id" inside the object is not looked at here. Texts and
    // dates of a wrong type read as absent, but an unread count outside the int range throws and
    // no conversation results.
    Conversation c;
    c.id = id;
    c.externalId = optionalText(object, "externalId");
    // The lenient reader is used here: a number in place of the channel gives direct, not a
    // failure.
    c.channel = MessageChannelX::parse(optionalText(object, "channel"));
    c.status = ConversationStatusX::parse(optionalText(object, "status"));
    c.displayName = shownText(object, "displayName");
    c.phone = shownText(object, "phone");
    c.username = shownText(object, "username");
    // The ids are taken whole, without the length cut of the shown texts, because a shortened id
    // would no longer match its record.
    c.customerId = optionalText(object, "customerId");
    c.orderId = optionalText(object, "orderId");
    c.leadId = optionalText(object, "leadId");
    c.assigneeId = optionalText(object, "assigneeId");
    c.createdAt = optionalDate(object, "createdAt").value_or(readAt);
    // Without a date the conversation counts as active at the reading time, which puts it ahead of
    // older ones in the newest-first order of applyConversationFilter.
    c.lastMessageAt = optionalDate(object, "lastMessageAt").value_or(readAt);
    c.lastMessagePreview = shownText(object, "lastMessagePreview");
    // A count is never negative: a negative one reads as absent.
    c.unreadCount = std::max(truncatedCount(object, "unreadCount"), 0);
    c.snoozedUntil = optionalDate(object, "snoozedUntil");
    return c;
}

// The id is not written, so whoever stores the object has to carry it separately. The enums, both
// dates and the unread count are present in the output whatever their values.
Json Conversation::toJson() const
{
    Json json = Json::object();
    json["channel"] = MessageChannelX::wire(channel);
    json["status"] = ConversationStatusX::wire(status);
    json["createdAt"] = createdAt.toIso8601();
    json["lastMessageAt"] = lastMessageAt.toIso8601();
    json["unreadCount"] = unreadCount;
    putOptional(json, "externalId", externalId);
    putOptional(json, "displayName", displayName);
    putOptional(json, "phone", phone);
    putOptional(json, "username", username);
    putOptional(json, "customerId", customerId);
    putOptional(json, "orderId", orderId);
    putOptional(json, "leadId", leadId);
    putOptional(json, "assigneeId", assigneeId);
    putOptional(json, "lastMessagePreview", lastMessagePreview);
    if (snoozedUntil)
        json["snoozedUntil"] = snoozedUntil->toIso8601();
    // Written as false for each conversation; fromJson does not read it back.
    json["deleted"] = false;
    return json;
}

// Takes the first name that is not blank, in the order display name, username, phone, and trims
// it. A display name of two spaces and a username " anna " give "anna".
QString Conversation::titleFallback() const
{
    // The list holds pointers to the members, which avoids copying three optional strings.
    for (const std::optional<QString> *name : { &displayName, &username, &phone }) {
        if (!isBlank(*name))
            return (*name)->trimmed();
    }
    return QStringLiteral("Без имени");
}

QString Conversation::shownTitle() const
{
    // Formats the phone in just the case where titleFallback would have picked it. The condition
    // mirrors the order of names there, so a change of that order has to be made here too.
    if (isBlank(displayName) && isBlank(username) && !isBlank(phone))
        return phoneDisplayText(*phone);
    return titleFallback();
}

// The status decides before the unread count does: a closed conversation with five unread messages
// needs no attention, an unassigned one with none does, and an open one depends on the count.
bool Conversation::needsAttention(const DateTime &now) const
{
    switch (status) {
    case ConversationStatus::closed:
        return false;
    case ConversationStatus::snoozed:
        // True from the very moment the snooze ends: with an end at 09:00 it is false at 08:59 and
        // true at 09:00. A snooze without an end stays quiet, and unread messages do not wake it.
        return snoozedUntil && !(now < *snoozedUntil);
    case ConversationStatus::unassigned:
        return true;
    case ConversationStatus::open:
        break;
    }
    return unreadCount > 0;
}

// ---- ChatMessage ----

ChatMessage ChatMessage::fromJson(const QString &id, const Json &object, const DateTime &readAt)
{
    ChatMessage m;
    m.id = id;
    const auto direction = object.find("direction");
    // Anything but the exact text "incoming" makes the message outgoing, a missing direction or a
    // wrong type included.
    m.direction = direction != object.end() && direction->is_string()
            && direction->get<std::string>() == "incoming"
        ? MessageDirection::incoming
        : MessageDirection::outgoing;
    // A missing or non-text body leaves the text at its default and the message is still kept. The
    // long limit applies here, as a body may run longer than a name.
    const auto text = object.find("text");
    if (text != object.end() && text->is_string())
        m.text = saneText(QString::fromStdString(text->get<std::string>()), saneLongTextLength);
    m.createdAt = optionalDate(object, "createdAt").value_or(readAt);
    // The direction must be known by now. An incoming message counts as delivered whatever its
    // record says, and its status field is not even read; for an outgoing one the strict reader
    // applies.
    m.status = m.direction == MessageDirection::incoming
        ? MessageStatus::delivered
        : MessageStatusX::parse(strictText(object, "status"));
    // No channel in the record leaves the field unset, which differs from an unknown word: that
    // one is parsed and becomes direct.
    if (const std::optional<QString> channel = strictText(object, "channel"))
        m.channel = MessageChannelX::parse(channel);
    m.externalId = optionalText(object, "externalId");
    m.authorId = optionalText(object, "authorId");
    m.authorName = shownText(object, "authorName");
    m.attachmentUrl = optionalText(object, "attachmentUrl");
    m.attachmentType = optionalText(object, "attachmentType");
    m.failureReason = shownText(object, "failureReason");
    return m;
}

Json ChatMessage::toJson() const
{
    Json json = Json::object();
    json["direction"] = messageDirectionWire(direction);
    json["text"] = text;
    json["createdAt"] = createdAt.toIso8601();
    json["status"] = MessageStatusX::wire(status);
    // An unset channel is left out, so reading the message back keeps it apart from one marked
    // direct.
    if (channel)
        json["channel"] = MessageChannelX::wire(*channel);
    putOptional(json, "externalId", externalId);
    putOptional(json, "authorId", authorId);
    putOptional(json, "authorName", authorName);
    putOptional(json, "attachmentUrl", attachmentUrl);
    putOptional(json, "attachmentType", attachmentType);
    putOptional(json, "failureReason", failureReason);
    json["deleted"] = false;
    return json;
}

// Goes by the address alone: an attachment type without an address does not count, and neither
// does an address of spaces.
bool ChatMessage::hasAttachment() const
{
    return !isBlank(attachmentUrl);
}

// ---- Filter and lists ----

namespace ConversationFilterX {

QString label(ConversationFilter filter)
{
    switch (filter) {
    case ConversationFilter::unassigned:
        return QStringLiteral("Не назначено");
    case ConversationFilter::closed:
        return QStringLiteral("Закрытые");
    case ConversationFilter::active:
        break;
    }
    return QStringLiteral("В работе");
}

// The filters overlap. An open conversation without an assignee matches both active and
// unassigned, since the assignee decides here and not the unassigned status; a closed one matches
// closed alone, even if nobody was assigned.
bool matches(ConversationFilter filter, const Conversation &conversation)
{
    const bool closed = conversation.status == ConversationStatus::closed;
    switch (filter) {
    case ConversationFilter::unassigned:
        return !closed && isBlank(conversation.assigneeId);
    case ConversationFilter::closed:
        return closed;
    case ConversationFilter::active:
        break;
    }
    return !closed;
}

} // namespace ConversationFilterX

// Returns a new list, newest message first, and leaves the given one as it was.
QList<Conversation> applyConversationFilter(
    const QList<Conversation> &conversations, ConversationFilter filter)
{
    QList<Conversation> matching;
    for (const Conversation &conversation : conversations) {
        if (ConversationFilterX::matches(filter, conversation))
            matching.append(conversation);
    }
    // The stable sort keeps conversations with equal times in their given order, so they do not
    // change places between calls. The comparison has to stay strict: with >= two equal times
    // would each come before the other, which the sort does not allow.
    std::stable_sort(
        matching.begin(), matching.end(), [](const Conversation &a, const Conversation &b) {
            return a.lastMessageAt > b.lastMessageAt;
        });
    return matching;
}

// Trims the ends and keeps spaces and line breaks inside the text: "  ok \n" becomes "ok". None
// means that there is nothing to send.
std::optional<QString> normalizeReply(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// A missing or non-text id gives an empty string and no exception, which leaves the decision about
// such a record to the caller.
QString recordIdOf(const Json &object)
{
    const auto id = object.find("id");
    if (id == object.end() || !id->is_string())
        return QString();
    return QString::fromStdString(id->get<std::string>());
}

namespace {

// Record needs a static fromJson taking id, object and reading time, and an id member. An element
// that is not an object yields no record. The reading time may be captured by reference because
// the list is complete before this returns.
template <typename Record>
QList<Record> recordsFromItems(const Json &answer, const DateTime &readAt, QStringView what)
{
    return readRecords(
        jsonListMember(answer, "items"), what,
        [&readAt](const Json &element) -> std::optional<Record> {
            if (!element.is_object())
                return std::nullopt;
            return Record::fromJson(recordIdOf(element), element, readAt);
        },
        [](const Record &record) { return record.id; });
}

} // namespace

// One reading time serves the whole answer, so conversations without a date get equal times and
// keep the server's order among themselves when sorted.
QList<Conversation> conversationsFromItems(const Json &answer, const DateTime &readAt)
{
    return recordsFromItems<Conversation>(answer, readAt, u"conversation");
}

QList<ChatMessage> messagesFromItems(const Json &answer, const DateTime &readAt)
{
    return recordsFromItems<ChatMessage>(answer, readAt, u"chat message");
}

} // namespace lapidor
