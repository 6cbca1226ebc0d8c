/*
 * Builds the board page and runs the writes started from it. One observer on kanbanBoardProvider
 * feeds showValue, which leads either to the board or to the failure view. A card's request opens
 * the action sheet, whose rows go to the router or, by way of pickStatus and confirmDeletion, to
 * changeStatus and deleteTask. Those two lock the task id and start a detached coroutine, which
 * invalidates the provider, so a new state reaches the cards through the observer and not by
 * editing them here. The coroutines can outlive the widget: after a wait they check a QPointer
 * before touching members.
 */
#include "features/tasks/presentation/kanban_screen.h"

#include "core/async/detached.h"
#include "core/network/network_exception.h"
#include "core/network/path_encoding.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/widgets/banner.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_header.h"
#include "core/widgets/section_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/orders/data/order_workflow_providers.h"
#include "features/orders/data/orders_providers.h"
#include "features/tasks/data/tasks_providers.h"
#include "features/tasks/presentation/kanban_board.h"
#include "features/tasks/presentation/kanban_rules.h"
#include "features/tasks/presentation/kanban_time_limit.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// Warnings and errors pass by default; debug and info messages in this category need a logging
// rule to show.
Q_LOGGING_CATEGORY(lcKanbanScreen, "lapidor.kanban_screen", QtWarningMsg)

constexpr int kanbanFabMargin = KanbanBoardPanel::fabMargin;
// Margin and height come from the board panel, so the button and the panel share one set of
// numbers.
constexpr int kanbanFabHeight = KanbanBoardPanel::fabHeight;

// Opens the notice both when the consumer cannot be read and when the write-off itself fails. In
// either case the status is already stored by the time the user reads it.
const QString kanbanConsumptionFailed = QStringLiteral("Этап выполнен, но списание не проведено: ");

// Tells a wait that ran out from a write that failed, since the two are logged and worded
// differently. An exception_ptr shows its type only by being rethrown. The pointer must not be
// null: rethrowing a null one is undefined, so callers ask only after a failure was caught.
bool kanbanTimedOut(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const KanbanTimeLimitExceeded &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Wraps a finished text in a task, so that a failure known beforehand has the same shape as a real
// write-off and runStatusChange awaits both alike.
QCoro::Task<QString> kanbanReadyText(QString text)
{
    co_return text;
}

// Runs the write-off and turns either outcome into a notice text. No exception from consume gets
// out, which matters because runStatusChange awaits this outside its try block: a throw there
// would skip the release of the card's lock. The arguments are taken by value, as the coroutine
// frame has to keep them across the wait, and no screen is needed, so the write-off finishes even
// when the page is closed.
QCoro::Task<QString> kanbanConsume(ProductionConsumer consume, QString orderId, QString taskId)
{
    std::exception_ptr failure;
    try {
        const MaterialConsumptionResult result = co_await consume(orderId, taskId);
        co_return result.summary();
    } catch (...) {
        failure = std::current_exception();
    }
    qDebug().noquote() << QStringLiteral("stage consumption failed: ") + describeError(failure);
    // The user reads the failure in words of ours; the technical text went to the log.
    co_return kanbanConsumptionFailed + userErrorText(failure);
}

} // namespace

// Creates the widgets first and subscribes last. The clock is held as a shared pointer, so a
// running write can keep its own reference when the screen is destroyed.
KanbanScreen::KanbanScreen(ProviderContainer &container, AppRouter &router, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_clock(container.read(clockProvider))
{
    setObjectName(QStringLiteral("kanban-screen"));

    auto *header = new PageHeader(QStringLiteral("Kanban задач"), true, this);
    // With no page to pop, for instance when the board was opened directly, back leads to the task
    // list instead.
    connect(header, &PageHeader::backRequested, this, [this] {
        if (m_router.canPop())
            m_router.pop();
        else
            m_router.go(QStringLiteral("/tasks"));
    });
    m_refresh = iconButton(QStringLiteral("refresh"), QStringLiteral("Обновить"),
        QStringLiteral("kanban-refresh"), header);
    header->addAction(m_refresh);
    connect(m_refresh, &QToolButton::clicked, this, [this] { refresh(); });

    m_refreshStrip = new QProgressBar(this);
    m_refreshStrip->setObjectName(QStringLiteral("kanban-refreshing"));
    // An equal minimum and maximum make Qt draw a running bar without a percentage.
    m_refreshStrip->setRange(0, 0);
    m_refreshStrip->setTextVisible(false);
    m_refreshStrip->setFixedHeight(2);
    // Keeps its room while hidden, so the page does not jump when a refresh starts.
    QSizePolicy keep = m_refreshStrip->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_refreshStrip->setSizePolicy(keep);
    m_refreshStrip->hide();

    // The zero is only a first text: the banner stays hidden until showBoard sets the real total.
    m_banner = new Banner(kanbanTruncatedText(0), Banner::Tone::Accent, this);
    m_banner->setObjectName(QStringLiteral("kanban-truncated"));
    m_banner->setIconName(QStringLiteral("filter_list"));
    m_bannerRefresh = m_banner->addAction(QStringLiteral("Обновить"));
    m_bannerRefresh->setObjectName(QStringLiteral("kanban-truncated-refresh"));
    connect(m_bannerRefresh, &QPushButton::clicked, this, [this] { refresh(); });
    m_banner->hide();

    m_state = new StateView(this);
    m_state->setObjectName(QStringLiteral("kanban-state"));
    connect(m_state, &StateView::retryRequested, this, [this] { refresh(); });

    m_board = new KanbanBoardPanel(this);
    connect(m_board, &KanbanBoardPanel::actionsRequested, this,
        [this](const Task &task) { showActionSheet(task); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(m_refreshStrip);
    column->addWidget(m_banner);
    m_reloadFailed = new ReloadFailureBanner(this);
    m_reloadFailed->setObjectName(QStringLiteral("kanban-reload-failed"));
    connect(m_reloadFailed, &ReloadFailureBanner::retryRequested, this, [this] { refresh(); });
    column->addWidget(m_reloadFailed);
    // The state view and the board share one place and exactly one is visible; the stretch of 1
    // gives them the height left by the rows above.
    m_body = new QStackedWidget(this);
    m_body->addWidget(m_state);
    m_body->addWidget(m_board);
    column->addWidget(m_body, 1);

    // Not added to the column: the button floats over the page, and placeCreateButton positions it
    // by hand.
    m_create = iconTextButton(QStringLiteral("Новая задача"), QStringLiteral("add"),
        QStringLiteral("kanban-create"), QStringLiteral("tonal"), this);
    m_create->setIconSize(QSize(24, 24));
    m_create->setMinimumHeight(kanbanFabHeight);
    m_create->setCursor(Qt::PointingHandCursor);
    connect(m_create, &QPushButton::clicked, this,
        [this] { m_router.push(QStringLiteral("/tasks/create")); });

    // Comes after the widgets are built because showValue reaches the banners, the stack, the
    // board and the create button. Subscribing earlier could hand it pointers that are not set
    // yet.
    observe(this, m_container, kanbanBoardProvider,
        [this](const AsyncValue<KanbanBoardView> &value) { showValue(value); });
    placeCreateButton();
}

// The timers go with the map: no lock is released after the screen is gone.
KanbanScreen::~KanbanScreen() = default;

void KanbanScreen::showValue(const AsyncValue<KanbanBoardView> &value)
{
    // A retry after a failure leaves the failure on screen until its result comes.
    if (value.isLoading() && m_showsFailure)
        return;
    const ListLoadView view { m_body, m_state, m_state, m_reloadFailed,
        QStringLiteral("Не удалось загрузить доску задач"), QString(),
        [this](const std::exception_ptr &error) { showFailure(error); } };
    // A value that is loading does not count as failed, even if it carries an error, so one
    // failure is not logged again while its reload runs.
    const bool failed = !value.isLoading() && value.hasError();
    if (failed)
        qCWarning(lcKanbanScreen).noquote() << "board load failed:" << describeError(value.error());
    // The last argument says whether a board was shown before, which separates a first load from a
    // reload with something to keep. Without a ready result the screen stays as the helper left
    // it.
    if (!listLoadReady(view, value.isLoading(), failed ? value.error() : std::exception_ptr(),
            m_shown.has_value()))
        return;
    showBoard(value.value());
}

// Puts a loaded board on screen and ends the failure state, so later loading values are handled by
// showValue again. The banner is updated each time, while the cards are rebuilt only if the view
// differs from the last one: a refresh that brings the same data leaves them alone.
void KanbanScreen::showBoard(const KanbanBoardView &view)
{
    m_showsFailure = false;
    m_banner->setText(kanbanTruncatedText(view.total));
    m_banner->setVisible(view.truncated);
    if (!m_shown || !(*m_shown == view))
        m_board->setBuckets(view.columns);
    // Stored after the comparison above, which needs the previous view. stageConsumer later looks
    // up tasks in this copy.
    m_shown = view;
    m_body->setCurrentWidget(m_board);
    // Keeps the floating button above its sibling widgets.
    m_create->raise();
}

// The first load failed: nothing to keep.
void KanbanScreen::showFailure(const std::exception_ptr &error)
{
    // Makes showValue ignore loading values until a result comes; showBoard clears it.
    m_showsFailure = true;
    m_banner->hide();
    // The repository answers from the cache when the server is out of reach: a time-out only
    // comes through when that failed too.
    m_state->showError(isNetworkTimeout(error)
            ? kanbanTimeoutText(KanbanOperation::BoardLoad)
            : kanbanErrorMessage(error, KanbanOperation::BoardLoad));
    // The failure can arrive while runRefresh is still finishing. The button then stays disabled
    // until setRefreshing(false) enables it.
    m_state->retryButton()->setEnabled(!m_refreshing);
}

// Builds the sheet afresh for one task. The rows act later, when the task reference may no longer
// hold, so their callbacks capture copies of the ids or of the whole task.
void KanbanScreen::showActionSheet(const Task &task)
{
    if (m_busyTaskIds.contains(task.id))
        return;
    auto *sheet = new BottomSheet(this);
    sheet->setObjectName(QStringLiteral("kanban-actions"));
    // A missing number and one made of spaces both end up empty and give the general title.
    const QString number = task.orderNumber.value_or(QString()).trimmed();
    sheet->setTitle(number.isEmpty() ? QStringLiteral("Задача") : number);
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 16);
    rows->setSpacing(0);
    // The sheet may be destroyed before a row's callback runs; the guarded pointer then reads null
    // and close is skipped.
    QPointer<BottomSheet> guard(sheet);
    // Captures by reference, which holds because it is called only while this function runs. The
    // inner callback outlives it and therefore copies the guard and the action.
    const auto addRow = [&](const QString &icon, const QString &text, const QString &name,
                            std::function<void()> action) {
        auto *tile = new ListTile(text, content);
        tile->setObjectName(name);
        tile->setLeadingIcon(icon);
        // The sheet closes before the action, so a page or a confirmation does not open underneath
        // it.
        connect(tile, &ListTile::activated, this, [guard, action] {
            if (guard)
                guard->close();
            action();
        });
        rows->addWidget(tile);
        return tile;
    };
    // A task without an order gets no row for opening one.
    if (!task.orderId.isEmpty()) {
        const QString orderId = task.orderId;
        // The id is encoded before it joins the route, so that special characters in it do not
        // change the path. The edit route does the same.
        addRow(QStringLiteral("open_in_new"), QStringLiteral("Открыть заказ"),
            QStringLiteral("kanban-action-order"), [this, orderId] {
                m_router.push(QStringLiteral("/orders/") + encodePathSegment(orderId));
            });
    }
    const QString taskId = task.id;
    addRow(QStringLiteral("edit"), QStringLiteral("Редактировать"),
        QStringLiteral("kanban-action-edit"), [this, taskId] {
            m_router.push(
                QStringLiteral("/tasks/") + encodePathSegment(taskId) + QStringLiteral("/edit"));
        });
    addRow(QStringLiteral("delete"), QStringLiteral("Удалить задачу"),
        QStringLiteral("kanban-action-delete"),
        [this, task] {
            launchDetached(confirmDeletion(task), QStringLiteral("kanban delete confirmation"));
        })
        ->setDestructive(true);
    // With no status to move to, the divider is left out along with the rows.
    const QList<KanbanStatusOption> options = kanbanStatusOptions(task.status);
    if (!options.isEmpty()) {
        auto *divider = new Divider(Qt::Horizontal, content);
        divider->setObjectName(QStringLiteral("kanban-actions-divider"));
        rows->addSpacing(8);
        rows->addWidget(divider);
        rows->addSpacing(8);
        for (const KanbanStatusOption &option : options) {
            const QString status = option.status;
            addRow(QStringLiteral("arrow_forward"), option.label,
                QStringLiteral("kanban-action-status-") + status,
                [this, task, status] { pickStatus(task, status); });
        }
    }
    sheet->setContent(content);
    sheet->open();
}

// Checks the move against the status the task had when the sheet opened, then passes on the id
// alone. changeStatus does not check transitions itself, so this is where a forbidden one stops.
void KanbanScreen::pickStatus(const Task &task, const QString &status)
{
    // The sheet may have stayed open while the board changed: the card's own task decides.
    if (!kanbanCanTransition(task.status, status)) {
        notify(QStringLiteral("Недопустимый переход статуса: ") + task.status
            + QStringLiteral(" → ") + status);
        return;
    }
    changeStatus(task.id, status);
}

// Takes the task by value, since the dialog can stay open longer than the card that asked. If the
// screen goes away meanwhile, nothing is deleted.
QCoro::Task<void> KanbanScreen::confirmDeletion(Task task)
{
    const QPointer<KanbanScreen> self(this);
    const QString number = task.orderNumber.value_or(QString()).trimmed();
    ConfirmSpec spec;
    spec.title = QStringLiteral("Удалить задачу?");
    spec.text = QStringLiteral("Задача по заказу ")
        + (number.isEmpty() ? QStringLiteral("—") : number)
        + QStringLiteral(" будет удалена без возможности восстановления.");
    spec.confirmText = QStringLiteral("Удалить");
    spec.destructive = true;
    const bool confirmed = co_await confirmInWindow(this, spec);
    if (self && confirmed)
        self->deleteTask(task.id, task.orderId);
}

void KanbanScreen::changeStatus(const QString &taskId, const QString &status)
{
    // Checked here as well as in showActionSheet: another operation may have started while the
    // sheet was open.
    if (m_busyTaskIds.contains(taskId))
        return;
    // The lock must come before the launch. A QCoro task starts running at once, and if it failed
    // without waiting it would release a lock not yet taken, leaving the card busy for good.
    lock(taskId);
    launchDetached(runStatusChange(taskId, status), QStringLiteral("kanban status change"));
}

void KanbanScreen::deleteTask(const QString &taskId, const QString &orderId)
{
    // The confirmation took time, so the task may have become busy since the sheet opened.
    if (m_busyTaskIds.contains(taskId))
        return;
    lock(taskId);
    launchDetached(runDeletion(taskId, orderId), QStringLiteral("kanban task deletion"));
}

// Stores the status, reloads the board, then runs the write-off if one was prepared. A failed
// write skips the write-off and frees the card at once, while a stored one holds the lock through
// the write-off and lockTail after it.
QCoro::Task<void> KanbanScreen::runStatusChange(QString taskId, QString status)
{
    const QPointer<KanbanScreen> self(this);
    // Copied to locals because the members are gone if the screen is destroyed during a wait.
    ProviderContainer *container = &m_container;
    const std::shared_ptr<Clock> clock = m_clock;
    // Prepared from the board as shown, run only once the new status is stored.
    const std::optional<ConsumptionStep> step
        = stageConsumer(m_shown ? m_shown->columns : KanbanBoard {}, taskId, status);
    std::exception_ptr failure;
    // Reading the repository is inside the try too, so a provider that throws is reported like a
    // failed write and the lock is still released.
    try {
        const std::shared_ptr<TasksRepository> repository
            = container->read(tasksRepositoryProvider);
        // Completing a task also sets its progress to 100; other statuses send no progress.
        const std::optional<double> progress
            = status == TaskStatus::completed ? std::optional<double>(100.0) : std::nullopt;
        co_await kanbanWithinLimit(
            clock, repository->updateTaskStatus(taskId, status, progress), writeLimit);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const bool timedOut = kanbanTimedOut(failure);
        if (timedOut)
            qCWarning(lcKanbanScreen).noquote() << "status change of" << taskId << "timed out";
        else
            qCCritical(lcKanbanScreen).noquote()
                << "status change of" << taskId << "failed:" << describeError(failure);
        if (self) {
            // The board reloads after a failure as well: a write that timed out may still have
            // been stored, and the cards should show what the server has.
            container->invalidate(kanbanBoardProvider);
            self->notify(timedOut ? kanbanTimeoutText(KanbanOperation::StatusChange)
                                  : kanbanErrorMessage(failure, KanbanOperation::StatusChange));
            self->releaseLock(taskId);
        }
        co_return;
    }
    if (self)
        container->invalidate(kanbanBoardProvider);
    // Not tied to self: once the status is stored the write-off runs even if the page was closed,
    // and only its notice is dropped.
    if (step) {
        const QString text = co_await (*step)();
        if (self)
            self->notify(text);
    }
    if (self)
        self->scheduleLockRelease(taskId);
}

// Removes the task and reloads the board whatever the outcome. Unlike a status change there is no
// further step, so a closed screen ends the coroutine right after the write.
QCoro::Task<void> KanbanScreen::runDeletion(QString taskId, QString orderId)
{
    const QPointer<KanbanScreen> self(this);
    ProviderContainer *container = &m_container;
    const std::shared_ptr<Clock> clock = m_clock;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<TasksRepository> repository
            = container->read(tasksRepositoryProvider);
        co_await kanbanWithinLimit(clock, repository->deleteTask(taskId), writeLimit);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    container->invalidate(kanbanBoardProvider);
    if (failure) {
        const bool timedOut = kanbanTimedOut(failure);
        if (timedOut)
            qCWarning(lcKanbanScreen).noquote() << "deletion of" << taskId << "timed out";
        else
            qCCritical(lcKanbanScreen).noquote()
                << "deletion of" << taskId << "failed:" << describeError(failure);
        self->notify(timedOut ? kanbanTimeoutText(KanbanOperation::Deletion)
                              : kanbanErrorMessage(failure, KanbanOperation::Deletion));
        self->releaseLock(taskId);
        co_return;
    }
    // An open order screen shows its tasks: it reloads.
    if (!orderId.isEmpty())
        container->invalidate(orderProvider(orderId));
    self->notify(QStringLiteral("Задача удалена"));
    self->scheduleLockRelease(taskId);
}

// Returns a step only for a production task being completed that is on the given board; otherwise
// nullopt, and the status change ends without a write-off. The step keeps copies of the ids and
// the consumer, not a pointer into the buckets, which may be a temporary of the caller.
std::optional<KanbanScreen::ConsumptionStep> KanbanScreen::stageConsumer(
    const KanbanBoard &buckets, const QString &taskId, const QString &newStatus)
{
    if (newStatus != TaskStatus::completed)
        return std::nullopt;
    const Task *found = nullptr;
    for (const KanbanBucket &bucket : buckets) {
        for (const Task &task : bucket.tasks) {
            if (task.id == taskId) {
                found = &task;
                break;
            }
        }
        if (found)
            break;
    }
    // The type is upper-cased before the comparison, so a stored lower-case spelling matches too.
    if (!found || found->type.toUpper() != TaskType::production)
        return std::nullopt;
    const QString orderId = found->orderId;
    ProductionConsumer consume;
    // An unavailable consumer must not stop the status change. The error becomes a step that
    // returns its text, so the user learns of it after the status is stored.
    try {
        consume = m_container.read(productionConsumerProvider);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qDebug().noquote() << QStringLiteral("stage consumption unavailable: ")
                + describeError(error);
        const QString text = kanbanConsumptionFailed + userErrorText(error);
        return ConsumptionStep([text] { return kanbanReadyText(text); });
    }
    return ConsumptionStep(
        [consume, orderId, taskId] { return kanbanConsume(consume, orderId, taskId); });
}

// Marks the task busy both in the set that guards new operations and on its card. The two must
// change together, here and in releaseLock.
void KanbanScreen::lock(const QString &taskId)
{
    m_busyTaskIds.insert(taskId);
    m_lockReleaseTimers.erase(taskId); // cancels a release still pending
    m_board->setBusy(taskId, true);
}

void KanbanScreen::scheduleLockRelease(const QString &taskId)
{
    // emplace keeps an existing entry for the same key, so an old timer has to go first or the new
    // one would be dropped.
    m_lockReleaseTimers.erase(taskId);
    m_lockReleaseTimers.emplace(taskId, m_clock->singleShot(lockTail, [this, taskId] {
        // The clock runs a copy of this callback: dropping the handle here is safe.
        m_lockReleaseTimers.erase(taskId);
        releaseLock(taskId);
    }));
}

void KanbanScreen::releaseLock(const QString &taskId)
{
    m_busyTaskIds.remove(taskId);
    m_board->setBusy(taskId, false);
}

// Shared by the header button, the truncation banner, the state view and the reload banner. While
// one refresh runs, further requests are ignored.
void KanbanScreen::refresh()
{
    if (m_refreshing)
        return;
    launchDetached(runRefresh(), QStringLiteral("kanban refresh"));
}

QCoro::Task<void> KanbanScreen::runRefresh()
{
    const QPointer<KanbanScreen> self(this);
    // Runs before the first wait, so a second click already finds m_refreshing set.
    setRefreshing(true);
    try {
        // Invalidating first makes the read start a new load. The result is awaited only to know
        // when the refresh ends; the observer draws it.
        m_container.invalidate(kanbanBoardProvider);
        co_await m_container.read(kanbanBoardProvider.future());
    } catch (...) {
        // The failure view shows it.
    }
    if (self)
        self->setRefreshing(false);
}

// Keeps the flag, the three buttons and the strip in step. The reload banner's own button is not
// switched here and relies on the check in refresh.
void KanbanScreen::setRefreshing(bool refreshing)
{
    m_refreshing = refreshing;
    m_refresh->setEnabled(!refreshing);
    m_bannerRefresh->setEnabled(!refreshing);
    m_state->retryButton()->setEnabled(!refreshing);
    m_refreshStrip->setVisible(refreshing);
}

void KanbanScreen::notify(const QString &text)
{
    SnackBar::show(window(), text, *m_clock);
}

void KanbanScreen::placeCreateButton()
{
    placeFloatingButton(m_create, kanbanFabMargin);
}

// No layout holds the create button, so it has to be placed again after each change of size.
void KanbanScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCreateButton();
}

} // namespace lapidor
