/*
 * Picks managers for leads and has the leads store write the choice. The three operations share
 * one pattern: read the rotation, filter the listed leads, ask pickLeadOwner, then assign on
 * condition that the owner is unchanged. The two batch operations first collect ids and then read
 * the list again for each id, so a decision does not rest on the first listing. Unreadable
 * settings or shares fall back to empty values, while failures of the rotation or leads store pass
 * to the caller. The public methods copy the parts into the coroutine, so a running task does not
 * need the distributor to stay alive.
 */
#include "features/leads/data/lead_distributor.h"

#include "core/async/clock.h"
#include "features/leads/data/lead_rotation_store.h"
#include "features/leads/data/lead_sla_store.h"
#include "features/leads/domain/lead_distribution.h"
#include "features/leads/domain/leads_store.h"

#include <QLoggingCategory>

#include <algorithm>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcDistribution, "leads")

using DistributorParts = LeadDistributor::Parts;

// Settings are not essential to a distribution: a failed read is logged and the defaults are
// returned, so leads are still handed out.
QCoro::Task<LeadSlaSettings> loadSettings(std::shared_ptr<LeadSlaStore> store)
{
    if (!store)
        co_return LeadSlaSettings {};
    try {
        co_return co_await store->load();
    } catch (const std::exception &error) {
        qCWarning(lcDistribution) << "distribution: settings not read:" << error.what();
    }
    co_return LeadSlaSettings {};
}

// Like the settings, shares are optional: without a function, or after a failed read, the result
// is empty and the pick goes on without them. The member list is this coroutine's own copy, so
// moving it on leaves the caller's list intact.
QCoro::Task<ShiftShares> loadShares(RotationSharesFunction shares, QList<RotationMember> members,
    DateTime day, LeadSlaSettings settings)
{
    if (!shares)
        co_return ShiftShares {};
    try {
        co_return co_await shares(std::move(members), day, settings);
    } catch (const std::exception &error) {
        qCWarning(lcDistribution) << "distribution: shift shares not read:" << error.what();
    }
    co_return ShiftShares {};
}

// The result points into the given list, so the caller must keep that list alive and unchanged
// while using it. Null means that no lead has the id.
const Lead *findLead(const QList<Lead> &leads, const QString &id)
{
    const auto found = std::find_if(
        leads.begin(), leads.end(), [&id](const Lead &lead) { return lead.id == id; });
    return found == leads.end() ? nullptr : &*found;
}

// Written only while the fresh document still has the owner the pick saw: a colleague's take
// in the meantime wins.
QCoro::Task<bool> assignPicked(std::shared_ptr<LeadsStore> leads, QString leadId,
    std::optional<QString> seenOwner, RotationMember member, std::optional<QString> reason)
{
    co_return co_await leads->assignOwnerIfStill(
        std::move(leadId), std::move(seenOwner), member.uid, member.name, std::move(reason));
}

QCoro::Task<std::optional<LeadPick>> runAssignNew(
    DistributorParts parts, QString leadId, std::optional<QString> creatorId)
{
    // No request names an empty id.
    if (leadId.isEmpty())
        co_return std::nullopt;
    const QList<RotationMember> members = co_await parts.rotation->list();
    if (members.isEmpty())
        co_return std::nullopt;
    const QList<Lead> leads = co_await parts.leads->recent();
    const Lead *lead = findLead(leads, leadId);
    if (!lead || isClosedLeadStage(lead->stage) || lead->ownerId)
        co_return std::nullopt;
    const DateTime now = parts.clock->now();

    std::optional<LeadPick> pick;
    // A creator who is in the rotation and receives leads at this moment is taken directly,
    // without settings or shares being read. A creator outside the rotation, or one not receiving
    // now, leaves the pick empty and the rotation decides.
    if (creatorId) {
        const auto creator = std::find_if(members.begin(), members.end(),
            [&](const RotationMember &member) { return member.uid == *creatorId; });
        if (creator != members.end() && creator->receivesAt(now))
            pick = LeadPick { *creator, PickReason::creator };
    }
    if (!pick) {
        const LeadSlaSettings settings = co_await loadSettings(parts.sla);
        const ShiftShares shares = co_await loadShares(parts.shares, members, now, settings);
        pick = pickLeadOwner(members, leads, now, settings.workEndHour, shares);
    }
    if (!pick)
        co_return std::nullopt;
    const std::optional<QString> reason
        = pick->reason == PickReason::creator ? std::nullopt : std::optional(leadAutoReason);
    // The check above let only an unowned lead through, so no owner is what the write expects to
    // find. A refused write returns nothing although a pick was made.
    if (!co_await assignPicked(parts.leads, leadId, std::nullopt, pick->member, reason))
        co_return std::nullopt;
    co_return pick;
}

QCoro::Task<QList<QPair<QString, int>>> runAssignUnowned(DistributorParts parts)
{
    QList<QPair<QString, int>> counts;
    const QList<RotationMember> members = co_await parts.rotation->list();
    if (members.isEmpty())
        co_return counts;
    // Read once for the whole batch, so every pick works with the same settings and shares; only
    // the leads and the time are renewed per lead.
    const LeadSlaSettings settings = co_await loadSettings(parts.sla);
    const ShiftShares shares
        = co_await loadShares(parts.shares, members, parts.clock->now(), settings);

    QStringList ids;
    const QList<Lead> listed = co_await parts.leads->recent();
    for (const Lead &lead : listed) {
        // Prepending reverses the listing: leads listed as C, B, A are handled as A, B, C.
        if (!isClosedLeadStage(lead.stage) && !lead.ownerId && !lead.id.isEmpty())
            ids.prepend(lead.id);
    }
    for (const QString &id : ids) {
        // The new read also lets the pick see owners assigned in earlier rounds of this loop.
        const QList<Lead> leads = co_await parts.leads->recent();
        // A colleague may have taken or closed it since the list was read.
        const Lead *lead = findLead(leads, id);
        if (!lead || isClosedLeadStage(lead->stage) || lead->ownerId)
            continue;
        const DateTime now = parts.clock->now();
        const std::optional<LeadPick> pick
            = pickLeadOwner(members, leads, now, settings.workEndHour, shares);
        // No pick means that nobody can take a lead now, so the remaining ids keep no owner and
        // the counts so far are returned.
        if (!pick)
            break;
        if (!co_await assignPicked(parts.leads, id, std::nullopt, pick->member, leadAutoReason))
            continue;
        const QString &name = pick->member.name;
        // A linear search instead of a map keeps the order of first assignment: picks A, B, A give
        // (A, 2), (B, 1).
        const auto counted = std::find_if(counts.begin(), counts.end(),
            [&name](const auto &entry) { return entry.first == name; });
        if (counted == counts.end())
            counts.append({ name, 1 });
        else
            ++counted->second;
    }
    co_return counts;
}

QCoro::Task<QPair<int, int>> runHandOffOverdue(DistributorParts parts)
{
    const QList<RotationMember> members = co_await parts.rotation->list();
    const LeadSlaSettings settings = co_await loadSettings(parts.sla);
    // One moment serves the whole run, so the second deadline check below can differ from the
    // first only through a change in the lead itself.
    const DateTime now = parts.clock->now();
    const ShiftShares shares = co_await loadShares(parts.shares, members, now, settings);

    QStringList ids;
    const QList<Lead> listed = co_await parts.leads->recent();
    for (const Lead &lead : listed) {
        if (!lead.id.isEmpty() && slaHandoffDue(lead, now, settings))
            ids.append(lead.id);
    }
    int moved = 0;
    int stuck = 0;
    for (const QString &id : ids) {
        const QList<Lead> leads = co_await parts.leads->recent();
        const Lead *lead = findLead(leads, id);
        // A lead that is no longer due, or no longer listed, is skipped and counts neither as
        // moved nor as stuck.
        if (!lead || !slaHandoffDue(*lead, now, settings))
            continue;
        // The owner read here has two uses: the pick leaves this manager out, and the write goes
        // through only while the lead still belongs to him.
        const std::optional<QString> owner = lead->ownerId;
        const std::optional<LeadPick> pick = pickLeadOwner(
            members, leads, now, settings.workEndHour, shares, { owner.value_or(QString()) });
        // Unlike in the unowned batch the loop goes on, because the manager left out differs from
        // lead to lead and the next one may still find a taker.
        if (!pick) {
            ++stuck;
            continue;
        }
        if (co_await assignPicked(parts.leads, id, owner, pick->member, leadSlaReason))
            ++moved;
    }
    // A refused write adds to neither number: of three due leads, one moved, one without a pick
    // and one refused give (1, 1).
    co_return QPair<int, int> { moved, stuck };
}

} // namespace

LeadDistributor::LeadDistributor(std::shared_ptr<LeadsStore> leads,
    std::shared_ptr<LeadRotationStore> rotation, std::shared_ptr<LeadSlaStore> sla,
    RotationSharesFunction shares, std::shared_ptr<Clock> clock)
    : m_parts { std::move(leads), std::move(rotation), std::move(sla), std::move(shares),
        std::move(clock) }
{ }

QCoro::Task<std::optional<LeadPick>> LeadDistributor::assignNew(
    QString leadId, std::optional<QString> creatorId)
{
    return runAssignNew(m_parts, std::move(leadId), std::move(creatorId));
}

QCoro::Task<QList<QPair<QString, int>>> LeadDistributor::assignUnowned()
{
    return runAssignUnowned(m_parts);
}

QCoro::Task<QPair<int, int>> LeadDistributor::handOffOverdue()
{
    return runHandOffOverdue(m_parts);
}

} // namespace lapidor
