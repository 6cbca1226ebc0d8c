/*
 * Gives the Russian wording for the reason a member was picked, and an empty text for a value
 * outside the enum.
 */
#include "features/leads/domain/lead_pick.h"

namespace lapidor {

QString pickReasonLabel(PickReason reason)
{
    switch (reason) {
    case PickReason::queue:
        return QStringLiteral("по очереди");
    case PickReason::fallback:
        return QStringLiteral("больше некому");
    case PickReason::creator:
        return QStringLiteral("принял обращение");
    }
    return QString();
}

} // namespace lapidor
