/*
 * Builds the registration form and runs its three server calls: looking up the invite code,
 * mailing a confirmation code and registering. Edits of the code go through scheduleInfo() and a
 * delay to loadInfo(), whose answer reaches the banner through setInfo(). Sending and registering
 * set a flag, call updateControls(), await the server and then clear the flag. The coroutines can
 * outlive the page, so after an await each checks a QPointer before it touches members again.
 */
#include "features/auth/presentation/invite_registration_screen.h"

#include "core/async/detached.h"
#include "core/auth/auth_providers.h"
#include "core/auth/backend_auth_client.h"
#include "core/providers/locale_provider.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/domain/invite_code.h"
#include "features/auth/presentation/auth_form_rules.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/content_width.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/page_header.h"
#include "core/widgets/themed_label.h"
#include "features/auth/presentation/invite_texts.h"
#include "features/auth/presentation/session_listener.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

using namespace std::chrono_literals;

// Pause after the last edit of the code before the server is asked.
constexpr auto lookupDelay = 500ms;
// Exact length after trimming: 42 or 44 characters are refused.
constexpr int verificationCodeLength = 43;
// Counted on the trimmed text, like the name's minimum.
constexpr int minPasswordLength = 8;
constexpr int minNameLength = 2;

// Puts the organisation and the granted role on one line. A valid "ORG" invite with name "Альфа"
// and unp "123" gives "Организация: Альфа (УНП 123) · Вы станете администратором организации".
QString bannerText(const InviteInfo &info)
{
    // For a void code the server's reason is the whole text; the organisation and role are left
    // out.
    if (!info.valid)
        return info.reason.value_or(QStringLiteral("Код не действует"));
    // The name comes first, then the slug; with neither, and no unp, the text is the role alone.
    QString organisation = info.name.value_or(info.slug.value_or(QString()));
    if (info.unp)
        organisation += QStringLiteral(" (УНП ") + *info.unp + u')';
    // A missing role becomes a dash, which shows just for types other than "ORG", since that type
    // has its own sentence.
    const QString roleTitle = info.role ? shortRoleName(*info.role) : QStringLiteral("—");
    const QString roleText = info.type == QLatin1String("ORG")
        ? QStringLiteral("Вы станете администратором организации")
        : QStringLiteral("Роль: ") + roleTitle;
    if (organisation.isEmpty())
        return roleText;
    return QStringLiteral("Организация: ") + organisation + QStringLiteral(" · ") + roleText;
}

} // namespace

// What the server says of the code: a valid one on the primary container with a verified
// badge, a void one on the error container. Colours are read when it paints.
class InviteInfoBanner final : public QFrame
{
public:
    explicit InviteInfoBanner(QWidget *parent)
        : QFrame(parent)
        , m_text(new ThemedLabel(QString(), &ColorScheme::onPrimaryContainer, 14, this))
    {
        setObjectName(QStringLiteral("invite-info-banner"));
        m_text->setObjectName(QStringLiteral("invite-info-text"));
        m_text->setWordWrap(true);
        auto *row = new QHBoxLayout(this);
        // The left margin keeps the text clear of the icon that paintEvent() draws: it starts at
        // 16, is 24 wide and leaves a gap of 12, which makes 52.
        row->setContentsMargins(52, 14, 16, 14);
        row->addWidget(m_text);
    }

    // Hides QWidget::show(), which is not virtual, so a banner is shown together with its state
    // and text. The explicit update() repaints a banner that was already visible when its validity
    // changed.
    void show(bool valid, const QString &text)
    {
        m_valid = valid;
        m_text->setRole(valid ? &ColorScheme::onPrimaryContainer : &ColorScheme::onErrorContainer);
        m_text->setText(text);
        QFrame::show();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &c = AppTheme::current().colors;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_valid ? c.primaryContainer : c.errorContainer);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        materialIcon(m_valid ? QStringLiteral("verified") : QStringLiteral("error"), 24,
            m_valid ? c.onPrimaryContainer : c.onErrorContainer)
            .paint(&painter, QRect(16, 12, 24, 24));
    }

private:
    ThemedLabel *m_text;
    bool m_valid = true;
};

InviteRegistrationScreen::InviteRegistrationScreen(ProviderContainer &container, AppRouter &router,
    const std::optional<QString> &inviteCode, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_clock(container.read(clockProvider))
{
    setObjectName(QStringLiteral("invite-registration-screen"));

    auto *header = new PageHeader(QStringLiteral("Регистрация по приглашению"), router.canPop(), this);
    // The back button can be absent, so it is named only if the header made one.
    if (QToolButton *back = header->backButton())
        back->setObjectName(QStringLiteral("invite-app-bar-back"));
    connect(header, &PageHeader::backRequested, this, [this] { m_router.pop(); });

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Not a Tab stop of its own: Tab goes from field to field.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(16);
    scroll->setWidget(contentColumn(body, ContentWidth::Form));

    m_code = new FormTextField(QStringLiteral("invite-code-field"), QStringLiteral("key"), this);
    m_code->setLabel(QStringLiteral("Код приглашения"));
    m_code->setHelperText(
        QStringLiteral("Код выдаёт администратор организации или владелец платформы"));
    m_code->edit()->setPlaceholderText(QStringLiteral("LP-XXXX-XXXX"));
    m_code->edit()->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
    // The rule looks up m_texts when it runs, not when it is set, so its message follows the
    // current texts. Emptiness is tested first, so a blank field gets the required-field message
    // rather than the one about the code's shape.
    m_code->setRule([this](const QString &text) -> std::optional<QString> {
        if (text.trimmed().isEmpty())
            return m_texts->requiredField();
        if (!isInviteCodeShape(normalizeInviteCode(text)))
            return QStringLiteral("Код вида LP-XXXX-XXXX");
        return std::nullopt;
    });
    // A code from the route is shown in its normalised form.
    if (inviteCode)
        m_code->setText(normalizeInviteCode(*inviteCode));

    m_banner = new InviteInfoBanner(this);
    m_banner->hide();

    m_name = new FormTextField(QStringLiteral("invite-name-field"), QStringLiteral("person"), this);
    m_name->setLabel(QStringLiteral("Имя и фамилия"));
    // Spaces around the name do not count: " Я " is one character and so too short.
    m_name->setRule([this](const QString &text) -> std::optional<QString> {
        const QString name = text.trimmed();
        if (name.isEmpty())
            return m_texts->requiredField();
        if (name.size() < minNameLength)
            return QStringLiteral("Слишком коротко");
        return std::nullopt;
    });

    m_email
        = new FormTextField(QStringLiteral("invite-email-field"), QStringLiteral("email"), this);
    m_email->edit()->setInputMethodHints(
        Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_email->setRule([this](const QString &text) { return emailFieldError(*m_texts, text); });

    m_sendVerification = new QPushButton(this);
    m_sendVerification->setObjectName(QStringLiteral("invite-send-verification"));
    m_sendVerification->setProperty("variant", QStringLiteral("outlined"));
    m_sendVerification->setProperty("kitFullWidthButtons", true);

    m_verification
        = new FormTextField(QStringLiteral("invite-verification-field"), QString(), this);
    m_verification->setLabel(QStringLiteral("Код подтверждения из письма"));
    m_verification->setRule([](const QString &text) -> std::optional<QString> {
        if (text.trimmed().size() != verificationCodeLength)
            return QStringLiteral("Вставьте код подтверждения из письма");
        return std::nullopt;
    });

    m_password
        = new FormTextField(QStringLiteral("invite-password-field"), QStringLiteral("lock"), this);
    m_password->setHelperText(QStringLiteral("Минимум 8 символов"));
    m_password->makeSecret(QStringLiteral("invite-password-toggle"));
    m_password->setRule([this](const QString &text) -> std::optional<QString> {
        // Trimmed because submit() sends the trimmed password: six characters and two outer spaces
        // must not pass as eight.
        const QString password = text.trimmed();
        if (password.isEmpty())
            return m_texts->requiredField();
        if (password.size() < minPasswordLength)
            return QStringLiteral("Минимум 8 символов");
        return std::nullopt;
    });

    m_submit = new BusyButton(this);
    m_submit->setObjectName(QStringLiteral("invite-submit"));
    m_submit->setProperty("kitFullWidthButtons", true);
    m_submit->setLabel(QStringLiteral("Зарегистрироваться"));

    m_backToLogin = new QPushButton(QStringLiteral("У меня уже есть аккаунт — войти"), this);
    m_backToLogin->setObjectName(QStringLiteral("invite-back-to-login"));
    m_backToLogin->setProperty("variant", QStringLiteral("text"));

    column->addWidget(m_code);
    column->addWidget(m_banner);
    column->addWidget(m_name);
    column->addWidget(m_email);
    column->addWidget(m_sendVerification);
    column->addWidget(m_verification);
    column->addWidget(m_password);
    column->addWidget(m_submit);
    column->addWidget(m_backToLogin);
    column->addStretch(1);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(header);
    root->addWidget(scroll, 1);

    connect(m_code->edit(), &QLineEdit::textEdited, this, [this] { scheduleInfo(); });
    // Enter walks down the form field by field. The qOverload picks the setFocus() that takes no
    // arguments.
    connect(
        m_code->edit(), &QLineEdit::returnPressed, m_name->edit(), qOverload<>(&QWidget::setFocus));
    connect(m_name->edit(), &QLineEdit::returnPressed, m_email->edit(),
        qOverload<>(&QWidget::setFocus));
    connect(m_email->edit(), &QLineEdit::returnPressed, m_verification->edit(),
        qOverload<>(&QWidget::setFocus));
    connect(m_verification->edit(), &QLineEdit::returnPressed, m_password->edit(),
        qOverload<>(&QWidget::setFocus));
    // Enter in the last field submits. It does not pass through the submit button, so the button's
    // disabled state cannot stop it and busy() is asked here.
    connect(m_password->edit(), &QLineEdit::returnPressed, this, [this] {
        if (!busy())
            launchDetached(submit(), QStringLiteral("invite registration"));
    });
    connect(m_sendVerification, &QPushButton::clicked, this, [this] {
        launchDetached(sendVerification(), QStringLiteral("invite e-mail verification"));
    });
    connect(m_submit, &QPushButton::clicked, this,
        [this] { launchDetached(submit(), QStringLiteral("invite registration")); });
    connect(m_backToLogin, &QPushButton::clicked, this, [this] {
        // A page opened directly has nothing beneath it to return to, so the login page is opened
        // instead.
        if (m_router.canPop())
            m_router.pop();
        else
            m_router.go(QStringLiteral("/login"));
    });

    // The rules for the required fields dereference m_texts, so applyTexts() has to run before the
    // first validation.
    observe(this, container, sProvider, [this](const S *texts) { applyTexts(*texts); });
    observe(this, container, authProvider, [this](const AuthState &state) { applySession(state); });
    followSessionOnSignInPage(this, container, router);

    // A code that came with the route needs no pause for typing and is looked up without the
    // delay.
    if (!m_code->text().isEmpty())
        scheduleInfo(true);
}

InviteRegistrationScreen::~InviteRegistrationScreen() = default;

void InviteRegistrationScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The form opens in its first field; with the code already there (from a link), in the
    // name.
    if (!m_focusedOnce) {
        // Set on the first show, so a later show leaves the focus where the user put it.
        m_focusedOnce = true;
        (m_code->text().isEmpty() ? m_code : m_name)->edit()->setFocus(Qt::OtherFocusReason);
    }
}

void InviteRegistrationScreen::applyTexts(const S &texts)
{
    // Keeps a pointer, not a copy: the texts must stay alive until the next call replaces them.
    m_texts = &texts;
    m_email->setLabel(texts.emailLabel());
    m_password->setLabel(texts.passwordLabel());
}

void InviteRegistrationScreen::applySession(const AuthState &state)
{
    // The session's loading flag is half of busy(), so the controls have to be refreshed with it.
    m_session = state;
    updateControls();
}

// Derives the buttons' state from m_sending, m_secondsUntilResend, m_submitting and m_session;
// call it after changing one of them. A running send wins over the countdown in the button's text,
// and the countdown wins over the plain label.
void InviteRegistrationScreen::updateControls()
{
    const bool isBusy = busy();
    if (m_sending)
        m_sendVerification->setText(QStringLiteral("Отправляем письмо…"));
    else if (m_secondsUntilResend >= 1)
        m_sendVerification->setText(
            QStringLiteral("Повторная отправка через %1 с").arg(m_secondsUntilResend));
    else
        m_sendVerification->setText(QStringLiteral("Получить код подтверждения почты"));
    m_sendVerification->setEnabled(!isBusy && !m_sending && m_secondsUntilResend <= 0);
    // Whether the form is valid plays no part here: submit() checks it when pressed and the fields
    // then show their errors.
    m_submit->setState(isBusy, true);
    m_backToLogin->setEnabled(!isBusy);
}

void InviteRegistrationScreen::showNotice(const QString &text)
{
    SnackBar::show(this, text, *m_clock);
}

// ---------------------------------------------------------------------------------------
// Invite look-up

void InviteRegistrationScreen::scheduleInfo(bool immediate)
{
    // An edit restarts the wait: with edits at 0 and 300 ms the look-up starts at 800 ms.
    m_lookupTimer.cancel();
    // The banner must not describe a code that is no longer in the field, so it goes at once and
    // not after the delay. An edit that leaves the normalised code unchanged keeps it.
    if (normalizeInviteCode(m_code->text()) != m_lastLookedUp) {
        m_lastLookedUp.reset();
        setInfo(std::nullopt);
    }
    m_lookupTimer = m_clock->singleShot(immediate ? 0ms : lookupDelay,
        [this] { launchDetached(loadInfo(), QStringLiteral("invite look-up")); });
}

// Asks the server about the code in the field and shows the answer. Unfinished codes are not sent,
// and a code whose answer is already shown is not asked for again.
QCoro::Task<void> InviteRegistrationScreen::loadInfo()
{
    const QString code = normalizeInviteCode(m_code->text());
    if (!isInviteCodeShape(code)) {
        if (m_info)
            setInfo(std::nullopt);
        co_return;
    }
    if (m_lastLookedUp == code)
        co_return;

    // Turns null if the page is destroyed during the await.
    QPointer<InviteRegistrationScreen> self(this);
    // The local shared pointer keeps the client alive for the whole call, even if the page goes
    // away.
    const std::shared_ptr<BackendAuthClient> client = m_container.read(backendAuthClientProvider);
    std::optional<InviteInfo> info;
    try {
        info = co_await client->inviteInfo(code);
    } catch (...) {
        // The server decides at registration; a failed look-up only means no banner.
        co_return;
    }
    // Only the answer for the code in the field now counts.
    if (!self || normalizeInviteCode(m_code->text()) != code)
        co_return;
    // Recorded only once an answer has arrived, so a failed look-up leaves the same code open to
    // another try on the next edit.
    m_lastLookedUp = code;
    setInfo(std::move(info));
}

// Changes m_info and the banner together, so the two cannot disagree; an empty value hides the
// banner.
void InviteRegistrationScreen::setInfo(std::optional<InviteInfo> info)
{
    m_info = std::move(info);
    if (!m_info) {
        m_banner->hide();
        return;
    }
    m_banner->show(m_info->valid, bannerText(*m_info));
}

// ---------------------------------------------------------------------------------------
// E-mail verification

QCoro::Task<void> InviteRegistrationScreen::sendVerification()
{
    if (m_sending)
        co_return;
    // Both values are copied before the await, so edits made meanwhile do not alter this request.
    const QString code = normalizeInviteCode(m_code->text());
    const QString email = m_email->text().trimmed();
    // The request carries the invite code as well as the address, so both have to look right
    // before anything is sent.
    if (!isInviteCodeShape(code) || !isValidEmail(email)) {
        showNotice(QStringLiteral("Введите код приглашения и корректный email"));
        co_return;
    }

    m_sending = true;
    updateControls();
    QPointer<InviteRegistrationScreen> self(this);
    const std::shared_ptr<BackendAuthClient> client = m_container.read(backendAuthClientProvider);
    // A failure is turned into a flag, so the page check and the clean-up below are shared by both
    // outcomes.
    bool sent = true;
    try {
        co_await client->sendInviteVerification(code, email);
    } catch (...) {
        sent = false;
    }
    if (!self)
        co_return;
    if (sent) {
        // The wait starts after a successful send only; after a failure the user may try again at
        // once.
        m_secondsUntilResend = resendSeconds;
        m_countdown = m_clock->periodic(std::chrono::seconds(1), [this] { tick(); });
        showNotice(QStringLiteral("Код подтверждения отправлен на почту"));
    } else {
        showNotice(QStringLiteral("Не удалось отправить код. Проверьте email и приглашение"));
    }
    // Cleared after the countdown is set, so the refresh below goes straight from the sending text
    // to the countdown and does not enable the button in between.
    m_sending = false;
    updateControls();
}

// Runs once a second: 60 becomes 59, and on reaching 0 the timer is cancelled and the same refresh
// can enable the button again.
void InviteRegistrationScreen::tick()
{
    m_secondsUntilResend = std::max(0, m_secondsUntilResend - 1);
    if (m_secondsUntilResend == 0)
        m_countdown.cancel();
    updateControls();
}

// ---------------------------------------------------------------------------------------
// Registration

QCoro::Task<void> InviteRegistrationScreen::submit()
{
    // The fields are checked before m_submitting is set, so an invalid form returns with nothing
    // to undo.
    if (m_submitting)
        co_return;
    bool valid = true;
    // validate() stands before the && so that it runs for each field and all the errors show at
    // once. The other way round, the first failure would skip the rest.
    for (FormTextField *field : { m_code, m_name, m_email, m_verification, m_password })
        valid = field->validate() && valid;
    if (!valid)
        co_return;

    m_submitting = true;
    updateControls();
    QPointer<InviteRegistrationScreen> self(this);
    const std::shared_ptr<AuthNotifier> notifier = m_container.read(authProvider.notifier());
    std::exception_ptr failure;
    try {
        // The values are trimmed and normalised just as the rules saw them.
        co_await notifier->registerWithInvite(m_email->text().trimmed(),
            m_password->text().trimmed(), normalizeInviteCode(m_code->text()),
            m_name->text().trimmed(), m_verification->text().trimmed());
    } catch (...) {
        // The exception is held back so that the flag can be cleared and the controls unlocked
        // first. It is then rethrown to whoever runs the coroutine.
        failure = std::current_exception();
    }
    // Registration may have closed the page, so members are touched only while it lives; the
    // rethrow below needs none of them.
    if (self) {
        m_submitting = false;
        updateControls();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace lapidor
