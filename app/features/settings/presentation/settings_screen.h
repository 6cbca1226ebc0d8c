#pragma once

#include "core/async/clock.h"
#include "core/widgets/in_window_dialog.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class QFrame;

namespace lapidor {

class ProviderContainer;
class SettingsTile;

// The settings section: who is signed in and where, the update check, the administration
// pages (pushed over this page; they have no routes) and sign-out.
//
// Object names: "settings-account", "settings-platform-owner", "settings-update",
// "settings-organization", "settings-legal",
// "settings-integrations", "settings-invites", "settings-staff" (when the staff page is
// registered), "settings-telegram", "settings-logout";
// the confirmation "settings-logout-confirm" with "settings-logout-cancel" and
// "settings-logout-ok", and "settings-logout-unsent" (shown while queued changes have not
// reached the server); the failure notice's action "settings-logout-retry".
class SettingsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~SettingsScreen() override;

    bool isBusy() const { return m_busy; }
    // The sign-out confirmation while it is open.
    InWindowDialog *confirmation() const { return m_confirmation; }

private:
    void showSession();
    void setOwnerEntriesVisible(bool visible);
    void openPage(QWidget *page);
    void setBusy(bool busy);
    void startCoolDown();
    void askSignOut();
    void retrySignOut();
    QCoro::Task<void> signOutAndSettle();
    // True when the session ended; on failure the error notice with its retry is shown.
    QCoro::Task<bool> performSignOut();

    ProviderContainer &m_container;
    std::shared_ptr<Clock> m_clock;
    bool m_busy = false;
    TimerHandle m_coolDown;

    SettingsTile *m_account;
    SettingsTile *m_organization;
    QList<QWidget *> m_ownerEntries;
    // The entries whose pages need the server: disabled in place while it cannot be reached.
    QList<SettingsTile *> m_serverEntries;
    SettingsTile *m_logout;
    QPointer<InWindowDialog> m_confirmation;
};

} // namespace lapidor
