#pragma once

#include "features/notifications/domain/staff_notice.h"

#include <QList>

namespace lapidor {

// One fetch of the user's notices. unread is the server's count, not recounted from items.
struct StaffNotificationsList
{
    int unread = 0;
    // In the server's order.
    QList<StaffNotice> items;

    bool operator==(const StaffNotificationsList &) const = default;
};

} // namespace lapidor
