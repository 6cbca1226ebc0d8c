/*
 * Turns a lead's stored document into a Lead and builds the fields of a new document. Reading
 * first decides whether the document counts as a lead at all, then copies the plain fields, and
 * last hands the nested history and activities to the list readers of lead_activity.h. Writing
 * here covers creation only: the name is checked before any field is set, so a refused lead leaves
 * nothing half built.
 */
#include "features/leads/domain/lead.h"

#include "core/utils/json_records.h"
#include "core/utils/numbers.h"
#include "features/leads/domain/lead_values.h"

namespace lapidor {

namespace {

// Blank text and no text end up alike: "  " becomes null, while " abc " is stored as "abc".
Json optionalTextJson(const std::optional<QString> &text)
{
    if (!text)
        return nullptr;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? Json(nullptr) : toJson(trimmed);
}

} // namespace

std::optional<Lead> Lead::fromMap(const QString &id, const Json &document)
{
    if (!document.is_object())
        return std::nullopt;
    // Only a boolean true hides the lead; a text "true" or a number 1 under this key leaves it
    // readable.
    const auto deleted = document.find("deleted");
    if (deleted != document.end() && deleted->is_boolean() && deleted->get<bool>())
        return std::nullopt;
    std::optional<QString> contactName = leadText(document, "contactName");
    std::optional<DateTime> receivedAt = leadDate(document, "receivedAt");
    // Both required values are settled before the Lead is built, so the dereferences below need no
    // further check.
    if (!contactName || !receivedAt)
        return std::nullopt;

    Lead lead;
    lead.id = id;
    lead.contactName = std::move(*contactName);
    lead.phone = leadText(document, "phone");
    lead.stage = leadStageFromCode(jsonOptString(document, "stage"));
    lead.source = leadSourceFromCode(jsonOptString(document, "source"));
    lead.interest = leadText(document, "interest");
    lead.cemetery = leadText(document, "cemetery");
    lead.budgetKopecks = absentWhenNegative(leadTruncatedInt(document, "budgetKopecks"));
    lead.ownerId = leadText(document, "ownerId");
    lead.ownerName = leadText(document, "ownerName");
    lead.conversationId = leadText(document, "conversationId");
    lead.customerId = leadText(document, "customerId");
    lead.orderId = leadText(document, "orderId");
    lead.receivedAt = *receivedAt;
    lead.deferredUntil = leadDate(document, "deferredUntil");
    lead.lostReason = lostReasonFromCode(jsonOptString(document, "lostReason"));
    lead.firstTouchAt = leadDate(document, "firstTouchAt");
    const auto history = document.find("history");
    if (history != document.end())
        lead.history = LeadLogEntry::listFrom(*history);
    const auto activities = document.find("activities");
    if (activities != document.end()) {
        // Edits are kept beside the activities, not inside them, so both go in together. Null
        // stands for a missing map and yields no edits.
        const auto edits = document.find("activityEdits");
        lead.activities
            = LeadActivity::listFrom(*activities, edits != document.end() ? *edits : Json(nullptr));
    }
    return lead;
}

// No budget counts as 0. A budget of 1005 kopecks at 50 percent gives 502.5, which becomes 503.
qint64 Lead::weightedKopecks() const
{
    return roundToInt(double(budgetKopecks.value_or(0)) * leadStageWinPercent(stage) / 100.0);
}

// Works on a copy, so the request it is called on stays as it was.
LeadTransition LeadTransition::seenAt(LeadStage stage) const
{
    LeadTransition copy = *this;
    copy.seenStage = stage;
    return copy;
}

Json newLeadFields(const QString &contactName, const DateTime &receivedAt,
    const std::optional<QString> &phone, LeadSource source, const std::optional<QString> &interest,
    const std::optional<QString> &conversationId)
{
    const QString name = contactName.trimmed();
    // The test uses the trimmed name, but the error carries the text as it was typed.
    if (name.isEmpty())
        throw NamedArgumentError(
            QStringLiteral("contactName"), toJson(contactName), QStringLiteral("Имя обязательно"));
    Json fields = Json::object();
    fields["contactName"] = name;
    fields["phone"] = optionalTextJson(phone);
    fields["stage"] = leadStageCode(LeadStage::inquiry);
    fields["source"] = leadSourceCode(source);
    fields["interest"] = optionalTextJson(interest);
    fields["cemetery"] = nullptr;
    fields["budgetKopecks"] = nullptr;
    fields["ownerId"] = nullptr;
    fields["conversationId"] = optionalTextJson(conversationId);
    fields["receivedAt"] = leadDateJson(receivedAt);
    // A new lead enters its first stage on arrival, so both dates start equal.
    fields["stageChangedAt"] = leadDateJson(receivedAt);
    fields["deleted"] = false;
    return fields;
}

} // namespace lapidor
