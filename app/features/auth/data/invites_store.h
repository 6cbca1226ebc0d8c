#pragma once

#include "features/auth/domain/tenant_invite.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace lapidor {

// Issues and revokes the organisation's invite codes.
class InvitesStore
{
public:
    virtual ~InvitesStore() = default;

    // The issued invite; the server chooses its code. A retry of the same issue passes the same
    // idempotencyKey, so a lost answer makes no second code.
    virtual QCoro::Task<TenantInvite> issue(TenantInvite invite, QString idempotencyKey) = 0;
    virtual QCoro::Task<void> revoke(QString code) = 0;
};

} // namespace lapidor
