/*
 * Converts proposal events to JSON and back, builds checked new ones and folds an order's event
 * list into a summary. Codes are what JSON holds and labels are Russian display texts; both come
 * from switches, while reading a code searches the matching list of all values, so a new enum
 * value needs its switch cases and its list entry together. An event enters through
 * KpEvent::fromJson, which gives none for one it cannot place, or through newKpEvent, which throws
 * instead. summarizeKp works on a sorted copy of such events and compares the last sending with
 * the estimate figures passed in.
 */
#include "features/orders/domain/kp_event.h"

#include "core/utils/errors.h"
#include "features/orders/domain/order_version.h"

#include <algorithm>

namespace lapidor {

namespace {

// Finds an enum value by running the code function over the given values and comparing texts, so
// reading and writing share one set of codes. A value absent from the list is never found, even if
// its code exists.
template <typename E>
std::optional<E> kpEnumFromCode(const Json &value, const QList<E> &all, QString (*code)(E))
{
    // Tested before asString, so a null, a number or an object gives none.
    if (!value.is_string())
        return std::nullopt;
    const QString text = asString(value);
    for (const E candidate : all) {
        if (code(candidate) == text)
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> kpNonEmpty(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

// kpEventTypeFromCode searches only this list: a type left out here would still be written by
// toJson, but fromJson would then drop the whole event.
QList<KpEventType> allKpEventTypes()
{
    return { KpEventType::sent, KpEventType::approved, KpEventType::revise, KpEventType::visit,
        KpEventType::seen };
}

QString kpEventTypeCode(KpEventType type)
{
    switch (type) {
    case KpEventType::sent:
        return QStringLiteral("SENT");
    case KpEventType::approved:
        return QStringLiteral("APPROVED");
    case KpEventType::revise:
        return QStringLiteral("REVISE");
    case KpEventType::visit:
        return QStringLiteral("VISIT");
    case KpEventType::seen:
        return QStringLiteral("SEEN");
    }
    // Reached only by a number cast to the enum without a matching enumerator. With no default
    // case, compilers can warn when a new enumerator is not handled.
    return {};
}

QString kpEventTypeLabel(KpEventType type)
{
    switch (type) {
    case KpEventType::sent:
        return QStringLiteral("КП отправлено");
    case KpEventType::approved:
        return QStringLiteral("Клиент согласовал");
    case KpEventType::revise:
        return QStringLiteral("Клиент просит правки");
    case KpEventType::visit:
        return QStringLiteral("Клиент просит выезд на кладбище");
    case KpEventType::seen:
        return QStringLiteral("КП открыто клиентом");
    }
    return {};
}

std::optional<KpEventType> kpEventTypeFromCode(const Json &value)
{
    return kpEnumFromCode(value, allKpEventTypes(), &kpEventTypeCode);
}

// The search list of kpChannelFromCode. A channel left out here would cost a stored event its
// channel on reading, though not the event itself.
QList<KpChannel> allKpChannels()
{
    return { KpChannel::app, KpChannel::viber, KpChannel::telegram, KpChannel::whatsapp,
        KpChannel::email, KpChannel::inPerson, KpChannel::other };
}

QString kpChannelCode(KpChannel channel)
{
    switch (channel) {
    case KpChannel::app:
        return QStringLiteral("APP");
    case KpChannel::viber:
        return QStringLiteral("VIBER");
    case KpChannel::telegram:
        return QStringLiteral("TELEGRAM");
    case KpChannel::whatsapp:
        return QStringLiteral("WHATSAPP");
    case KpChannel::email:
        return QStringLiteral("EMAIL");
    case KpChannel::inPerson:
        return QStringLiteral("IN_PERSON");
    case KpChannel::other:
        return QStringLiteral("OTHER");
    }
    return {};
}

QString kpChannelLabel(KpChannel channel)
{
    switch (channel) {
    case KpChannel::app:
        return QStringLiteral("Из приложения (печать / «Поделиться»)");
    case KpChannel::viber:
        return QStringLiteral("Viber");
    case KpChannel::telegram:
        return QStringLiteral("Telegram");
    case KpChannel::whatsapp:
        return QStringLiteral("WhatsApp");
    case KpChannel::email:
        return QStringLiteral("Почта");
    case KpChannel::inPerson:
        return QStringLiteral("Лично, распечатка");
    case KpChannel::other:
        return QStringLiteral("Другое");
    }
    return {};
}

std::optional<KpChannel> kpChannelFromCode(const Json &value)
{
    return kpEnumFromCode(value, allKpChannels(), &kpChannelCode);
}

std::optional<KpEvent> KpEvent::fromJson(const Json &json)
{
    // Numbers first: a mistyped one fails the read even of an event that is dropped.
    const std::optional<qint64> total = historywire::integerPart(json, "totalKopecks");
    const std::optional<qint64> lineCount = historywire::integerPart(json, "lines");
    const auto typeMember = json.find("type");
    // The end iterator must not be dereferenced, so a missing key is settled here; a key holding
    // null goes on to the lookup, which gives none.
    const std::optional<KpEventType> type
        = typeMember == json.end() ? std::nullopt : kpEventTypeFromCode(*typeMember);
    const std::optional<DateTime> at = historywire::dateTime(json, "at");
    if (!type || !at)
        return std::nullopt;
    KpEvent event;
    event.type = *type;
    event.at = *at;
    if (const auto channel = json.find("channel"); channel != json.end())
        event.channel = kpChannelFromCode(*channel);
    event.comment = historywire::trimmedText(json, "comment");
    event.totalKopecks = total;
    event.currency = historywire::trimmedText(json, "currency");
    event.lines = lineCount;
    event.by = historywire::trimmedText(json, "by");
    event.byName = historywire::trimmedText(json, "byName");
    return event;
}

Json KpEvent::toJson() const
{
    Json json { { "type", kpEventTypeCode(type) }, { "at", historywire::dateTimeJson(at) } };
    if (channel)
        json["channel"] = kpChannelCode(*channel);
    if (comment)
        json["comment"] = *comment;
    if (totalKopecks)
        json["totalKopecks"] = *totalKopecks;
    if (currency)
        json["currency"] = *currency;
    if (lines)
        json["lines"] = *lines;
    if (by)
        json["by"] = *by;
    if (byName)
        json["byName"] = *byName;
    return json;
}

KpEvent newKpEvent(
    KpEventType type, const DateTime &at, std::optional<KpChannel> channel, KpEventDetails details)
{
    // Trimmed before the checks below, so a comment of blanks counts as missing and a `revise`
    // event with "   " is refused.
    const QString comment = details.comment.value_or(QString()).trimmed();
    if (type == KpEventType::sent && !channel)
        throw ArgumentError(QStringLiteral("Укажите, куда отправлено КП."));
    if (type == KpEventType::revise && comment.isEmpty())
        throw ArgumentError(QStringLiteral("Запишите, что клиент просит поправить."));
    KpEvent event;
    event.type = type;
    event.at = at;
    if (type == KpEventType::sent) {
        event.channel = channel;
        event.totalKopecks = details.totalKopecks;
        event.currency = details.currency;
        event.lines = details.lines;
    }
    event.comment = kpNonEmpty(comment);
    event.by = kpNonEmpty(details.by);
    event.byName = kpNonEmpty(details.byName);
    return event;
}

// Walks the events in time order, keeping the latest sending and the latest other event after it.
// Sent at 10:00, approved at 11:00 and sent again at 12:00 gives a count of 2 and no answer.
KpSummary summarizeKp(
    const QList<KpEvent> &events, qint64 currentLineCount, qint64 currentTotalKopecks)
{
    QList<KpEvent> ordered = events;
    // The walk below relies on time order, and a plain sort could swap a sending and an answer
    // that carry the same time.
    std::stable_sort(ordered.begin(), ordered.end(),
        [](const KpEvent &a, const KpEvent &b) { return a.at < b.at; });
    KpSummary summary;
    for (const KpEvent &event : ordered) {
        if (event.type == KpEventType::sent) {
            ++summary.sentCount;
            summary.lastSent = event;
            // An answer belongs to the sending before it, so a new sending starts without one.
            summary.lastAnswer.reset();
        } else if (summary.lastSent) {
            // Events before the first sending do not get here, so an answer is never set without a
            // sending.
            summary.lastAnswer = event;
        }
    }
    if (const auto &sent = summary.lastSent) {
        // The total is compared first and the line count only decides when the total matches or
        // was not recorded. Sent with 150000 kopecks and 3 lines, now 150000 and 4 lines, gives
        // true; a sending that recorded neither figure gives false.
        if (sent->totalKopecks && *sent->totalKopecks != currentTotalKopecks)
            summary.changedSinceSent = true;
        else
            summary.changedSinceSent = sent->lines && *sent->lines != currentLineCount;
    }
    return summary;
}

} // namespace lapidor
