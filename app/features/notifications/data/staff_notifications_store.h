#pragma once

#include "features/notifications/domain/staff_notifications_list.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace lapidor {

class BackendApiClient;

// The user's notices over REST. Keeps no state; every failure of the client (and every type
// error of the answer) reaches the caller unchanged.
class StaffNotificationsStore
{
public:
    explicit StaffNotificationsStore(std::shared_ptr<BackendApiClient> client);

    // GET /staff-notifications/mine. Elements of "items" that are not notices are dropped;
    // "items" missing or not a list gives none; "unread" is truncated, 0 when missing.
    QCoro::Task<StaffNotificationsList> mine();
    // POST /staff-notifications/<id>/read.
    QCoro::Task<void> markRead(QString id);
    // POST /staff-notifications/read-all.
    QCoro::Task<void> markAllRead();
    // POST /staff-notifications/delete-all: the server deletes only the user's own notices.
    QCoro::Task<void> deleteAll();

private:
    std::shared_ptr<BackendApiClient> m_client;
};

} // namespace lapidor
