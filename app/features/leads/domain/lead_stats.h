#pragma once

// Statistics per manager over a period, from the leads' histories: each event is credited to
// whoever owned the lead at its moment.

#include "core/utils/date_time.h"
#include "features/leads/domain/lead.h"
#include "features/leads/domain/lead_sla.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <utility>

namespace lapidor {

// The periods of the statistics, in the order of their chips.
enum class StatsPeriod { week, month30, thisMonth };

QString statsPeriodLabel(StatsPeriod period); // "7 дней", "30 дней", "Этот месяц"
QList<StatsPeriod> allStatsPeriods();
// The half-open local range (from, to): from a midnight 6 days before today, 29 days before
// today or on the month's first day, to the midnight that starts tomorrow.
std::pair<DateTime, DateTime> statsPeriodRange(StatsPeriod period, const DateTime &now);

// A manager as a lead or its history names him; no id stands for no owner.
struct LeadOwnerRef
{
    std::optional<QString> id;
    std::optional<QString> name;

    friend bool operator==(const LeadOwnerRef &, const LeadOwnerRef &) = default;
};

// The owner of the lead at the instant: by its owner entries when it has any (an entry at
// exactly the instant counts; before the first one, that entry's previous owner), else its
// current owner.
LeadOwnerRef ownerAt(const Lead &lead, const DateTime &instant);

// One row of figures.
struct ManagerStats
{
    std::optional<QString> ownerId; // none for the leads without owner and for the team
    QString name;
    int received = 0;
    int handedOver = 0;
    int qualified = 0;
    int won = 0;
    QList<QPair<LostReason, int>> lostReasons; // in the order first counted
    QList<int> touchMinutes;
    int inTime = 0;
    int overdueUntouched = 0;

    int lost() const;
    // qualified × 100 / (received + handedOver); none when that is 0.
    std::optional<double> qualifiedRate() const;
    // won × 100 / qualified; none when qualified is 0.
    std::optional<double> wonRate() const;
    // inTime × 100 / the number of touches; none without touches.
    std::optional<double> inTimeRate() const;
    // The median of touchMinutes, an even count's mean rounded half away from zero.
    std::optional<int> firstTouchMedian() const;

    friend bool operator==(const ManagerStats &, const ManagerStats &) = default;
};

struct LeadStatsReport
{
    QList<ManagerStats> managers; // by name, the row without owner last
    ManagerStats team; // "Команда": every increment of every row

    friend bool operator==(const LeadStatsReport &, const LeadStatsReport &) = default;
};

// The figures of the half-open period [from, to) at now. Pure.
LeadStatsReport buildLeadStats(const QList<Lead> &leads, const DateTime &from, const DateTime &now,
    const LeadSlaSettings &settings, const DateTime &to);

} // namespace lapidor
