#pragma once

// The rules of the sales funnel: where a lead may move from each stage, which loss reasons
// apply, the Russian refusal of a forbidden move, the document fields and history entry of a
// move, and the test for a move a colleague made in the meantime. Pure: the time is passed in.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "features/leads/domain/lead.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

namespace lapidor {

QSet<LeadStage> allowedLeadTargets(LeadStage stage);

// All reasons in table order; "not target" only before qualification.
QList<LostReason> allowedLostReasons(LeadStage stage);

// The refusal text of the move, none when it is allowed.
std::optional<QString> leadTransitionError(
    LeadStage from, const LeadTransition &transition, const DateTime &now);

// The document fields a move writes, in order, dates as ISO-8601 text; StateError with the
// refusal text when it is not allowed.
Json leadTransitionFields(const Lead &lead, const LeadTransition &transition, const DateTime &now);

// The conflict text when the lead is no longer at the stage the user saw.
std::optional<QString> leadStageConflict(const Lead &lead, LeadStage seen);

LeadLogEntry leadStageLogEntry(const Lead &lead, const LeadTransition &transition,
    const LeadActor &actor, const DateTime &now);

// The history entry and fields of a move of the freshly read lead; StateError with the
// conflict (when the transition carries the stage seen) or the refusal text.
std::pair<LeadLogEntry, Json> leadMove(const Lead &lead, const LeadTransition &transition,
    const LeadActor &actor, const DateTime &now);

} // namespace lapidor
