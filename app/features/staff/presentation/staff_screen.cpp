/*
 * Shows the staff list to an administrator and carries out changes of a member's access period and
 * on/off state. The body is a stack of loading, retry, not-admin and list pages: reload starts a
 * numbered load, its answer lands in m_profiles, and rebuild makes the rows from that. A row's
 * controls start changeAccess or toggle, which ask in a dialog where needed and pass the write to
 * commit; commit marks the row busy, reports the result and may reload. The coroutines check a
 * QPointer to the screen after a wait, since it can be destroyed meanwhile.
 */
#include "features/staff/presentation/staff_screen.h"

#include "core/async/detached.h"
#include "core/async/task_registry.h"
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_exception.h"
#include "core/network/backend_rejection.h"
#include "core/network/network_exception.h"
#include "core/state/consumer.h"
#include "core/utils/errors.h"
#include "core/widgets/content_width.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_header.h"
#include "core/widgets/refresh_action.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/leads/data/rotation_providers.h"
#include "features/staff/data/staff_providers.h"
#include "features/staff/presentation/staff_tile.h"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

// Gives a function rather than a time, so each call reads the clock anew. Watching clockProvider
// ties the function to the clock in use, and the lambda shares ownership of that clock.
const Provider<std::function<DateTime()>> staffClockProvider {
    [](Ref &ref) -> std::function<DateTime()> {
        std::shared_ptr<Clock> clock = ref.watch(clockProvider);
        return [clock] { return clock->now().toLocal(); };
    },
    "staffClockProvider"
};

namespace {

// An access period offered in the dialog; none days: without limit.
struct AccessOption
{
    QString name;
    std::optional<int> days;
};

const QList<AccessOption> &accessOptions()
{
    static const QList<AccessOption> options { { QStringLiteral("14 дней (пробный)"), 14 },
        { QStringLiteral("1 месяц"), 30 }, { QStringLiteral("3 месяца"), 90 },
        { QStringLiteral("1 год"), 365 }, { QStringLiteral("Бессрочно"), std::nullopt } };
    return options;
}

// Built from the days and not from the shown name, so rewording an option leaves its key alone: 30
// days gives "staff-access-30".
QString optionKey(const AccessOption &option)
{
    return QStringLiteral("staff-access-")
        + (option.days ? QString::number(*option.days) : QStringLiteral("forever"));
}

// The chosen period of the access dialog, or none when it was closed otherwise.
QCoro::Task<std::optional<AccessOption>> pickAccess(
    QWidget *anchor, StaffProfile profile, DateTime now)
{
    const std::optional<DateTime> current = profile.accessUntil;
    // An end equal to now already counts as expired; accessLine in StaffTile compares the same
    // way, so the row and the dialog agree.
    const bool running = current && *current > now;
    auto *dialog = new InWindowDialog(anchor);
    dialog->setObjectName(QStringLiteral("staff-access-dialog"));
    dialog->setTitle(QStringLiteral("Срок доступа: ")
        + (profile.fullName.isEmpty() ? QStringLiteral("сотрудник") : profile.fullName));
    dialog->setText(!current ? QStringLiteral("Сейчас бессрочно.")
            : running        ? QStringLiteral("Сейчас ") + accessLabel(current)
                + QStringLiteral(". Продление — от этой даты.")
                      : QStringLiteral("Срок истёк ") + accessDay(*current)
                + QStringLiteral(". Продление — от сегодня."));
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Shared between the tiles' handlers and this coroutine, so a handler never writes into a
    // local that is gone.
    auto chosen = std::make_shared<std::optional<AccessOption>>();
    QPointer<InWindowDialog> guard(dialog);
    for (const AccessOption &option : accessOptions()) {
        // The part from " (" on is cut off before the date is added: "14 дней (пробный)" is shown
        // as "14 дней — до " and the day. The option without days keeps its name, as it has no
        // date to show.
        const QString text = option.days
            ? option.name.section(QStringLiteral(" ("), 0, 0) + QStringLiteral(" — до ")
                + accessDay(*extendedAccessUntil(current, option.days, now))
            : option.name;
        auto *tile = new ListTile(text, list);
        tile->setObjectName(optionKey(option));
        tile->setLeadingIcon(
            option.days ? QStringLiteral("event") : QStringLiteral("all_inclusive"));
        // The choice is stored before accept, because accepting ends the wait below and the result
        // must be there by then.
        QObject::connect(tile, &ListTile::activated, dialog, [guard, chosen, option] {
            *chosen = option;
            if (guard)
                guard->accept();
        });
        column->addWidget(tile);
    }
    dialog->setContent(list);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    // A dialog that was not accepted gives none, which changeAccess takes as no change. This keeps
    // "closed" apart from the unlimited option, which is a present option whose days are empty.
    if (!co_await showInWindow(dialog))
        co_return std::nullopt;
    co_return *chosen;
}

// The name is taken by value, so the coroutine owns its copy while the question is open.
QCoro::Task<bool> confirmSwitchOff(QWidget *anchor, QString fullName)
{
    auto *dialog = new InWindowDialog(anchor);
    dialog->setObjectName(QStringLiteral("staff-deactivate-dialog"));
    dialog->setTitle(QStringLiteral("Отключить ")
        + (fullName.isEmpty() ? QStringLiteral("сотрудника") : fullName) + QLatin1Char('?'));
    dialog->setText(QStringLiteral(
        "Не сможет войти в приложение, пропадёт из выбора сотрудника и из раздачи обращений. "
        "Заказы, смены и журнал останутся с его именем. Включить обратно можно здесь же."));
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel)
        ->setObjectName(QStringLiteral("staff-deactivate-cancel"));
    dialog->addAction(QStringLiteral("Отключить"), InWindowDialog::ActionRole::Destructive)
        ->setObjectName(QStringLiteral("staff-deactivate-confirm"));
    co_return co_await showInWindow(dialog);
}

} // namespace

// The error must not be null, as it is rethrown to learn its type. Handlers that do not return
// fall through to the general texts at the end.
QString StaffScreen::failureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendApiException &refused) {
        // Client errors show the server's own reason. Other codes go on below: a 409 gets the
        // rejection text, while a 503 ends in one of the "Не сохранилось" texts.
        if (refused.statusCode() >= 400 && refused.statusCode() < 500) {
            userErrorText(error); // to the log
            return backendRejectionMessage(refused);
        }
    } catch (const StateError &refused) {
        return refused.message();
    } catch (...) { }
    if (isBackendUnreachable(error))
        return QStringLiteral("Не сохранилось: нужна связь с сервером");
    return QStringLiteral("Не сохранилось: ") + userErrorText(error);
}

StaffScreen::StaffScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_header(new PageHeader(QStringLiteral("Сотрудники"), true, this))
    , m_body(new QStackedWidget(this))
    , m_loading(new StateView(m_body))
{
    setObjectName(QStringLiteral("staff-screen"));
    setAutoFillBackground(true);
    connect(m_header, &PageHeader::backRequested, this, &StaffScreen::backRequested);
    addRefreshAction(m_header, this, QStringLiteral("staff-refresh"), [this] { reload(); });

    m_loading->setObjectName(QStringLiteral("staff-loading"));
    m_loading->showLoading(QString());
    m_body->addWidget(m_loading);

    m_retryPage = new StateView(m_body);
    m_retryPage->retryButton()->setObjectName(QStringLiteral("staff-retry"));
    connect(m_retryPage, &StateView::retryRequested, this, &StaffScreen::reload);
    m_body->addWidget(m_retryPage);

    auto *notAdmin = new ThemedLabel(QStringLiteral("Сотрудниками управляет только администратор."),
        &ColorScheme::onSurfaceVariant, 14, nullptr);
    notAdmin->setObjectName(QStringLiteral("staff-not-admin"));
    notAdmin->setWordWrap(true);
    notAdmin->setAlignment(Qt::AlignCenter);
    m_notAdminPage = centred(notAdmin, m_body);
    m_body->addWidget(m_notAdminPage);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("staff-list"));
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(0, 8, 0, 24);
    m_list->setSpacing(0);
    m_listPage = pageScrollArea(
        contentColumn(content, ContentWidth::Text), QStringLiteral("staff-scroll"), m_body);
    m_body->addWidget(m_listPage);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    // Placed between header and body, so the banner can stand above the old list without replacing
    // the page in the stack.
    m_reloadFailed = new ReloadFailureBanner(this);
    m_reloadFailed->setObjectName(QStringLiteral("staff-reload-failed"));
    connect(m_reloadFailed, &ReloadFailureBanner::retryRequested, this, &StaffScreen::reload);
    column->addWidget(m_reloadFailed);
    column->addWidget(m_body, 1);

    // The observers come after the pages and layouts are built, since their callbacks work on
    // them. A new user needs only new rows, because the loaded profiles stay the same and just the
    // "own" mark moves.
    observe(
        this, m_container, authProvider.select(authUser), [this](const std::optional<User> &user) {
            m_user = user;
            rebuild();
        });
    // A change of the owner's standing gives another store (or none): read anew.
    observe(this, m_container, staffAdminProvider,
        [this](const std::shared_ptr<StaffAdmin> &) { reload(); });
}

StaffScreen::~StaffScreen() = default;

// The same set of widgets and texts goes to listLoadReady at the start and at the end of a load,
// so both act on the same pages.
ListLoadView StaffScreen::loadView() const
{
    return ListLoadView { m_body, m_loading, m_retryPage, m_reloadFailed,
        QStringLiteral("Список не загрузился"), QStringLiteral("Список не загрузился. Повторить") };
}

void StaffScreen::reload()
{
    const std::shared_ptr<StaffAdmin> admin = m_container.read(staffAdminProvider);
    // An older load that answers late is not shown.
    const int generation = ++m_generation;
    // The generation has already been raised here, also when there is no store, so a load still
    // waiting on the former store is dropped when it answers.
    m_hasAdmin = admin != nullptr;
    if (!admin) {
        // The old list is forgotten, so that a later store starts from the loading page and not
        // from another store's rows.
        m_profiles.reset();
        m_reloadFailed->hide();
        rebuild();
        return;
    }
    // The last argument tells whether a list is already held, which separates a first load from a
    // reload over visible rows.
    listLoadReady(loadView(), true, nullptr, m_profiles.has_value());
    start(load(admin, generation), QStringLiteral("staff list"));
}

// The store is held by value for the whole call, even if the provider moves on to another one
// meanwhile.
QCoro::Task<void> StaffScreen::load(std::shared_ptr<StaffAdmin> admin, int generation)
{
    const QPointer<StaffScreen> self(this);
    std::optional<QList<StaffProfile>> profiles;
    std::exception_ptr failure;
    try {
        profiles = co_await admin->listAll();
    } catch (...) {
        failure = std::current_exception();
    }
    // The pointer is tested first, because m_generation belongs to the screen. With two quick
    // reloads numbered 1 and 2, the answer to 1 finds m_generation at 2 and ends here, whichever
    // comes first.
    if (!self || generation != m_generation)
        co_return;
    // Leaving here keeps m_profiles as it was, so an earlier list survives a failed reload.
    if (!listLoadReady(loadView(), false, failure, m_profiles.has_value()))
        co_return;
    m_profiles = std::move(profiles);
    rebuild();
}

// Makes the rows anew from m_profiles, m_user and m_busy, without asking the server. Missing
// rights are checked before the missing list, since without a store both hold and the not-admin
// page must win.
void StaffScreen::rebuild()
{
    if (!m_hasAdmin) {
        m_body->setCurrentWidget(m_notAdminPage);
        return;
    }
    // Until a list comes the state page stands as the load left it.
    if (!m_profiles)
        return;
    QWidget *content = m_list->parentWidget();
    // Keyboard focus on a row's control stays there when the rows are made anew.
    QString focusName;
    // The name is remembered and not the pointer, because the widget is about to be discarded.
    // Object names in a row contain the member's id, so the same name finds the same control in
    // the new row.
    if (QWidget *focused = content->focusWidget(); focused && content->isAncestorOf(focused))
        focusName = focused->objectName();
    discardLaidOutWidgets(m_list);
    // The map holds plain pointers to the rows just discarded; left in place, setBusy would reach
    // them.
    m_tiles.clear();
    // Read once for the whole list, so that two rows with the same end cannot differ in being
    // expired.
    const DateTime now = m_container.read(staffClockProvider)();
    const QString ownId = m_user ? m_user->id : QString();
    for (const StaffProfile &profile : *m_profiles) {
        // An empty own id matches nobody, even a profile with an empty id. Busy comes from m_busy,
        // so a row made anew during a running change stays locked. The handlers copy the profile,
        // as m_profiles may be replaced before they run.
        auto *tile = new StaffTile(
            profile, !ownId.isEmpty() && profile.id == ownId, m_busy.contains(profile.id), now,
            [this, profile](
                bool active) { start(toggle(profile, active), QStringLiteral("staff switch")); },
            [this, profile] { start(changeAccess(profile), QStringLiteral("staff access")); },
            content);
        m_tiles.insert(profile.id, tile);
        m_list->addWidget(tile);
    }
    m_list->addStretch(1);
    m_body->setCurrentWidget(m_listPage);
    if (!focusName.isEmpty()) {
        // A member who is no longer in the list has no such control, and the focus is then not
        // set.
        if (auto *again = content->findChild<QWidget *>(focusName))
            again->setFocus(Qt::OtherFocusReason);
    }
}

// m_busy is the lasting record and the tile only its display: a list rebuilt in between takes the
// state from the set, and an id without a row is still tracked.
void StaffScreen::setBusy(const QString &id, bool busy)
{
    if (busy)
        m_busy.insert(id);
    else
        m_busy.remove(id);
    if (StaffTile *tile = m_tiles.value(id))
        tile->setBusy(busy);
}

void StaffScreen::start(QCoro::Task<void> task, QString what)
{
    const TaskOwnerScope owner(&m_container);
    launchDetached(std::move(task), std::move(what));
}

void StaffScreen::notify(const QString &text)
{
    SnackBar::show(this, text, *m_container.read(clockProvider));
}

QCoro::Task<void> StaffScreen::changeAccess(StaffProfile profile)
{
    const std::shared_ptr<StaffAdmin> admin = m_container.read(staffAdminProvider);
    if (!admin || !m_user || m_user->id.isEmpty())
        co_return;
    // Copied before the dialog opens, since m_user can change while it waits. The write then names
    // the user who began it.
    const User user = *m_user;
    // The same moment serves the dialog's labels and the calculation after it, so the saved end is
    // the one the chosen tile showed, even if midnight passes while the dialog is open.
    const DateTime now = m_container.read(staffClockProvider)();
    const std::optional<DateTime> current = profile.accessUntil;
    const QPointer<StaffScreen> self(this);
    const std::optional<AccessOption> option = co_await pickAccess(this, profile, now);
    if (!option || !self)
        co_return;
    const std::optional<DateTime> until = extendedAccessUntil(current, option->days, now);
    // No end before and none after: there is nothing to write, so the server is not called.
    if (!until && !current) {
        notify(QStringLiteral("Доступ и так бессрочный"));
        co_return;
    }
    co_await commit(
        profile.id,
        [=] {
            return admin->setAccessUntil(
                profile.id, user.id, user.fullName, current, profile.fullName, until);
        },
        QStringLiteral("Доступ ") + accessLabel(until), false);
}

// Switching on runs at once; switching off asks first, as it shuts the member out of the
// application.
QCoro::Task<void> StaffScreen::toggle(StaffProfile profile, bool active)
{
    const std::shared_ptr<StaffAdmin> admin = m_container.read(staffAdminProvider);
    const QString byId = m_user ? m_user->id : QString();
    if (!admin || byId.isEmpty())
        co_return;
    const QPointer<StaffScreen> self(this);
    if (!active) {
        const bool confirmed = co_await confirmSwitchOff(this, profile.fullName);
        // A screen that was hidden while the question stood open drops the change, even when it
        // was confirmed.
        if (!confirmed || !self || !self->isVisible())
            co_return;
    }
    // Read after the answer, so the rotation store is the current one and not the one from before
    // the question.
    const std::shared_ptr<LeadRotationStore> rotation = m_container.read(leadRotationStoreProvider);
    // A failed switch-off reads the list again: the member may be off on the server already.
    co_await commit(
        profile.id, [=] { return setStaffActive(active, admin, byId, rotation, profile.id); },
        active ? QStringLiteral("Сотрудник включён") : QStringLiteral("Сотрудник отключён"),
        !active);
}

// The id and the change are taken by value, as they must outlast the row that asked: a reload may
// discard it during the wait.
QCoro::Task<void> StaffScreen::commit(
    QString id, std::function<QCoro::Task<void>()> change, QString done, bool reloadOnFailure)
{
    const QPointer<StaffScreen> self(this);
    setBusy(id, true);
    std::exception_ptr failure;
    try {
        co_await change();
    } catch (...) {
        // Kept for later, because the row has to be released after a failure as well as after a
        // success.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Released before the reload, so that the new rows are not built as busy.
    setBusy(id, false);
    notify(failure ? failureText(failure) : done);
    if (!failure || reloadOnFailure)
        reload();
}

} // namespace lapidor
