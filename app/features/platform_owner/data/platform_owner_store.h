#pragma once

#include "core/utils/json.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace lapidor {

class BackendApiClient;

// The server's administration of organisations for the platform owner. Organisations and
// their owners' invitations are handed on as the JSON objects the server sent.
// Every failure propagates as it came (BackendApiException for HTTP answers).
class PlatformOwnerStore
{
public:
    explicit PlatformOwnerStore(std::shared_ptr<BackendApiClient> api);

    // True exactly when the server says "manageOrganizations": true.
    QCoro::Task<bool> canManage();
    QCoro::Task<QList<Json>> organizations();
    // The organisation owners' invitations ("type" "ORG") in the server's order.
    QCoro::Task<QList<Json>> invites();
    // The taxpayer number is also the new organisation's slug. A retry of the same creation
    // passes the same idempotencyKey (empty: one for the call).
    QCoro::Task<void> create(QString name, QString unp, QString idempotencyKey = {});
    QCoro::Task<void> provision(QString organizationId);
    // The new invitation.
    QCoro::Task<Json> issue(
        QString tenantSlug, QString email, int expiresInDays, QString idempotencyKey = {});
    QCoro::Task<void> send(QString code);
    QCoro::Task<void> revoke(QString code);

private:
    std::shared_ptr<BackendApiClient> m_api;
};

} // namespace lapidor
