/*
 * Builds the settings hub, a column of tiles that open further pages over it, and runs the
 * sign-out. Tiles are collected in two overlapping lists: m_serverEntries, marked unavailable
 * without a connection, and m_ownerEntries, shown to owners. Observers set up at the end of the
 * constructor walk these lists and refresh the account rows. Sign-out goes from askSignOut()
 * through the dialog to signOutAndSettle() and performSignOut(); m_busy is held from the question
 * until a refusal, a success or the end of the cool-down after a failure. The retry button enters
 * the same path without the question.
 */
#include "features/settings/presentation/settings_screen.h"

#include "core/app/feature_entries.h"
#include "core/async/detached.h"
#include "core/auth/auth_providers.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/providers/locale_provider.h"
#include "core/state/async_value.h"
#include "core/state/consumer.h"
#include "core/theme/app_theme.h"
#include "core/updates/app_update_settings_tile.h"
#include "core/widgets/content_width.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/section_header.h"
#include "core/widgets/settings_tile.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "features/auth/presentation/invites_screen.h"
#include "features/custom_fields/presentation/custom_fields_screen.h"
#include "features/platform_owner/data/platform_owner_providers.h"
#include "features/platform_owner/presentation/platform_owner_screen.h"
#include "features/settings/presentation/integrations_screen.h"
#include "features/settings/presentation/legal_screen.h"
#include "features/telegram/presentation/telegram_link_screen.h"

#include <QFrame>
#include <QHash>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>

namespace lapidor {

namespace {

// How long sign-out stays blocked after a failed attempt, see startCoolDown().
constexpr auto coolDownTime = std::chrono::seconds(2);

// The reason given to the server entries while there is no connection; an empty string takes its
// place otherwise.
const QString serverNeeded = QStringLiteral("Недоступно без связи с сервером");

// The server's last answer, per user, on whether they manage organisations, kept while the
// program runs so that the entry keeps its place when a later check cannot reach the server.
const Provider<std::shared_ptr<QHash<QString, bool>>> platformOwnerMemoProvider {
    [](Ref &) { return std::make_shared<QHash<QString, bool>>(); }, "platformOwnerMemoProvider"
};

QWidget *divider(QWidget *parent)
{
    return new Divider(Qt::Horizontal, parent);
}

} // namespace

// Creates the tiles from top to bottom, sorting them into the two lists on the way, and subscribes
// to the providers last, since the callbacks use the tiles and lists.
SettingsScreen::SettingsScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_clock(container.read(clockProvider))
{
    setObjectName(QStringLiteral("settings-screen"));
    setAutoFillBackground(true);
    const S &s = *container.read(sProvider);

    auto *appBar = new PageHeader(s.settingsTitle(), false, this);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes from entry to entry, not to the list around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    // Room at the sides for the focus ring around a tile.
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    scroll->setWidget(contentColumn(list, ContentWidth::Text));

    // Title and subtitle stay empty here; showSession() fills them from the auth state.
    m_account = new SettingsTile(QStringLiteral("person"), QString(), QString(), false, list);
    m_account->setObjectName(QStringLiteral("settings-account"));
    m_account->setInformationOnly();
    column->addWidget(m_account);
    column->addWidget(divider(list));

    auto *platformOwner = new SettingsTile(QStringLiteral("admin_panel_settings"),
        QStringLiteral("Управление организациями"), QStringLiteral("Организации и приглашения владельцев"),
        true, list);
    platformOwner->setObjectName(QStringLiteral("settings-platform-owner"));
    // Hidden until the access observer below has an answer, fresh or remembered. The tile is not
    // in m_ownerEntries, because platformOwnerAccessProvider decides on it and not
    // isOwnerProvider.
    platformOwner->hide();
    connect(platformOwner, &QAbstractButton::clicked, this, [this] {
        // A new page for every click, created without a parent and closed by its own back signal.
        // The entries for integrations, invites, custom fields, Telegram and legal information
        // work the same way.
        auto *page = new PlatformOwnerScreen(m_container);
        connect(page, &PlatformOwnerScreen::backRequested, page, &QWidget::close);
        openPage(page);
    });
    column->addWidget(platformOwner);
    m_serverEntries.append(platformOwner);

    // Not added to m_serverEntries, so the connectivity observer below leaves this tile alone.
    auto *update = new AppUpdateSettingsTile(container, list);
    update->setObjectName(QStringLiteral("settings-update"));
    column->addWidget(update);
    column->addWidget(divider(list));

    m_organization = new SettingsTile(
        QStringLiteral("business"), s.organization(), QString(), false, list);
    m_organization->setObjectName(QStringLiteral("settings-organization"));
    m_organization->setInformationOnly();
    column->addWidget(m_organization);
    column->addWidget(divider(list));

    // The tile exists only if a training screen has been registered; otherwise its divider is left
    // out too.
    if (const auto training = container.read(featureEntriesProvider);
        training && training->trainingScreen) {
        auto *tile = new SettingsTile(QStringLiteral("school"), QStringLiteral("Тренажёр"),
            QStringLiteral("Уроки, тест, тренировки и назначения"), true, list);
        tile->setObjectName(QStringLiteral("settings-training"));
        m_serverEntries.append(tile);
        // The factory is copied into the lambda, so a click does not need the entries object
        // again. It may return null, and then nothing opens.
        connect(tile, &QAbstractButton::clicked, this, [this, open = training->trainingScreen] {
            if (QWidget *page = open(m_container))
                openPage(page);
        });
        column->addWidget(tile);
        column->addWidget(divider(list));
    }

    auto *integrations = new SettingsTile(QStringLiteral("key"), QStringLiteral("Интеграции"),
        QStringLiteral("Ключи Telegram-бота и ЕРИП"), true, list);
    integrations->setObjectName(QStringLiteral("settings-integrations"));
    connect(integrations, &QAbstractButton::clicked, this, [this] {
        auto *page = new IntegrationsScreen(m_container);
        connect(page, &IntegrationsScreen::backRequested, page, &QWidget::close);
        openPage(page);
    });
    auto *invites = new SettingsTile(QStringLiteral("person_add"), QStringLiteral("Приглашения"),
        QStringLiteral("Выдать код сотруднику, отозвать код"), true, list);
    invites->setObjectName(QStringLiteral("settings-invites"));
    connect(invites, &QAbstractButton::clicked, this, [this] {
        auto *page = new InvitesScreen(m_container);
        connect(page, &InvitesScreen::backRequested, page, &QWidget::close);
        openPage(page);
    });
    const std::shared_ptr<const FeatureEntries> entries = container.read(featureEntriesProvider);
    // Stays null when no staff screen is registered, and is then left out of the list below.
    SettingsTile *staff = nullptr;
    if (entries && entries->staffScreen) {
        staff = new SettingsTile(QStringLiteral("badge"), QStringLiteral("Сотрудники"),
            QStringLiteral("Отключить ушедшего, включить обратно"), true, list);
        staff->setObjectName(QStringLiteral("settings-staff"));
        connect(staff, &QAbstractButton::clicked, this,
            [this, open = entries->staffScreen] { openPage(open(m_container)); });
    }
    auto *customFields = new SettingsTile(QStringLiteral("tune"), QStringLiteral("Свои поля"),
        QStringLiteral("Доп. поля в карточке клиента и заказа"), true, list);
    customFields->setObjectName(QStringLiteral("settings-custom-fields"));
    connect(customFields, &QAbstractButton::clicked, this, [this] {
        auto *page = new CustomFieldsScreen(m_container);
        connect(page, &CustomFieldsScreen::backRequested, page, &QWidget::close);
        openPage(page);
    });
    // The order of this list is the order on the page, because the loop below adds its members to
    // the column one by one: integrations, invites, staff if present, custom fields, then the
    // registered tiles.
    m_ownerEntries = { integrations, invites };
    if (staff)
        m_ownerEntries.append(staff);
    m_ownerEntries.append(customFields);
    // Owner entries other features register (the answer deadline of the leads, the ERIP
    // settings of the orders).
    if (entries) {
        for (const auto &makeTile : entries->ownerSettingsTiles) {
            // An empty factory and a factory that returns null are both skipped, so the list holds
            // no null pointers for the loops that use it.
            if (QWidget *tile = makeTile ? makeTile(container, list) : nullptr)
                m_ownerEntries.append(tile);
        }
    }
    // Only a SettingsTile can be marked unavailable. A registered widget of another type is still
    // shown and hidden with the group but does not react to the connection.
    for (QWidget *entry : std::as_const(m_ownerEntries))
        if (auto *tile = qobject_cast<SettingsTile *>(entry))
            m_serverEntries.append(tile);
    // The divider belongs to the group and hides with it; otherwise a user who is not an owner
    // would see two dividers in a row.
    m_ownerEntries.append(divider(list));
    for (QWidget *entry : m_ownerEntries)
        column->addWidget(entry);

    auto *telegram = new SettingsTile(QStringLiteral("send"),
        QStringLiteral("Telegram-бот замерщика"),
        QStringLiteral("Карточки выездов, напоминания, отметки"), true, list);
    telegram->setObjectName(QStringLiteral("settings-telegram"));
    connect(telegram, &QAbstractButton::clicked, this, [this] {
        auto *page = new TelegramLinkScreen(m_container);
        connect(page, &TelegramLinkScreen::backRequested, page, &QWidget::close);
        openPage(page);
    });
    column->addWidget(telegram);
    // Outside the owner group: the tile is shown to every user but needs the server.
    m_serverEntries.append(telegram);
    column->addWidget(divider(list));

    // Left out of m_serverEntries, so the legal page can be opened without a connection.
    auto *legal = new SettingsTile(QStringLiteral("policy"), QStringLiteral("Правовая информация"),
        QStringLiteral("Документы, ваши данные, лицензии"), true, list);
    legal->setObjectName(QStringLiteral("settings-legal"));
    connect(legal, &QAbstractButton::clicked, this, [this] {
        auto *page = new LegalScreen(m_container);
        connect(page, &LegalScreen::backRequested, page, &QWidget::close);
        openPage(page);
    });
    column->addWidget(legal);
    column->addWidget(divider(list));

    m_logout = new SettingsTile(QStringLiteral("logout"), s.logout(), QString(), false, list);
    m_logout->setObjectName(QStringLiteral("settings-logout"));
    m_logout->setAccent(&ColorScheme::error);
    connect(m_logout, &QAbstractButton::clicked, this, &SettingsScreen::askSignOut);
    column->addWidget(m_logout);
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(appBar);
    layout->addWidget(scroll, 1);

    observe(this, container, authProvider, [this](const AuthState &) { showSession(); });
    // A value from an earlier check counts while a new one runs or after it failed; without
    // one, the last answer this user had, so the entry does not vanish offline.
    observe(this, container, platformOwnerAccessProvider,
        [this, platformOwner](const AsyncValue<bool> &access) {
            // The session is read again at each change, because the remembered answers are kept by
            // user id and another user may have signed in since.
            const AuthState session = m_container.read(authProvider);
            const QString user = session.user ? session.user->id : QString();
            QHash<QString, bool> &memo = *m_container.read(platformOwnerMemoProvider);
            const bool *allowed = access.valueOrNull();
            // Only a settled answer is remembered. A value carried through a refresh or an error
            // comes from an earlier check and must not be stored as new.
            if (allowed && !access.isLoading() && !access.hasError() && !user.isEmpty())
                memo.insert(user, *allowed);
            // Without a value the memo decides: a stored true shows the entry, a user with no
            // stored answer gets false and does not see it. With no user signed in the visibility
            // stays as it was.
            if (allowed)
                platformOwner->setVisible(*allowed);
            else if (!user.isEmpty())
                platformOwner->setVisible(memo.value(user, false));
        });
    // The reason is worked out anew at each change, so the same loop both blocks the entries and
    // releases them.
    observe(this, container, isOnlineProvider, [this](const AsyncValue<bool> &online) {
        const QString reason = onlineOrUnknown(online) ? QString() : serverNeeded;
        for (SettingsTile *entry : std::as_const(m_serverEntries))
            entry->setUnavailable(reason);
    });
    observe(this, container, isOwnerProvider, [this](bool owner) { setOwnerEntriesVisible(owner); });
}

// The timer handle cancels the cool-down with the screen.
SettingsScreen::~SettingsScreen()
{
    // An open dialog closing with the page must not answer into a half-destroyed page.
    if (m_confirmation) {
        // Cut before the delete: the finished handler calls setBusy() and can start a sign-out on
        // this object.
        disconnect(m_confirmation, nullptr, this, nullptr);
        // Its focus guard would otherwise run while its own fields are being destroyed.
        disconnect(qApp, &QApplication::focusChanged, m_confirmation, nullptr);
        // Deleted while the members of this class are still alive; the QWidget destructor would
        // reach the dialog only after them.
        delete m_confirmation;
    }
}

// Fills the account and organisation rows from the current session. With nobody signed in, the
// generic user name and dashes stand in.
void SettingsScreen::showSession()
{
    const S &s = *m_container.read(sProvider);
    const AuthState session = m_container.read(authProvider);
    const QString name = session.user ? session.user->fullName : s.genericUserName();
    const QString email
        = session.user && !session.user->email.isEmpty() ? session.user->email : QStringLiteral("—");
    m_account->setTitle(name);
    // A user who gave no name is named by the e-mail: it is then shown once.
    m_account->setSubtitle(session.user && name == session.user->email ? QString() : email);
    m_account->setAccessibleName(s.genericUserName() + QStringLiteral(": ") + name);
    // The organisation's name once the server has given it; its slug until then.
    const QString organization
        = session.tenantName.value_or(session.tenantSlug.value_or(QString()));
    m_organization->setSubtitle(organization.isEmpty() ? QStringLiteral("—") : organization);
}

// Works on the whole group, registered tiles and the closing divider included.
void SettingsScreen::setOwnerEntriesVisible(bool visible)
{
    for (QWidget *entry : m_ownerEntries)
        entry->setVisible(visible);
}

void SettingsScreen::openPage(QWidget *page)
{
    openPageOver(this, page);
}

// Keeps the flag and the button in step. The flag is what askSignOut() and retrySignOut() check,
// so it also holds back the snack bar's retry, which does not go through this button.
void SettingsScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_logout->setEnabled(!busy);
    m_logout->setWorking(busy);
}

// Called after a failure with the busy state still set; the timer is what clears it. With two
// seconds, a retry pressed after one second is ignored and one pressed after three goes ahead.
void SettingsScreen::startCoolDown()
{
    // An earlier timer left running would end the new cool-down too soon.
    m_coolDown.cancel();
    QPointer<SettingsScreen> self(this);
    m_coolDown = m_clock->singleShot(coolDownTime, [self] {
        if (self)
            self->setBusy(false);
    });
}

void SettingsScreen::askSignOut()
{
    if (m_busy)
        return;
    // No timer from an earlier failure may clear the busy state set on the next line.
    m_coolDown.cancel();
    // Busy from the question on, not from the answer, so a second click cannot open a second
    // dialog. The finished handler releases it on no; on yes signOutAndSettle() takes over.
    setBusy(true);

    const S &s = *m_container.read(sProvider);
    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("settings-logout-confirm"));
    dialog->setTitle(s.logoutConfirmTitle());
    dialog->setText(s.logoutConfirmMessage());
    // Changes still queued are wiped with the rest: the user is told how many before deciding.
    auto *unsent = new ThemedLabel(QString(), &ColorScheme::error, 14, nullptr);
    unsent->setObjectName(QStringLiteral("settings-logout-unsent"));
    unsent->setWordWrap(true);
    // Empty and hidden until the observer below reports a count above zero.
    unsent->hide();
    dialog->setContent(unsent);
    QPushButton *no = dialog->addAction(s.cancel(), InWindowDialog::ActionRole::Cancel);
    no->setObjectName(QStringLiteral("settings-logout-cancel"));
    QPushButton *yes = dialog->addAction(s.logout(), InWindowDialog::ActionRole::Destructive);
    yes->setObjectName(QStringLiteral("settings-logout-ok"));
    // Closing the dialog in any other way answers no.
    connect(dialog, &InWindowDialog::finished, this, [this](bool accepted) {
        m_confirmation = nullptr; // deleted later
        if (accepted)
            launchDetached(signOutAndSettle(), QStringLiteral("sign-out"));
        else
            setBusy(false);
    });
    // Tied to the dialog and not to the screen, since the callback writes to a label inside the
    // dialog. The count is followed while the question is open: if it falls from 3 to 0, the
    // warning disappears.
    observe(dialog, m_container, pendingSyncCountProvider,
        [unsent, texts = &s](const AsyncValue<int> &count) {
            // Loading or failed: nothing known to be lost, the plain question.
            const int value = count.when([](int n) { return n; },
                [](const std::exception_ptr &) { return 0; }, [] { return 0; });
            unsent->setText(value > 0 ? texts->logoutUnsentChanges(value) : QString());
            unsent->setVisible(value > 0);
        });
    // Stored before open(), so that the reset in the finished handler cannot be overwritten by it.
    m_confirmation = dialog;
    dialog->open();
}

// The snack bar's way back in. The user has already confirmed, so the question and the count of
// unsent changes are not shown again.
void SettingsScreen::retrySignOut()
{
    if (m_busy)
        return; // the cool-down still runs
    m_coolDown.cancel();
    setBusy(true);
    launchDetached(signOutAndSettle(), QStringLiteral("sign-out retry"));
}

// Wraps performSignOut() and decides how the busy state ends: at once after a success, after the
// cool-down following a failure. Both callers set it before they start this task.
QCoro::Task<void> SettingsScreen::signOutAndSettle()
{
    QPointer<SettingsScreen> self(this);
    const bool done = co_await performSignOut();
    // The screen may have been deleted during the await. Its busy state is gone with it, so there
    // is nothing left to settle.
    if (!self)
        co_return;
    if (done)
        setBusy(false);
    else
        startCoolDown();
}

// Gives true once logout() has finished and false if it threw. On failure it shows the notice
// itself, so the caller deals with the busy state alone.
QCoro::Task<bool> SettingsScreen::performSignOut()
{
    QPointer<SettingsScreen> self(this);
    const auto notifier = m_container.read(authProvider.notifier());
    QString failure;
    try {
        co_await notifier->logout();
        // Leaves without touching a member, because the screen may no longer exist after the
        // await.
        co_return true;
    } catch (...) {
        // The exception is turned into text here, where std::current_exception() still refers to
        // it; the notice is built further down, after the check that the page exists.
        failure = userErrorText(std::current_exception());
    }
    // No page, no notice: the snack bar needs the screen as its parent and the container for its
    // texts.
    if (!self)
        co_return false;

    const S &s = *m_container.read(sProvider);
    SnackBar::Options options;
    options.untilClosed = true;
    options.actionText = s.retry();
    options.endsWith = this;
    // The callback holds a QPointer and not the bare page, so an action that arrives after the
    // page is gone does nothing.
    options.onAction = [self] {
        if (self)
            self->retrySignOut();
    };
    SnackBar *bar = SnackBar::show(this, s.logoutError(failure), *m_clock, options);
    bar->actionButton()->setObjectName(QStringLiteral("settings-logout-retry"));
    co_return false;
}

} // namespace lapidor
