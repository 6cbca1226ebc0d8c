#pragma once

// A lead: one enquiry of a prospective customer as read from its document on the server,
// the request of a stage change, and the fields of a new lead document.

#include "core/async/release_on_worker.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "features/leads/domain/lead_activity.h"
#include "features/leads/domain/lead_codes.h"

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

struct Lead
{
    QString id;
    QString contactName; // never empty
    std::optional<QString> phone;
    LeadStage stage = LeadStage::inquiry;
    LeadSource source = LeadSource::phone;
    std::optional<QString> interest;
    std::optional<QString> cemetery;
    std::optional<qint64> budgetKopecks; // never negative: a negative one reads as none
    std::optional<QString> ownerId; // none: nobody owns it
    std::optional<QString> ownerName;
    std::optional<QString> conversationId;
    std::optional<QString> customerId;
    std::optional<QString> orderId;
    DateTime receivedAt;
    std::optional<DateTime> deferredUntil;
    std::optional<LostReason> lostReason;
    std::optional<DateTime> firstTouchAt;
    QList<LeadLogEntry> history; // oldest first
    QList<LeadActivity> activities; // edits applied, oldest first

    friend bool operator==(const Lead &, const Lead &) = default;

    // None for a document marked deleted or without a usable "contactName" or "receivedAt".
    // A "stage", "source" or "lostReason" that is present but no text, or a "budgetKopecks"
    // that is present but no number (or out of range), is a TypeError.
    static std::optional<Lead> fromMap(const QString &id, const Json &document);

    // The budget weighted by the stage's win percentage, rounded half away from zero.
    qint64 weightedKopecks() const;
};

// A list of thousands is freed on a worker when its provider lets go of it.
template <> inline constexpr bool freedOnWorker<Lead> = true;

// The request to move a lead to another stage. seenStage is the stage the user saw when he
// chose the move; without it no concurrent change is looked for.
struct LeadTransition
{
    LeadStage to = LeadStage::inquiry;
    std::optional<LostReason> lostReason;
    std::optional<QString> comment;
    std::optional<DateTime> deferredUntil;
    std::optional<LeadSubReason> sub;
    std::optional<LeadStage> seenStage;

    friend bool operator==(const LeadTransition &, const LeadTransition &) = default;

    LeadTransition seenAt(LeadStage stage) const;
};

// The fields of a new lead document, in document order, dates as ISO-8601 text; blank
// optional texts are written as null. NamedArgumentError on "contactName" ("Имя
// обязательно") when the name is blank.
Json newLeadFields(const QString &contactName, const DateTime &receivedAt,
    const std::optional<QString> &phone, LeadSource source,
    const std::optional<QString> &interest = std::nullopt,
    const std::optional<QString> &conversationId = std::nullopt);

} // namespace lapidor
