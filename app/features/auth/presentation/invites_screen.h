#pragma once

#include "core/network/creation_key.h"
#include "features/auth/domain/tenant_invite.h"

#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QVBoxLayout;

namespace lapidor {

class ClipboardService;
class Clock;
class FormTextField;
class IssuedInviteTile;
class ProviderContainer;

// Where an administrator or a manager issues personal invite codes for new staff and revokes
// codes. The codes issued during this visit are listed with copy, share and revoke actions;
// older codes are never listed. Other roles see only a note on who issues invites.
class InvitesScreen : public QWidget
{
    Q_OBJECT

public:
    explicit InvitesScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~InvitesScreen() override;

    QString selectedRole() const { return m_selectedRole; }
    bool isBusy() const { return m_busy; }
    const QList<TenantInvite> &issuedNow() const { return m_issued; }

Q_SIGNALS:
    // The app bar's back arrow: whoever pushed the page takes it away.
    void backRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyRole(const QString &role);
    void setBusy(bool busy);
    void showNotice(const QString &text);
    QCoro::Task<void> issue();
    QCoro::Task<void> revoke(QString text);
    void copyCode(const QString &code);
    void shareCode(const QString &code);
    IssuedInviteTile *addTile(const TenantInvite &invite);

    ProviderContainer &m_container;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<ClipboardService> m_clipboard;

    QString m_selectedRole = QStringLiteral("MANAGER");
    QList<std::pair<QString, QString>> m_offered;
    QList<TenantInvite> m_issued;
    bool m_busy = false;
    // The Idempotency-Key of the code being issued, kept while a failed issue may be sent again.
    CreationKey m_issueKey;
    bool m_focusedOnce = false;

    QStackedWidget *m_body;
    QVBoxLayout *m_rolesLayout;
    QButtonGroup *m_roleGroup;
    QList<QRadioButton *> m_roleButtons;
    FormTextField *m_email;
    FormTextField *m_note;
    QPushButton *m_issue;
    QWidget *m_issuedHeading;
    QVBoxLayout *m_issuedLayout;
    QList<IssuedInviteTile *> m_tiles;
    FormTextField *m_revokeCode;
    QPushButton *m_revoke;
};

} // namespace lapidor
