/*
 * Lets administrators and managers issue personal invite codes and revoke them, and shows everyone
 * else a refusal. The current role drives applyRole(), which picks the page and fills the role
 * choices. issue() and revoke() are coroutines that share one busy flag, so one server call runs
 * at a time. Issued invites live in m_issued and their tiles in m_tiles, two lists that must keep
 * the same order because revoke() uses one index for both.
 */
#include "features/auth/presentation/invites_screen.h"

#include "core/async/detached.h"
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_exception.h"
#include "core/platform/clipboard_service_provider.h"
#include "core/state/consumer.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/data/backend_invites_store.h"
#include "features/auth/domain/backend_roles.h"
#include "features/auth/domain/invite_code.h"
#include "features/auth/presentation/auth_form_rules.h"
#include "core/widgets/content_width.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/page_header.h"
#include "core/widgets/section_header.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "features/auth/presentation/invite_texts.h"
#include "features/auth/presentation/issued_invite_tile.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// A group's heading, level with the fields under it.
QWidget *heading(QWidget *parent, const QString &text)
{
    return new ThemedLabel(text, &ColorScheme::primary, 14, parent, QFont::Medium);
}

} // namespace

InvitesScreen::InvitesScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_clock(container.read(clockProvider))
    , m_clipboard(container.read(clipboardServiceProvider))
    , m_body(new QStackedWidget(this))
    , m_roleGroup(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("invites-screen"));

    auto *header = new PageHeader(QStringLiteral("Приглашения"), true, this);
    header->backButton()->setObjectName(QStringLiteral("invites-app-bar-back"));
    connect(header, &PageHeader::backRequested, this, &InvitesScreen::backRequested);

    // The form for administrators and managers.
    auto *scroll = new QScrollArea(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Not a Tab stop of its own: Tab goes from control to control.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    scroll->setWidget(contentColumn(form, ContentWidth::Form));

    column->addWidget(heading(form, QStringLiteral("Роль")));
    m_rolesLayout = new QVBoxLayout;
    m_rolesLayout->setSpacing(0);
    column->addLayout(m_rolesLayout);
    // Fires on clicks, not on setChecked(), so applyRole() can tick buttons without changing the
    // choice through here. The role is read from the property, not from the translated label.
    connect(m_roleGroup, &QButtonGroup::buttonClicked, this,
        [this](QAbstractButton *button) { m_selectedRole = button->property("role").toString(); });

    m_email = new FormTextField(QStringLiteral("invite-email"), QString(), form);
    m_email->setLabel(QStringLiteral("Email сотрудника (код примет только он)"));
    m_email->edit()->setInputMethodHints(
        Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    column->addWidget(m_email);

    m_note = new FormTextField(QStringLiteral("invite-note"), QString(), form);
    m_note->setLabel(QStringLiteral("Кому выдан (видно только вам)"));
    column->addWidget(m_note);

    m_issue = new QPushButton(QStringLiteral("Выдать код"), form);
    m_issue->setObjectName(QStringLiteral("invite-issue"));
    m_issue->setIcon(materialIcon(QStringLiteral("key"), 18));
    m_issue->setIconSize(QSize(18, 18));
    m_issue->setProperty("variant", QStringLiteral("filled"));
    m_issue->setMinimumHeight(AppTheme::current().style.filledButtonMinimumSize.height());
    column->addWidget(m_issue, 0, Qt::AlignLeft);

    auto *smallPrint = new ThemedLabel(QStringLiteral("Код действует 7 дней. Он показывается "
                                                      "только сейчас — сразу передайте его "
                                                      "сотруднику."),
        &ColorScheme::onSurfaceVariant, 12, form);
    smallPrint->setWordWrap(true);
    column->addWidget(smallPrint);

    m_issuedHeading = heading(form, QStringLiteral("Выдано сейчас"));
    m_issuedHeading->setObjectName(QStringLiteral("invites-issued-heading"));
    // Stays hidden until addTile() has something to put under it.
    m_issuedHeading->hide();
    column->addWidget(m_issuedHeading);
    m_issuedLayout = new QVBoxLayout;
    m_issuedLayout->setSpacing(8);
    column->addLayout(m_issuedLayout);

    column->addWidget(new Divider(Qt::Horizontal, form));
    column->addWidget(heading(form, QStringLiteral("Отозвать код")));

    auto *revokeRow = new QHBoxLayout;
    revokeRow->setSpacing(12);
    m_revokeCode = new FormTextField(QStringLiteral("invite-revoke-field"), QString(), form);
    m_revokeCode->edit()->setPlaceholderText(QStringLiteral("LP-XXXX-XXXX"));
    revokeRow->addWidget(m_revokeCode, 1);
    m_revoke = new QPushButton(QStringLiteral("Отозвать"), form);
    m_revoke->setObjectName(QStringLiteral("invite-revoke-submit"));
    m_revoke->setProperty("variant", QStringLiteral("outlined"));
    // Level with the field's box, not with the room kept for its message below.
    m_revoke->setMinimumHeight(m_revokeCode->edit()->sizeHint().height());
    revokeRow->addWidget(m_revoke, 0, Qt::AlignTop);
    column->addLayout(revokeRow);
    column->addStretch(1);

    // Everyone else.
    auto *denied = new ThemedLabel(
        QStringLiteral("Приглашения выдаёт администратор или менеджер организации."),
        &ColorScheme::onSurface, 16, m_body);
    denied->setObjectName(QStringLiteral("invites-denied"));
    denied->setWordWrap(true);
    denied->setAlignment(Qt::AlignCenter);
    denied->setContentsMargins(24, 24, 24, 24);

    // The order gives the indexes that applyRole() and showEvent() rely on: 0 is the form, 1 the
    // refusal.
    m_body->addWidget(scroll);
    m_body->addWidget(denied);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(header);
    root->addWidget(m_body, 1);

    connect(m_issue, &QPushButton::clicked, this,
        [this] { launchDetached(issue(), QStringLiteral("issue invite")); });
    connect(m_revoke, &QPushButton::clicked, this,
        [this] { launchDetached(revoke(m_revokeCode->text()), QStringLiteral("revoke invite")); });

    // Comes last because applyRole() works on the stacked pages and the role layout built above.
    observe(this, container, currentRoleProvider, [this](const QString &role) { applyRole(role); });
}

InvitesScreen::~InvitesScreen() = default;

void InvitesScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The form opens ready to type the address; the role has a choice made already.
    if (!m_focusedOnce && m_body->currentIndex() == 0) {
        // Set only when the form is the page shown. If the refusal is up first, the focus is still
        // given on a later show with the form.
        m_focusedOnce = true;
        m_email->edit()->setFocus(Qt::OtherFocusReason);
    }
}

// Chooses the page, rebuilds the role buttons if the offer changed and makes sure an offered role
// is selected. It can run again whenever the role changes.
void InvitesScreen::applyRole(const QString &role)
{
    const bool mayInvite = role == QLatin1String("ADMIN") || role == QLatin1String("MANAGER");
    m_body->setCurrentIndex(mayInvite ? 0 : 1);

    const auto offered = grantableBackendRoles(role);
    // An unchanged offer keeps its buttons, and with them the keyboard focus.
    if (offered != m_offered) {
        m_offered = offered;
        for (QRadioButton *button : std::as_const(m_roleButtons)) {
            m_roleGroup->removeButton(button);
            delete button;
        }
        m_roleButtons.clear();
        for (const auto &[code, label] : offered) {
            auto *button = new QRadioButton(label, m_rolesLayout->parentWidget());
            button->setObjectName(QStringLiteral("invite-role-") + code);
            // The code travels with the button: the click handler and the loop that ticks the
            // selection both read it.
            button->setProperty("role", code);
            button->setMinimumHeight(36);
            m_roleGroup->addButton(button);
            m_rolesLayout->addWidget(button);
            m_roleButtons.append(button);
        }
    }
    // A choice that is still offered survives the change. Otherwise the first entry is taken: with
    // A and B offered and C selected, A becomes the choice. An empty offer leaves the old value
    // alone.
    const bool selectedOffered = std::any_of(offered.begin(), offered.end(),
        [this](const auto &entry) { return entry.first == m_selectedRole; });
    if (!selectedOffered && !offered.isEmpty())
        m_selectedRole = offered.first().first;
    // The group is exclusive, so ticking the matching button unticks the one before it.
    for (QRadioButton *button : std::as_const(m_roleButtons))
        button->setChecked(button->property("role").toString() == m_selectedRole);
}

void InvitesScreen::setBusy(bool busy)
{
    // Shared by issuing and revoking, so either blocks the other; the tiles follow because they
    // can request a revoke too.
    m_busy = busy;
    m_issue->setEnabled(!busy);
    m_revoke->setEnabled(!busy);
    for (IssuedInviteTile *tile : std::as_const(m_tiles))
        tile->setBusy(busy);
}

void InvitesScreen::showNotice(const QString &text)
{
    SnackBar::show(this, text, *m_clock);
}

// Adds the tile at the top, newest first. The caller must have prepended the same invite to
// m_issued, or the two lists fall out of step.
IssuedInviteTile *InvitesScreen::addTile(const TenantInvite &invite)
{
    auto *tile = new IssuedInviteTile(invite, m_issuedLayout->parentWidget());
    connect(tile, &IssuedInviteTile::copyRequested, this, &InvitesScreen::copyCode);
    connect(tile, &IssuedInviteTile::shareRequested, this, &InvitesScreen::shareCode);
    connect(tile, &IssuedInviteTile::revokeRequested, this, [this](const QString &code) {
        launchDetached(revoke(code), QStringLiteral("revoke invite"));
    });
    m_issuedLayout->insertWidget(0, tile);
    m_tiles.prepend(tile);
    m_issuedHeading->show();
    // A tile made during issue() starts out busy and is released by the setBusy(false) at its end.
    tile->setBusy(m_busy);
    return tile;
}

// Checks the input, sends the invite and, on success, lists it and empties the text fields. The
// checks come before setBusy(true), so their early returns have nothing to undo.
QCoro::Task<void> InvitesScreen::issue()
{
    if (m_busy)
        co_return;
    // The invite belongs to an organisation, so nothing can be issued while the session has none.
    const std::optional<QString> tenantId = m_container.read(currentTenantIdProvider);
    if (!tenantId || tenantId->isEmpty()) {
        showNotice(QStringLiteral("Организация не определена — войдите заново"));
        co_return;
    }
    const QString email = m_email->text().trimmed();
    if (!isValidEmail(email)) {
        showNotice(QStringLiteral("Укажите email сотрудника — код персональный"));
        co_return;
    }

    setBusy(true);
    QPointer<InvitesScreen> self(this);
    const AuthState session = m_container.read(authProvider);
    // Without a signed-in user the issuer is left empty rather than made up.
    const TenantInvite invite
        = buildInvite(session.user ? std::optional(session.user->id) : std::nullopt, email,
            m_note->text(), m_clock->now(), m_selectedRole, *tenantId);
    const std::shared_ptr<InvitesStore> store = m_container.read(invitesStoreProvider);
    std::optional<TenantInvite> issued;
    QString failure;
    try {
        // The same person, role and note again is a retry of the same issue.
        const QByteArray content = QStringList { invite.email.value_or(QString()),
            invite.note.value_or(QString()), invite.role }
                                       .join(QChar(0))
                                       .toUtf8();
        // The content joins its parts with a zero character so that different inputs stay
        // different: address "a" with note "bc" would otherwise equal "ab" with "c".
        issued = co_await store->issue(invite, m_issueKey.keyFor(content));
    } catch (...) {
        // The text is made inside the handler because current_exception() is empty once it has
        // ended.
        failure = userErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (issued) {
        // Reset after a success only, so a second try after a failure still goes through the same
        // m_issueKey state.
        m_issueKey.reset();
        // Prepended just before addTile() prepends the tile, which keeps the indexes of both lists
        // equal.
        m_issued.prepend(*issued);
        addTile(*issued);
        // The chosen role stays for the next invite. After a failure the fields keep their text
        // for another try.
        m_note->setText(QString());
        m_email->setText(QString());
    } else {
        showNotice(QStringLiteral("Код не выдан: ") + failure);
    }
    setBusy(false);
}

// Serves both the revoke field and the tiles. The text is taken by value because the coroutine may
// still need it after the caller's string is gone.
QCoro::Task<void> InvitesScreen::revoke(QString text)
{
    const QString code = normalizeInviteCode(text);
    // An empty field is ignored without a notice. The code's shape is not checked here: an unknown
    // code is left to the server's 404.
    if (code.isEmpty() || m_busy)
        co_return;

    setBusy(true);
    QPointer<InvitesScreen> self(this);
    const std::shared_ptr<InvitesStore> store = m_container.read(invitesStoreProvider);
    std::optional<QString> failure;
    try {
        co_await store->revoke(code);
    } catch (const BackendApiException &e) {
        // These two answers have a plain meaning for the user and get their own text with the code
        // in it; other failures go through the general error text.
        if (e.statusCode() == 404)
            failure
                = QStringLiteral("Код ") + code + QStringLiteral(" не найден в вашей организации");
        else if (e.statusCode() == 409)
            failure = QStringLiteral("Код ") + code + QStringLiteral(" уже использован");
        else
            failure = QStringLiteral("Не удалось отозвать: ") + userErrorText(std::current_exception());
    } catch (...) {
        failure = QStringLiteral("Не удалось отозвать: ") + userErrorText(std::current_exception());
    }
    // Past this point members are used, so a page closed during the call ends here.
    if (!self)
        co_return;
    if (failure) {
        showNotice(*failure);
    } else {
        // Marks the matching tile, if there is one. A code that was not issued on this page has no
        // tile, and the notice alone reports it.
        for (qsizetype i = 0; i < m_issued.size(); ++i) {
            if (m_issued[i].code == code) {
                m_issued[i].revoked = true;
                // The same index is valid in both lists because they are prepended together.
                m_tiles[i]->setInvite(m_issued[i]);
                break;
            }
        }
        m_revokeCode->setText(QString());
        showNotice(QStringLiteral("Код ") + code + QStringLiteral(" отозван"));
    }
    setBusy(false);
}

void InvitesScreen::copyCode(const QString &code)
{
    m_clipboard->setText(code);
    showNotice(QStringLiteral("Код скопирован"));
}

void InvitesScreen::shareCode(const QString &code)
{
    // The message needs the expiry date, which the tile's signal does not carry, so the invite is
    // looked up by its code. A code that is not in the list does nothing.
    const auto it = std::find_if(m_issued.cbegin(), m_issued.cend(),
        [&code](const TenantInvite &invite) { return invite.code == code; });
    if (it == m_issued.cend())
        return;
    // The desktop has no share sheet for text: the message goes to the clipboard instead.
    m_clipboard->setText(inviteShareText(code, it->expiresAt));
    showNotice(QStringLiteral("Приглашение скопировано — вставьте его в сообщение сотруднику"));
}

} // namespace lapidor
