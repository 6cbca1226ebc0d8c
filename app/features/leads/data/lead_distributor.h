#pragma once

// Hands leads to the managers of the rotation: a new lead, every lead without an owner, and
// the leads whose first-touch deadline ran out. Reads members, leads, settings and shares
// anew for every operation and writes only owner changes.

#include "core/utils/date_time.h"
#include "features/leads/domain/lead_pick.h"

#include <QList>
#include <QPair>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace lapidor {

class Clock;
class LeadRotationStore;
class LeadSlaStore;
class LeadsStore;
struct LeadSlaSettings;

// The shift shares of the members for the day of the given time, under the settings.
using RotationSharesFunction = std::function<QCoro::Task<ShiftShares>(
    QList<RotationMember> members, DateTime day, LeadSlaSettings settings)>;

class LeadDistributor
{
public:
    // The SLA store and the shares may be absent: the default settings and share 1 stand in.
    LeadDistributor(std::shared_ptr<LeadsStore> leads, std::shared_ptr<LeadRotationStore> rotation,
        std::shared_ptr<LeadSlaStore> sla, RotationSharesFunction shares,
        std::shared_ptr<Clock> clock);

    // Gives the new lead an owner: the creator himself when he receives leads now, else the
    // rotation's pick. Nothing, and nothing written, for an empty id, a lead not listed,
    // closed or already owned, or when nobody can take it.
    QCoro::Task<std::optional<LeadPick>> assignNew(
        QString leadId, std::optional<QString> creatorId = std::nullopt);

    // Gives every open lead without an owner to the rotation, oldest listed first, until
    // nobody can take one: manager name → leads given, in the order of first assignment.
    QCoro::Task<QList<QPair<QString, int>>> assignUnowned();

    // Hands every overdue lead that has had fewer than 2 hand-offs to another manager:
    // (moved, stuck).
    QCoro::Task<QPair<int, int>> handOffOverdue();

    struct Parts
    {
        std::shared_ptr<LeadsStore> leads;
        std::shared_ptr<LeadRotationStore> rotation;
        std::shared_ptr<LeadSlaStore> sla;
        RotationSharesFunction shares;
        std::shared_ptr<Clock> clock;
    };

private:
    Parts m_parts;
};

} // namespace lapidor
