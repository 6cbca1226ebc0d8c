#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

// What happened to an order's commercial proposal.
enum class KpEventType {
    sent,
    approved,
    revise,
    visit,
    seen,
};

// "SENT", "APPROVED", "REVISE", "VISIT", "SEEN".
QString kpEventTypeCode(KpEventType type);
// "КП отправлено" … "КП открыто клиентом".
QString kpEventTypeLabel(KpEventType type);
// The type whose code equals the value exactly; none for anything else (lower case, no text).
std::optional<KpEventType> kpEventTypeFromCode(const Json &value);
QList<KpEventType> allKpEventTypes();

// Where a proposal was sent.
enum class KpChannel {
    app,
    viber,
    telegram,
    whatsapp,
    email,
    inPerson,
    other,
};

// "APP", "VIBER", "TELEGRAM", "WHATSAPP", "EMAIL", "IN_PERSON", "OTHER".
QString kpChannelCode(KpChannel channel);
QString kpChannelLabel(KpChannel channel);
std::optional<KpChannel> kpChannelFromCode(const Json &value);
QList<KpChannel> allKpChannels();

// One entry of an order's proposal history. Channel and the estimate at sending belong to
// `sent` events only.
struct KpEvent
{
    KpEventType type = KpEventType::sent;
    DateTime at;
    std::optional<KpChannel> channel;
    std::optional<QString> comment;
    std::optional<qint64> totalKopecks;
    std::optional<QString> currency;
    std::optional<qint64> lines;
    std::optional<QString> by;
    std::optional<QString> byName;

    // None for an unknown or missing type or an unreadable "at"; an unknown channel reads as
    // none. TypeError when "totalKopecks" or "lines" holds a JSON type other than a number.
    static std::optional<KpEvent> fromJson(const Json &json);
    // "type" and "at" always; the other keys only when present.
    Json toJson() const;

    friend bool operator==(const KpEvent &, const KpEvent &) = default;
};

// The optional parts of a new event.
struct KpEventDetails
{
    std::optional<QString> comment;
    std::optional<qint64> totalKopecks;
    std::optional<QString> currency;
    std::optional<qint64> lines;
    std::optional<QString> by;
    std::optional<QString> byName;
};

// A checked event: ArgumentError with the Russian text for the user when a `sent` event has
// no channel or a `revise` event no comment. Other types lose channel and estimate; the
// comment is trimmed; empty texts become none.
KpEvent newKpEvent(KpEventType type, const DateTime &at, std::optional<KpChannel> channel,
    KpEventDetails details = {});

struct KpSummary
{
    int sentCount = 0;
    std::optional<KpEvent> lastSent;
    // The latest reaction after the last sending.
    std::optional<KpEvent> lastAnswer;
    // Whether the estimate differs from the one last sent.
    bool changedSinceSent = false;

    friend bool operator==(const KpSummary &, const KpSummary &) = default;
};

// Events of one time keep their given order.
KpSummary summarizeKp(
    const QList<KpEvent> &events, qint64 currentLineCount, qint64 currentTotalKopecks);

} // namespace lapidor
