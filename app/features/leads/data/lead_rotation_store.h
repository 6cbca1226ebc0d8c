#pragma once

#include "core/utils/json.h"
#include "features/leads/domain/rotation_member.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace lapidor {

// The rotation of managers who receive new leads, kept on the server only.
class LeadRotationStore
{
public:
    virtual ~LeadRotationStore() = default;

    // The members, sorted by name compared in lower case.
    virtual QCoro::Task<QList<RotationMember>> list() = 0;
    // Changes only the keys given ("name", "active", "weight", "pausedUntil", "pauseReason",
    // "missesClearedAt"; null clears one; date-times as ISO-8601 text). A uid not yet listed
    // becomes a member.
    virtual QCoro::Task<void> save(QString uid, Json fields) = 0;
};

} // namespace lapidor
