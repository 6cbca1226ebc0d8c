#pragma once

#include "core/auth/auth_state.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QPushButton;

namespace lapidor {

class AppRouter;
class Banner;
class BusyButton;
class FormTextField;
class ProviderContainer;
class S;
class TenantChoiceCard;
class ThemedLabel;

// The page of "/login": e-mail and password, the organisation choice when the address belongs
// to several, and the way to registration with an invite code. The session does the work;
// the page validates, starts it and mirrors the session.
class LoginScreen : public QWidget
{
    Q_OBJECT

public:
    LoginScreen(ProviderContainer &container, AppRouter &router, QWidget *parent = nullptr);
    ~LoginScreen() override;

    bool isSubmitting() const { return m_submitting; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyTexts(const S &texts);
    void applySession(const AuthState &state);
    void updateBusy();
    bool busy() const { return m_session.isLoading || m_submitting; }
    void startSubmit(std::optional<QString> tenantSlug);
    QCoro::Task<void> submit(std::optional<QString> tenantSlug);

    ProviderContainer &m_container;
    AppRouter &m_router;
    const S *m_texts = nullptr;
    AuthState m_session;
    bool m_submitting = false;
    bool m_focusedOnce = false;

    ThemedLabel *m_subtitle;
    Banner *m_expiredBanner;
    FormTextField *m_email;
    FormTextField *m_password;
    BusyButton *m_submit;
    TenantChoiceCard *m_choices;
    QPushButton *m_inviteLink;
};

} // namespace lapidor
