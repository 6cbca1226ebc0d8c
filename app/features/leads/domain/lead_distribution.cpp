/*
 * Picks who gets a lead next and decides when an unanswered lead moves on, with every measure
 * recomputed from the leads passed in rather than kept in counters. pickLeadOwner filters the
 * members, measures each one, sets aside those paused or full, lets catchUpYield hold back members
 * returning from a pause, and sorts the rest by load. On the deadline side slaOverdue counts past
 * hand-offs; slaHandoffDue and slaStuckLeads split its result at two, and nohandoffLeads runs the
 * pick with the owner excluded. All of it depends on owner entries in the history carrying the
 * right moment, ids and reason.
 */
#include "features/leads/domain/lead_distribution.h"

#include "features/leads/domain/lead_stats.h"

#include <algorithm>

namespace lapidor {

// These texts are matched against the reasons in the histories. If one changes, entries carrying
// the old text stop counting as automatic assignments or misses.
const QString leadAutoReason = QStringLiteral("auto");
const QString leadSlaReason = QStringLiteral("sla");

namespace {

constexpr qint64 autoPauseSeconds = 3 * 3600;
constexpr qint64 recentWindowSeconds = 3 * 3600;

// Histories mix owner and stage changes; without this filter a stage change could pass for an
// assignment.
bool isOwnerEntry(const LeadLogEntry &entry)
{
    return entry.kind == LeadLogKind::owner;
}

// A member's measures, taken once per pick.
struct Measured
{
    RotationMember member;
    // Kept even when the pause is over, since a past pause still marks the member as a returner.
    std::optional<DateTime> autoPaused;
    int pending = 0;
    // Owner changes to the member since the period start, divided by weight times share; a lower
    // value means an earlier turn.
    double load = 0;
    DateTime lastAssigned;
};

// True when the set pause reaches the period start or later, or when any automatic pause arose in
// the period, finished or not.
bool isReturner(const Measured &candidate, const DateTime &periodStart)
{
    const std::optional<DateTime> &paused = candidate.member.pausedUntil;
    return (paused && !(*paused < periodStart)) || candidate.autoPaused.has_value();
}

// Members back from a pause would otherwise take every new lead until they caught up: after
// the last two automatic assignments went to them, the others get the next one.
QList<Measured> catchUpYield(QList<Measured> candidates, const QList<Lead> &leads,
    const DateTime &periodStart, const DateTime &now)
{
    // With a single candidate there is nobody to yield to, and the list must never come back
    // empty.
    if (candidates.size() < 2)
        return candidates;
    const QStringList recent = recentAutoAssignees(leads, periodStart, now);
    if (recent.size() < 2)
        return candidates;
    QSet<QString> returners;
    QList<Measured> others;
    std::optional<double> lowestReturner;
    std::optional<double> highestOther;
    for (const Measured &candidate : candidates) {
        if (isReturner(candidate, periodStart)) {
            returners.insert(candidate.member.uid);
            // value_or seeds the minimum with the first returner's own load, so no artificial
            // starting value is needed.
            lowestReturner = std::min(lowestReturner.value_or(candidate.load), candidate.load);
        } else {
            others.append(candidate);
            highestOther = std::max(highestOther.value_or(candidate.load), candidate.load);
        }
    }
    if (returners.isEmpty() || others.isEmpty())
        return candidates;
    for (const QString &uid : recent) {
        // One recent assignee outside the returners breaks the run. That includes a member who is
        // no longer among the candidates.
        if (!returners.contains(uid))
            return candidates;
    }
    // Returners yield only while one of them is behind the busiest other. With a returner at 1 and
    // others at 2 and 4, 1 is below 4 and the others go first; with the returner at 4 the normal
    // order applies. Both optionals are set here because neither group is empty.
    if (*lowestReturner >= *highestOther)
        return candidates;
    return others;
}

// The number of SLA hand-offs of a lead whose deadline under its current owner has passed;
// nothing when it is not overdue.
std::optional<int> slaOverdue(
    const Lead &lead, const DateTime &now, const LeadSlaSettings &settings)
{
    // Only an owned lead still in the first stage, without a first touch, can be overdue.
    if (isClosedLeadStage(lead.stage) || !lead.ownerId || lead.stage != LeadStage::inquiry
        || lead.firstTouchAt)
        return std::nullopt;
    DateTime base = lead.receivedAt;
    int count = 0;
    for (const LeadLogEntry &entry : lead.history) {
        if (!isOwnerEntry(entry))
            continue;
        // Each owner change restarts the deadline, so a new owner does not inherit the time the
        // previous one used up. Taking the maximum makes the result independent of the order of
        // the history.
        base = std::max(base, entry.at);
        if (entry.reason == leadSlaReason)
            ++count;
    }
    const DateTime due = slaDueAt(base, settings);
    // A lead exactly at its deadline is not overdue yet.
    if (!(due < now))
        return std::nullopt;
    return count;
}

} // namespace

// With dayEndHour 18, a call at 10:00 gives 18:00 yesterday, and a call at 18:00 sharp gives 18:00
// today.
DateTime distributionPeriodStart(const DateTime &now, int dayEndHour)
{
    const DateTime local = now.toLocal();
    const DateTime end = DateTime::local(local.year(), local.month(), local.day(), dayEndHour);
    // Yesterday's end hour on the calendar: 24 hours back would miss it by the hour a clock
    // change moved.
    return now < end ? end.addCalendarDays(-1) : end;
}

int assignedSince(const QList<Lead> &leads, const QString &uid, const DateTime &since)
{
    int count = 0;
    for (const Lead &lead : leads) {
        for (const LeadLogEntry &entry : lead.history) {
            // Counts changes, not leads: a lead that came to the member twice adds 2. The lower
            // bound is inclusive.
            if (isOwnerEntry(entry) && entry.to == uid && !(entry.at < since))
                ++count;
        }
    }
    return count;
}

// Searches the whole history, not just the period, so it can still order members who have received
// nothing since the period began.
std::optional<DateTime> lastAssignedAt(const QList<Lead> &leads, const QString &uid)
{
    std::optional<DateTime> latest;
    for (const Lead &lead : leads) {
        for (const LeadLogEntry &entry : lead.history) {
            if (isOwnerEntry(entry) && entry.to == uid && (!latest || *latest < entry.at))
                latest = entry.at;
        }
    }
    return latest;
}

int pendingFor(const QList<Lead> &leads, const QString &uid)
{
    return int(std::count_if(leads.begin(), leads.end(), [&uid](const Lead &lead) {
        return lead.ownerId == uid && lead.stage == LeadStage::inquiry && !lead.firstTouchAt;
    }));
}

QStringList recentAutoAssignees(
    const QList<Lead> &leads, const DateTime &periodStart, const DateTime &now)
{
    // The window never reaches into the previous period. With a period start of 18:00, at 19:00 it
    // opens at 18:00 instead of 16:00, while at 23:00 it opens at 20:00.
    const DateTime windowStart = std::max(now.addSeconds(-recentWindowSeconds), periodStart);
    // Pointers into the caller's leads avoid copying entries; they stay valid because the leads
    // are not changed here.
    QList<const LeadLogEntry *> entries;
    for (const Lead &lead : leads) {
        for (const LeadLogEntry &entry : lead.history) {
            // The check on entry.to also protects the dereference when the result is filled.
            if (isOwnerEntry(entry) && entry.to
                && (entry.reason == leadAutoReason || entry.reason == leadSlaReason)
                && !(entry.at < windowStart))
                entries.append(&entry);
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
        [](const LeadLogEntry *a, const LeadLogEntry *b) { return b->at < a->at; });
    QStringList result;
    for (qsizetype i = 0; i < entries.size() && i < 2; ++i)
        result.append(*entries[i]->to);
    return result;
}

std::optional<DateTime> autoPausedUntil(
    const QList<Lead> &leads, const RotationMember &member, const DateTime &periodStart)
{
    const std::optional<DateTime> &cleared = member.missesClearedAt;
    // The period start itself is included, but a moment equal to the clearing is not: only what
    // came after it counts.
    const auto counts
        = [&](const DateTime &at) { return !(at < periodStart) && (!cleared || *cleared < at); };
    // (moment, is a miss)
    QList<std::pair<DateTime, bool>> events;
    for (const Lead &lead : leads) {
        for (const LeadLogEntry &entry : lead.history) {
            if (isOwnerEntry(entry) && entry.reason == leadSlaReason && entry.from == member.uid
                && counts(entry.at))
                events.append({ entry.at, true });
        }
        // The touch is credited to the owner at that moment, not to the present one, so a later
        // change of owner does not take it away.
        if (lead.firstTouchAt && counts(*lead.firstTouchAt)
            && ownerAt(lead, *lead.firstTouchAt).id == member.uid)
            events.append({ *lead.firstTouchAt, false });
    }
    // Events are gathered lead by lead, so they need sorting by time before misses "in a row"
    // means anything.
    std::stable_sort(events.begin(), events.end(),
        [](const auto &a, const auto &b) { return a.first < b.first; });
    std::optional<DateTime> pausedUntil;
    int missesInRow = 0;
    for (const auto &[at, miss] : events) {
        if (!miss) {
            missesInRow = 0;
            continue;
        }
        // Misses at 09:00 and 10:00 pause the member until 13:00. The count then restarts, so a
        // third miss alone changes nothing, while a fourth at 11:00 moves the end to 14:00.
        if (++missesInRow == 2) {
            pausedUntil = at.addSeconds(autoPauseSeconds);
            missesInRow = 0;
        }
    }
    return pausedUntil;
}

std::optional<LeadPick> pickLeadOwner(const QList<RotationMember> &members,
    const QList<Lead> &leads, const DateTime &now, int dayEndHour, const ShiftShares &shares,
    const QSet<QString> &exclude)
{
    const DateTime periodStart = distributionPeriodStart(now, dayEndHour);
    // Stands for "never", earlier than real assignments, so at equal load a member without any
    // goes first.
    const DateTime neverAssigned = DateTime::local(1970, 1, 1);
    QList<Measured> eligible;
    for (const RotationMember &member : members) {
        if (!member.receivesAt(now) || exclude.contains(member.uid))
            continue;
        Measured measured;
        measured.member = member;
        measured.autoPaused = autoPausedUntil(leads, member, periodStart);
        measured.pending = pendingFor(leads, member.uid);
        const double share = shares.value(member.uid, 1.0);
        // Six changes at weight 2 and share 1 give a load of 3; at share 0.5 they give 6, so a
        // shorter shift fills up sooner. A member without an entry in shares counts as 1.
        measured.load = assignedSince(leads, member.uid, periodStart) / (member.weight * share);
        measured.lastAssigned = lastAssignedAt(leads, member.uid).value_or(neverAssigned);
        eligible.append(std::move(measured));
    }
    if (eligible.isEmpty())
        return std::nullopt;

    QList<Measured> fresh;
    for (const Measured &candidate : eligible) {
        // A pause that ends exactly now is already over.
        if (!candidate.autoPaused || !(now < *candidate.autoPaused))
            fresh.append(candidate);
    }
    // If everyone is paused, the pauses are ignored rather than leaving the lead without an owner.
    const QList<Measured> &base = fresh.isEmpty() ? eligible : fresh;
    QList<Measured> open;
    for (const Measured &candidate : base) {
        // Four waiting leads still pass, five do not.
        if (candidate.pending < pendingLeadLimit)
            open.append(candidate);
    }
    // The fallback reason tells the caller that a pause or the pending limit had to be ignored to
    // find anyone.
    const PickReason reason
        = open.isEmpty() || fresh.isEmpty() ? PickReason::fallback : PickReason::queue;
    QList<Measured> candidates
        = catchUpYield(open.isEmpty() ? base : open, leads, periodStart, now);
    // Lowest load first, then the longest wait since the last assignment, then uid, which makes
    // ties repeatable whatever the order of the members.
    std::stable_sort(
        candidates.begin(), candidates.end(), [](const Measured &a, const Measured &b) {
            if (a.load != b.load)
                return a.load < b.load;
            if (a.lastAssigned != b.lastAssigned)
                return a.lastAssigned < b.lastAssigned;
            return a.member.uid < b.member.uid;
        });
    // The list is never empty here: base has at least one member and catchUpYield returns either
    // its input or a non-empty group.
    return LeadPick { candidates.constFirst().member, reason };
}

bool slaHandoffDue(const Lead &lead, const DateTime &now, const LeadSlaSettings &settings)
{
    const std::optional<int> handOffs = slaOverdue(lead, now, settings);
    // After 0 or 1 hand-offs the lead may move again; at 2 it belongs to slaStuckLeads instead, so
    // no lead is in both groups.
    return handOffs && *handOffs < 2;
}

QList<Lead> slaStuckLeads(
    const QList<Lead> &leads, const DateTime &now, const LeadSlaSettings &settings)
{
    QList<Lead> stuck;
    for (const Lead &lead : leads) {
        const std::optional<int> handOffs = slaOverdue(lead, now, settings);
        if (handOffs && *handOffs >= 2)
            stuck.append(lead);
    }
    return stuck;
}

QList<Lead> nohandoffLeads(const QList<RotationMember> &members, const QList<Lead> &leads,
    const DateTime &now, const ShiftShares &shares, const LeadSlaSettings &settings)
{
    QList<Lead> result;
    for (const Lead &lead : leads) {
        if (!slaHandoffDue(lead, now, settings))
            continue;
        // The owner is present whenever slaHandoffDue is true, so the empty fallback is not
        // reached. Each lead is tried against the same histories, as if it were the only one to
        // move.
        if (!pickLeadOwner(members, leads, now, settings.workEndHour, shares,
                { lead.ownerId.value_or(QString()) }))
            result.append(lead);
    }
    return result;
}

} // namespace lapidor
