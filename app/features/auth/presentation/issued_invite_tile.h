#pragma once

#include "features/auth/domain/tenant_invite.h"

#include "core/widgets/card.h"

class QToolButton;

namespace lapidor {

class ThemedLabel;

// One code issued during this visit: the code (struck through once revoked), what it grants
// and until when, and while it stands the copy, share and revoke actions.
class IssuedInviteTile : public Card
{
    Q_OBJECT

public:
    explicit IssuedInviteTile(const TenantInvite &invite, QWidget *parent = nullptr);

    const TenantInvite &invite() const { return m_invite; }
    void setInvite(const TenantInvite &invite);
    void setBusy(bool busy);

Q_SIGNALS:
    void copyRequested(const QString &code);
    void shareRequested(const QString &code);
    void revokeRequested(const QString &code);

private:
    void apply();

    TenantInvite m_invite;
    ThemedLabel *m_code;
    ThemedLabel *m_subtitle;
    QToolButton *m_copy;
    QToolButton *m_share;
    QToolButton *m_revoke;
};

} // namespace lapidor
