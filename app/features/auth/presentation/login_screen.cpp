/*
 * Builds the sign-in form and runs one sign-in attempt at a time. Button, Enter key and
 * organisation choice all lead through startSubmit to submit, which validates the fields and
 * awaits the notifier's login. The outcome is not read from that call: it arrives as an AuthState
 * in applySession, which updates the banner, the choices and the button. Whether the form is
 * locked depends on both the session's loading flag and m_submitting, so each change to either is
 * followed by updateBusy.
 */
#include "features/auth/presentation/login_screen.h"

#include "core/async/detached.h"
#include "core/auth/auth_providers.h"
#include "core/providers/locale_provider.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "features/auth/presentation/auth_form_rules.h"
#include "core/widgets/banner.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/content_width.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/themed_label.h"
#include "features/auth/presentation/session_listener.h"
#include "features/auth/presentation/tenant_choice_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int loginMinPasswordLength = 6;

} // namespace

LoginScreen::LoginScreen(ProviderContainer &container, AppRouter &router, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
{
    setObjectName(QStringLiteral("login-screen"));

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Not a Tab stop of its own: Tab goes from field to field.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    scroll->setWidget(contentColumn(body, ContentWidth::Form));

    auto *title = new ThemedLabel(
        QStringLiteral("Lapidor"), &ColorScheme::primary, 32, this, QFont::Bold);
    title->setObjectName(QStringLiteral("login-title"));
    title->setAlignment(Qt::AlignCenter);

    m_subtitle = new ThemedLabel(QString(), &ColorScheme::onSurface, 20, this);
    m_subtitle->setObjectName(QStringLiteral("login-subtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);

    m_expiredBanner = new Banner(QString(), Banner::Tone::Error, this);
    m_expiredBanner->setObjectName(QStringLiteral("access-expired-banner"));
    m_expiredBanner->setIconName(QStringLiteral("lock_clock"));
    m_expiredBanner->hide();

    m_email = new FormTextField(QStringLiteral("login-email-field"), QStringLiteral("email"), this);
    m_email->edit()->setInputMethodHints(
        Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    // The texts are looked up through m_texts when the rule runs, so errors use the texts applied
    // last.
    m_email->setRule([this](const QString &text) { return emailFieldError(*m_texts, text); });

    m_password
        = new FormTextField(QStringLiteral("login-password-field"), QStringLiteral("lock"), this);
    m_password->makeSecret(QStringLiteral("login-password-toggle"));
    // Judges the trimmed password because submit sends it trimmed: " 12345 " counts as 5
    // characters and is too short, while "123456" passes.
    m_password->setRule([this](const QString &text) -> std::optional<QString> {
        const QString password = text.trimmed();
        if (password.isEmpty())
            return m_texts->requiredField();
        if (password.size() < loginMinPasswordLength)
            return m_texts->passwordTooShort();
        return std::nullopt;
    });

    m_submit = new BusyButton(this);
    m_submit->setObjectName(QStringLiteral("login-submit"));
    m_submit->setProperty("kitFullWidthButtons", true);

    m_choices = new TenantChoiceCard(this);
    m_choices->hide();

    m_inviteLink = new QPushButton(QStringLiteral("Есть код приглашения"), this);
    m_inviteLink->setObjectName(QStringLiteral("login-invite-link"));
    m_inviteLink->setProperty("variant", QStringLiteral("text"));

    column->addStretch(1);
    column->addWidget(title);
    column->addWidget(m_subtitle);
    column->addSpacing(8);
    column->addWidget(m_expiredBanner);
    column->addWidget(m_email);
    column->addWidget(m_password);
    column->addWidget(m_submit);
    column->addWidget(m_choices);
    column->addWidget(m_inviteLink, 0, Qt::AlignHCenter);
    column->addStretch(1);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(scroll);

    connect(m_email->edit(), &QLineEdit::returnPressed, m_password->edit(),
        qOverload<>(&QWidget::setFocus));
    // Enter does not pass through the button, so its disabled look cannot stop it and the busy
    // check is made here.
    connect(m_password->edit(), &QLineEdit::returnPressed, this, [this] {
        if (!busy())
            startSubmit(std::nullopt);
    });
    connect(m_submit, &QPushButton::clicked, this, [this] { startSubmit(std::nullopt); });
    // The chosen slug repeats the sign-in with the e-mail and password still in the fields, which
    // are validated again.
    connect(m_choices, &TenantChoiceCard::chosen, this,
        [this](const QString &slug) { startSubmit(slug); });
    // The card is not hidden here; it goes once applySession receives a state without choices.
    connect(m_choices, &TenantChoiceCard::cancelled, this,
        [this] { m_container.read(authProvider.notifier())->clearTenantChoices(); });
    connect(m_inviteLink, &QPushButton::clicked, this,
        [this] { m_router.push(QStringLiteral("/register")); });

    // Subscriptions follow the layout because their callbacks write to the widgets created above.
    // The field rules dereference m_texts, which is null until applyTexts has run, so nothing may
    // validate before that.
    observe(this, container, sProvider, [this](const S *texts) { applyTexts(*texts); });
    observe(this, container, authProvider, [this](const AuthState &state) { applySession(state); });
    followSessionOnSignInPage(this, container, router);
}

LoginScreen::~LoginScreen() = default;

void LoginScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The form opens ready to type the address.
    if (!m_focusedOnce) {
        // Show events repeat whenever the page reappears; the flag keeps later ones from pulling
        // the focus back to the e-mail.
        m_focusedOnce = true;
        m_email->edit()->setFocus(Qt::OtherFocusReason);
    }
}

void LoginScreen::applyTexts(const S &texts)
{
    // Only the address is kept, so the texts object must stay alive until the next call replaces
    // it.
    m_texts = &texts;
    m_subtitle->setText(texts.loginSubtitle());
    m_email->setLabel(texts.emailLabel());
    m_password->setLabel(texts.passwordLabel());
    m_submit->setLabel(texts.signIn());
}

void LoginScreen::applySession(const AuthState &state)
{
    // Stored first because updateBusy below reads it through busy().
    m_session = state;
    // The error is dereferenced only when both conditions hold; an expired session without an
    // error text shows no banner.
    const bool expired = state.accessExpired && state.error;
    m_expiredBanner->setText(expired ? *state.error : QString());
    m_expiredBanner->setVisible(expired);
    m_choices->setChoices(state.tenantChoices);
    // The choice card and the submit button replace each other: with choices pending, the way on
    // is to pick one or cancel.
    m_choices->setVisible(!state.tenantChoices.isEmpty());
    m_submit->setVisible(state.tenantChoices.isEmpty());
    updateBusy();
}

void LoginScreen::updateBusy()
{
    const bool isBusy = busy();
    m_submit->setState(isBusy, true);
    m_choices->setBusy(isBusy);
    m_inviteLink->setEnabled(!isBusy);
}

void LoginScreen::startSubmit(std::optional<QString> tenantSlug)
{
    // The slug is moved into the coroutine's by-value parameter, so it lives in the coroutine
    // frame and survives the suspension.
    launchDetached(submit(std::move(tenantSlug)), QStringLiteral("sign-in"));
}

QCoro::Task<void> LoginScreen::submit(std::optional<QString> tenantSlug)
{
    // A second start during a running attempt ends here without an error.
    if (m_submitting)
        co_return;
    // Every field shows its rule's outcome, not only the first that fails.
    const bool emailValid = m_email->validate();
    const bool passwordValid = m_password->validate();
    if (!emailValid || !passwordValid)
        co_return;

    // Set before the first suspension, so no event handled during the wait can start a second
    // login.
    m_submitting = true;
    updateBusy();
    // The page may be destroyed while login is pending. After the await, members are touched only
    // if this pointer is still set.
    QPointer<LoginScreen> self(this);
    // The shared pointer is held in the coroutine frame, which keeps the notifier alive for the
    // whole call even if the page goes.
    const std::shared_ptr<AuthNotifier> notifier = m_container.read(authProvider.notifier());
    std::exception_ptr failure;
    try {
        co_await notifier->login(
            m_email->text().trimmed(), m_password->text().trimmed(), std::move(tenantSlug));
    } catch (...) {
        // The exception is kept rather than passed on at once, so the form is unlocked first on
        // success and failure alike; the rethrow below then hands it to the detached launcher.
        failure = std::current_exception();
    }
    if (self) {
        m_submitting = false;
        updateBusy();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace lapidor
