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

    // The issued invite; the server chooses its code.
    virtual QCoro::Task<TenantInvite> issue(TenantInvite invite) = 0;
    virtual QCoro::Task<void> revoke(QString code) = 0;
};

} // namespace lapidor
