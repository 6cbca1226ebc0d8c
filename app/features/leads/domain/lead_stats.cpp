/*
 * Credits what happened to the leads in a period to the managers responsible at the time, and
 * totals it per manager and for the team. buildLeadStats hands the leads one by one to countLead,
 * which asks ownerAt who held the lead at a given instant and adds to StatsRows; report then moves
 * the finished rows out. Owners come from the history, with the lead's current owner used only
 * when there is no owner entry. The history therefore has to be in time order.
 */
#include "features/leads/domain/lead_stats.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace lapidor {

namespace {

constexpr qint64 microsecondsPerMinute = 60'000'000;

bool inRange(const DateTime &instant, const DateTime &from, const DateTime &to)
{
    // The start belongs to the period and the end does not, so an event at midnight between two
    // adjoining periods is counted once.
    return !(instant < from) && instant < to;
}

// The first stage entry that reached qualification or beyond.
const LeadLogEntry *firstStageEntry(const Lead &lead)
{
    for (const LeadLogEntry &entry : lead.history) {
        if (entry.kind != LeadLogKind::stage)
            continue;
        // Won is included because a lead can be won without passing through qualified; its win is
        // then also its qualification. Returning the first match counts a lead as qualified once,
        // however many later stages it reaches.
        switch (leadStageFromCode(entry.to)) {
        case LeadStage::qualified:
        case LeadStage::siteSurvey:
        case LeadStage::design:
        case LeadStage::won:
            return &entry;
        default:
            break;
        }
    }
    return nullptr;
}

// The first owner entry that gave the lead to somebody.
const LeadLogEntry *firstOwnerEntry(const Lead &lead)
{
    for (const LeadLogEntry &entry : lead.history) {
        // Entries that took the owner away have no target and are passed over.
        if (entry.kind == LeadLogKind::owner && entry.to)
            return &entry;
    }
    return nullptr;
}

std::optional<double> percentOf(int part, int whole)
{
    // No value, as opposed to 0 percent, when there is nothing to measure against.
    if (whole == 0)
        return std::nullopt;
    return part * 100.0 / whole;
}

// The rows of one run, keyed by owner id (none being a key of its own), and the team row that
// takes every increment.
class StatsRows
{
public:
    StatsRows() { m_team.name = QStringLiteral("Команда"); }

    template <typename Change> void add(const LeadOwnerRef &owner, Change change)
    {
        // The change runs twice, on the owner's row and on the team's, so it must not use up what
        // it captured.
        change(row(owner));
        change(m_team);
    }

    // Callable only on an expiring object, because the rows are moved out and the collector is
    // spent afterwards.
    LeadStatsReport report() &&
    {
        LeadStatsReport result;
        std::optional<ManagerStats> unowned;
        for (auto &[id, row] : m_rows) {
            if (!id) {
                unowned = std::move(row);
                continue;
            }
            // Names are settled before the sort, which orders by them.
            if (row.name.isEmpty())
                row.name = QStringLiteral("Сотрудник");
            result.managers.append(std::move(row));
        }
        // The map yields rows by id, and the stable sort keeps that order among managers of the
        // same name.
        std::stable_sort(result.managers.begin(), result.managers.end(),
            [](const ManagerStats &a, const ManagerStats &b) { return a.name < b.name; });
        // Added after the sort so that the row without an owner stays last whatever its name.
        if (unowned)
            result.managers.append(std::move(*unowned));
        result.team = std::move(m_team);
        return result;
    }

private:
    ManagerStats &row(const LeadOwnerRef &owner)
    {
        auto found = m_rows.find(owner.id);
        if (found == m_rows.end()) {
            ManagerStats created;
            created.ownerId = owner.id;
            if (!owner.id)
                created.name = QStringLiteral("Без ответственного");
            found = m_rows.emplace(owner.id, std::move(created)).first;
        }
        ManagerStats &row = found->second;
        // The first non-empty name met for an id is kept; a different name in a later entry does
        // not replace it.
        if (row.name.isEmpty() && owner.name && !owner.name->isEmpty())
            row.name = *owner.name;
        return row;
    }

    std::map<std::optional<QString>, ManagerStats> m_rows;
    ManagerStats m_team;
};

void countLost(ManagerStats &row, LostReason reason)
{
    for (auto &[counted, count] : row.lostReasons) {
        if (counted == reason) {
            ++count;
            return;
        }
    }
    // Reasons stand in the order they were first met, and reasons that never occurred have no
    // entry.
    row.lostReasons.append({ reason, 1 });
}

void countLead(StatsRows &rows, const Lead &lead, const DateTime &from, const DateTime &now,
    const LeadSlaSettings &settings, const DateTime &to)
{
    const DateTime received = lead.receivedAt;
    const LeadOwnerRef atReceipt = ownerAt(lead, received);
    const LeadLogEntry *firstOwner = firstOwnerEntry(lead);
    // A lead that came without an owner is credited to the first manager it was given to: received
    // at 10:00 and assigned at 10:20, it counts as received by that manager. If nobody ever got
    // it, it goes to the row without an owner.
    LeadOwnerRef creditor = atReceipt;
    if (!atReceipt.id && firstOwner)
        creditor = LeadOwnerRef { firstOwner->to, firstOwner->toName };
    const bool receivedInPeriod = inRange(received, from, to);

    if (receivedInPeriod)
        rows.add(creditor, [](ManagerStats &row) { ++row.received; });

    // Hand-overs go by the date of the entry, so a lead received before the period still counts
    // when it changes hands within it.
    for (const LeadLogEntry &entry : lead.history) {
        if (entry.kind != LeadLogKind::owner || !entry.to || !inRange(entry.at, from, to))
            continue;
        // The first assignment of a lead that came without owner is that manager's received
        // lead, not a hand-over.
        if (!atReceipt.id && &entry == firstOwner && entry.to == creditor.id)
            continue;
        rows.add(
            LeadOwnerRef { entry.to, entry.toName }, [](ManagerStats &row) { ++row.handedOver; });
    }

    if (const LeadLogEntry *qualified = firstStageEntry(lead);
        qualified && inRange(qualified->at, from, to))
        rows.add(ownerAt(lead, qualified->at), [](ManagerStats &row) { ++row.qualified; });

    for (const LeadLogEntry &entry : lead.history) {
        if (entry.kind != LeadLogKind::stage || !inRange(entry.at, from, to))
            continue;
        const LeadStage target = leadStageFromCode(entry.to);
        if (target == LeadStage::won) {
            rows.add(ownerAt(lead, entry.at), [](ManagerStats &row) { ++row.won; });
        } else if (target == LeadStage::lost) {
            // A missing or unknown reason code is counted as other, so the loss is not left out of
            // lost().
            const LostReason reason = lostReasonFromCode(entry.reason).value_or(LostReason::other);
            rows.add(
                ownerAt(lead, entry.at), [reason](ManagerStats &row) { countLost(row, reason); });
        }
    }

    // Touch figures cover only leads received in the period. The return has to come after the
    // counts above, which also take in older leads.
    if (!receivedInPeriod)
        return;
    const DateTime deadline = slaDueAt(received, settings);
    // Whoever holds the lead at the deadline answers for the touch: received by one manager at
    // 10:00, passed to another at 10:05 and due at 10:15, it is the second one's. With no owner at
    // that moment the receipt's creditor answers.
    const LeadOwnerRef atDeadline = ownerAt(lead, deadline);
    const LeadOwnerRef touchCreditor = atDeadline.id ? atDeadline : creditor;
    if (!lead.firstTouchAt) {
        // A lead closed without a touch is not overdue. Untouched leads add nothing to
        // touchMinutes, so they do not lower inTimeRate.
        if (!isClosedLeadStage(lead.stage) && deadline < now)
            rows.add(touchCreditor, [](ManagerStats &row) { ++row.overdueUntouched; });
        return;
    }
    // Both this and the limit drop the seconds: a touch after 15 minutes 59 seconds is within a
    // limit of 15.
    const qint64 minutes
        = lead.firstTouchAt->differenceMicroseconds(received) / microsecondsPerMinute;
    // The limit as elapsed minutes to the deadline: a night of a clock change is an hour
    // shorter or longer than its wall-clock minutes.
    const qint64 limit = deadline.differenceMicroseconds(received) / microsecondsPerMinute;
    const bool inTime = minutes <= limit;
    // A touch dated before the receipt counts as 0 minutes, and the upper bound keeps the
    // narrowing to int from overflowing.
    const int kept = int(std::clamp<qint64>(minutes, 0, std::numeric_limits<int>::max()));
    // Each in-time touch also adds its minutes, so inTime cannot exceed the size of touchMinutes.
    rows.add(touchCreditor, [kept, inTime](ManagerStats &row) {
        row.touchMinutes.append(kept);
        if (inTime)
            ++row.inTime;
    });
}

} // namespace

QString statsPeriodLabel(StatsPeriod period)
{
    switch (period) {
    case StatsPeriod::week:
        return QStringLiteral("7 дней");
    case StatsPeriod::month30:
        return QStringLiteral("30 дней");
    case StatsPeriod::thisMonth:
        return QStringLiteral("Этот месяц");
    }
    return QString();
}

QList<StatsPeriod> allStatsPeriods()
{
    return { StatsPeriod::week, StatsPeriod::month30, StatsPeriod::thisMonth };
}

std::pair<DateTime, DateTime> statsPeriodRange(StatsPeriod period, const DateTime &now)
{
    const DateTime today = now.toLocal();
    const int year = today.year();
    const int month = today.month();
    const int day = today.day();
    // The bounds are calendar days, not steps of 24 hours, so they stay at midnight across a clock
    // change. They rely on DateTime::local carrying a day outside the month, such as 32 or −3.
    const DateTime to = DateTime::local(year, month, day + 1);
    switch (period) {
    case StatsPeriod::week:
        // Today is one of the seven days: on 10 May the range runs from 4 May up to the midnight
        // that starts 11 May.
        return { DateTime::local(year, month, day - 6), to };
    case StatsPeriod::month30:
        return { DateTime::local(year, month, day - 29), to };
    case StatsPeriod::thisMonth:
        break;
    }
    return { DateTime::local(year, month, 1), to };
}

LeadOwnerRef ownerAt(const Lead &lead, const DateTime &instant)
{
    const LeadLogEntry *first = nullptr;
    const LeadLogEntry *kept = nullptr;
    for (const LeadLogEntry &entry : lead.history) {
        if (entry.kind != LeadLogKind::owner)
            continue;
        if (!first)
            first = &entry;
        // Stops at the first change after the instant, which is right only for a history in time
        // order. A change at exactly the instant already applies.
        if (instant < entry.at)
            break;
        kept = &entry;
    }
    // No owner entry means no recorded change, so the current owner stands for any instant.
    if (!first)
        return LeadOwnerRef { lead.ownerId, lead.ownerName };
    if (kept)
        return LeadOwnerRef { kept->to, kept->toName };
    // The instant lies before the first change, so the owner is the one that change took the lead
    // from, possibly nobody.
    return LeadOwnerRef { first->from, first->fromName };
}

int ManagerStats::lost() const
{
    int sum = 0;
    for (const auto &[reason, count] : lostReasons)
        sum += count;
    return sum;
}

std::optional<double> ManagerStats::qualifiedRate() const
{
    // The parts need not be the same leads: one received earlier can qualify in this period, so 3
    // qualified against 2 received gives 150 percent.
    return percentOf(qualified, received + handedOver);
}

std::optional<double> ManagerStats::wonRate() const
{
    return percentOf(won, qualified);
}

std::optional<double> ManagerStats::inTimeRate() const
{
    return percentOf(inTime, int(touchMinutes.size()));
}

std::optional<int> ManagerStats::firstTouchMedian() const
{
    if (touchMinutes.isEmpty())
        return std::nullopt;
    // Sorts a copy, leaving touchMinutes in the order of counting.
    QList<int> sorted = touchMinutes;
    std::sort(sorted.begin(), sorted.end());
    const qsizetype middle = sorted.size() / 2;
    if (sorted.size() % 2 == 1)
        return sorted[middle];
    // The mean of the two middle values, halves rounded up: 10 and 13 give 11.5, so 12. Adding
    // them as doubles avoids an int overflow.
    return int(std::round((double(sorted[middle - 1]) + double(sorted[middle])) / 2.0));
}

LeadStatsReport buildLeadStats(const QList<Lead> &leads, const DateTime &from, const DateTime &now,
    const LeadSlaSettings &settings, const DateTime &to)
{
    StatsRows rows;
    for (const Lead &lead : leads)
        countLead(rows, lead, from, now, settings, to);
    // The move is required by report, which accepts only an expiring collector.
    return std::move(rows).report();
}

} // namespace lapidor
