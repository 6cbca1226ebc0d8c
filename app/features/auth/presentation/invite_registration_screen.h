/*
 * Declares the registration page and the state its coroutines share. Two independent activities
 * lock controls: m_sending with the countdown governs the confirmation mail, while busy() covers
 * registration and a loading session. The invite look-up has its own timer and remembered code and
 * locks nothing.
 */
#pragma once

#include "core/async/clock.h"
#include "core/auth/auth_state.h"
#include "core/auth/invite_info.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QPushButton;

namespace lapidor {

class AppRouter;
class BusyButton;
class FormTextField;
class InviteInfoBanner;
class ProviderContainer;
class S;

// The page of "/register": a new employee enters an invite code, sees what it grants,
// confirms the e-mail address with a code from the server, and registers.
class InviteRegistrationScreen : public QWidget
{
    Q_OBJECT

public:
    // Wait after a successful send, in seconds.
    static constexpr int resendSeconds = 60;

    // inviteCode: the route's "code" parameter as given.
    InviteRegistrationScreen(ProviderContainer &container, AppRouter &router,
        const std::optional<QString> &inviteCode, QWidget *parent = nullptr);
    ~InviteRegistrationScreen() override;

    const std::optional<InviteInfo> &inviteInfo() const { return m_info; }
    int secondsUntilResend() const { return m_secondsUntilResend; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyTexts(const S &texts);
    void applySession(const AuthState &state);
    void updateControls();
    // True also while the session is loading for a reason other than this form.
    bool busy() const { return m_session.isLoading || m_submitting; }
    void showNotice(const QString &text);

    void scheduleInfo(bool immediate = false);
    QCoro::Task<void> loadInfo();
    void setInfo(std::optional<InviteInfo> info);

    QCoro::Task<void> sendVerification();
    void tick();

    QCoro::Task<void> submit();

    ProviderContainer &m_container;
    AppRouter &m_router;
    std::shared_ptr<Clock> m_clock;
    // Not owned; null until applyTexts() first runs.
    const S *m_texts = nullptr;
    AuthState m_session;
    bool m_focusedOnce = false;

    bool m_sending = false;
    TimerHandle m_countdown;
    // Zero means a new mail may be requested.
    int m_secondsUntilResend = 0;
    bool m_submitting = false;
    std::optional<InviteInfo> m_info;
    // Normalised code that m_info answers; empty while there is no current answer.
    std::optional<QString> m_lastLookedUp;
    TimerHandle m_lookupTimer;

    FormTextField *m_code;
    InviteInfoBanner *m_banner;
    FormTextField *m_name;
    FormTextField *m_email;
    QPushButton *m_sendVerification;
    FormTextField *m_verification;
    FormTextField *m_password;
    BusyButton *m_submit;
    QPushButton *m_backToLogin;
};

} // namespace lapidor
