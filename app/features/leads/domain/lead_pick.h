#pragma once

#include "features/leads/domain/rotation_member.h"

#include <QString>

namespace lapidor {

// Why a member was picked as a lead's owner; the label follows his name in parentheses.
enum class PickReason { queue, fallback, creator };

QString pickReasonLabel(PickReason reason); // "по очереди", "больше некому", "принял обращение"

struct LeadPick
{
    RotationMember member;
    PickReason reason = PickReason::queue;

    friend bool operator==(const LeadPick &, const LeadPick &) = default;
};

} // namespace lapidor
