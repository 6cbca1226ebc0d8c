#pragma once

#include "core/utils/date_time.h"
#include "features/staff/domain/staff_profile.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

class LeadRotationStore;

// The owner's administration of staff access, on the server only.
class StaffAdmin
{
public:
    virtual ~StaffAdmin() = default;

    // In sortStaffProfiles order.
    virtual QCoro::Task<QList<StaffProfile>> listAll() = 0;
    // By: the signed-in user making the change; previous: the end before it; until none: no
    // limit.
    virtual QCoro::Task<void> setAccessUntil(QString id, QString byId, QString byName,
        std::optional<DateTime> previous, QString staffName, std::optional<DateTime> until)
        = 0;
    virtual QCoro::Task<void> setActive(QString id, bool active, QString byId) = 0;
};

// Switches a member on or off; switched off, he also leaves the lead rotation when he is an
// active member of it, so that he gets no more leads. Failures reach the caller; one in the
// rotation step leaves the member off on the server.
QCoro::Task<void> setStaffActive(bool active, std::shared_ptr<StaffAdmin> admin, QString byId,
    std::shared_ptr<LeadRotationStore> rotation, QString staffId);

} // namespace lapidor
