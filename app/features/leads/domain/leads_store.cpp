/*
 * Parses the server's cohort funnel and works out what an owner change writes, without doing any
 * request itself. leadOwnerChange returns the history entry together with the fields to merge;
 * both come from the same lead, so it must be the state the write is based on. Its refusals are
 * thrown before either is built.
 */
#include "features/leads/domain/leads_store.h"

#include "core/utils/errors.h"
#include "features/leads/domain/lead_values.h"

namespace lapidor {

namespace {

// Makes a blank id the same as no id, so both release the lead.
std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

qint64 requiredTruncatedInt(const Json &object, std::string_view key)
{
    if (const std::optional<qint64> value = leadTruncatedInt(object, key))
        return *value;
    throw TypeError(QStringLiteral("Key \"%1\": a number is required")
                        .arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
}

} // namespace

LeadCohortFunnel LeadCohortFunnel::fromJson(const Json &document)
{
    LeadCohortFunnel funnel;
    funnel.cohortTotal = requiredTruncatedInt(document, "cohortTotal");
    // Optional, unlike the total: a missing or null count reads as 0.
    funnel.lostCount = leadTruncatedInt(document, "lostCount").value_or(0);
    const auto stages = document.find("stages");
    if (stages == document.end() || !stages->is_array())
        return funnel;
    for (const Json &element : *stages) {
        // A non-object element is skipped, but an object without "reached" fails the whole funnel.
        if (!element.is_object())
            continue;
        CohortStageRow row;
        row.stage = leadStageFromCode(jsonOptString(element, "code"));
        row.reached = requiredTruncatedInt(element, "reached");
        row.convFromPrev = jsonOptNum(element, "convFromPrev");
        funnel.stages.append(row);
    }
    return funnel;
}

std::pair<LeadLogEntry, Json> leadOwnerChange(const Lead &lead, const LeadActor &actor,
    const std::optional<QString> &reason, const DateTime &now,
    const std::optional<QString> &ownerId, const std::optional<QString> &ownerName)
{
    const std::optional<QString> newOwner = trimmedOrNone(ownerId);
    // A name without an owner is dropped, so a released lead keeps no stray name.
    const std::optional<QString> newName
        = newOwner ? trimmedOrNone(ownerName) : std::optional<QString>();
    if (isClosedLeadStage(lead.stage))
        throw StateError(QStringLiteral("Обращение закрыто — ответственный не меняется."));
    // Only ids are compared: a new name for the same id is refused, and so is releasing a lead
    // that has no owner.
    if (newOwner == lead.ownerId) {
        throw StateError(newOwner ? QStringLiteral("Ответственный не изменился.")
                                  : QStringLiteral("У обращения и так нет ответственного."));
    }
    Json fields = Json::object();
    // Both keys are set even on a release; leaving them out would let the merge keep the former
    // owner.
    fields["ownerId"] = toJson(newOwner);
    fields["ownerName"] = toJson(newName);

    LeadLogEntry entry;
    entry.kind = LeadLogKind::owner;
    entry.at = now;
    entry.from = lead.ownerId;
    entry.to = newOwner;
    entry.fromName = lead.ownerName;
    entry.toName = newName;
    entry.by = actor.signedId();
    entry.byName = actor.signedName();
    entry.reason = reason;
    return { std::move(entry), std::move(fields) };
}

} // namespace lapidor
