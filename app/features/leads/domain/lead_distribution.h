#pragma once

// The rule that chooses the next owner of a lead from the rotation, its measures over the
// leads' histories, and the hand-off rule for leads whose first-touch deadline ran out.

#include "core/utils/date_time.h"
#include "features/leads/domain/lead.h"
#include "features/leads/domain/lead_pick.h"
#include "features/leads/domain/lead_sla.h"
#include "features/leads/domain/rotation_member.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

// Leads a member may hold unanswered before the others come first.
inline constexpr int pendingLeadLimit = 5;

// The reasons an owner change records when the distribution made it: "auto" for the rotation,
// "sla" for a hand-off after the first-touch deadline (a manual change records none).
extern const QString leadAutoReason;
extern const QString leadSlaReason;

// The start of the distribution period: today's dayEndHour:00 when now has reached it, else
// yesterday's (on the calendar, also across a clock change).
DateTime distributionPeriodStart(const DateTime &now, int dayEndHour);

// Owner changes to uid at or after since, of every kind.
int assignedSince(const QList<Lead> &leads, const QString &uid, const DateTime &since);
// The latest owner change to uid.
std::optional<DateTime> lastAssignedAt(const QList<Lead> &leads, const QString &uid);
// Leads owned by uid that wait in the first stage for their first touch.
int pendingFor(const QList<Lead> &leads, const QString &uid);
// The new owners of the two latest automatic changes within the last 3 hours of the period,
// newest first (one id may come twice).
QStringList recentAutoAssignees(
    const QList<Lead> &leads, const DateTime &periodStart, const DateTime &now);
// The end of the member's last automatic pause of the period (possibly past): 3 hours after
// each second hand-off away from him in a row without a first touch of his in between.
std::optional<DateTime> autoPausedUntil(
    const QList<Lead> &leads, const RotationMember &member, const DateTime &periodStart);

// The next owner among the members, in their order, who receive leads now and are not
// excluded; nothing when there is none. Each member's measures are taken once per pick.
std::optional<LeadPick> pickLeadOwner(const QList<RotationMember> &members,
    const QList<Lead> &leads, const DateTime &now, int dayEndHour, const ShiftShares &shares,
    const QSet<QString> &exclude = {});

// Overdue in the first stage under its current owner with fewer than 2 hand-offs.
bool slaHandoffDue(const Lead &lead, const DateTime &now, const LeadSlaSettings &settings);
// Overdue after 2 or more hand-offs, in list order: no longer handed off automatically.
QList<Lead> slaStuckLeads(
    const QList<Lead> &leads, const DateTime &now, const LeadSlaSettings &settings);
// The leads due for a hand-off that nobody but their owner could take.
QList<Lead> nohandoffLeads(const QList<RotationMember> &members, const QList<Lead> &leads,
    const DateTime &now, const ShiftShares &shares, const LeadSlaSettings &settings);

} // namespace lapidor
