/*
 * Shows one month of staff work time as a row per employee, and lets the user step through months,
 * approve a row, open one employee's days, export the sheet or go to payroll. The year and month
 * members say which month is wanted; a load fetches that month's days and approvals, turns the
 * days into rows tagged with their month key, and then redraws the list. Approving a row and
 * coming back from an employee's page both end in a new load, so the totals follow the store. The
 * asynchronous steps can outlive the widget, so they hold a guarded pointer and test it after
 * waiting.
 */
#include "features/shifts/presentation/timesheet_screen.h"

#include "core/async/detached.h"
#include "core/async/task_registry.h"
#include "core/auth/auth_providers.h"
#include "core/utils/display_time.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/refresh_action.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/payroll/domain/payroll_sheets.h"
#include "features/payroll/presentation/payroll_screen.h"
#include "features/payroll/presentation/xlsx_export_action.h"
#include "features/shifts/data/work_time_providers.h"
#include "features/shifts/presentation/shift_page_parts.h"
#include "features/shifts/presentation/timesheet_person_screen.h"
#include "features/staff/data/staff_providers.h"
#include "features/staff/domain/staff_directory.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace lapidor {

namespace {

QString nameOrPlaceholder(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("Без имени") : name;
}

// Both halves of a month's load in one value, so they succeed or fail as one outcome.
struct StaffMonth
{
    QList<WorkDay> days;
    QList<WorkTimeApproval> approvals;
};

// The store and key are taken by value because a coroutine keeps its own copies of such parameters
// while suspended. The approvals are requested after the days have arrived; an exception from
// either call ends the task with no month at all.
QCoro::Task<StaffMonth> fetchStaffMonth(std::shared_ptr<WorkTimeStore> store, QString ym)
{
    StaffMonth month;
    month.days = co_await store->monthDays(ym);
    month.approvals = co_await store->approvals(ym);
    co_return month;
}

} // namespace

TimesheetScreen::TimesheetScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_header(new PageHeader(QStringLiteral("Табель сотрудников"), true, this))
    , m_body(new QStackedWidget(this))
    , m_loading(new StateView(m_body))
    , m_empty(new StateView(m_body))
{
    setObjectName(QStringLiteral("timesheet-screen"));
    // The first month shown is the one containing today in local time, so near midnight at a
    // month's end the local date decides, not the UTC one.
    const DateTime today = m_container.read(clockProvider)->now().toLocal();
    m_year = today.year();
    m_month = today.month();
    // The screen does not close itself; it passes the request on to whoever opened it.
    connect(m_header, &PageHeader::backRequested, this, &TimesheetScreen::backRequested);

    m_export = new XlsxExportAction(this, QStringLiteral("Выгрузить табель в xlsx"),
        QStringLiteral("Табель выгружается…"), QStringLiteral("ts-export"), m_header);
    connect(m_export->button(), &QToolButton::clicked, this, &TimesheetScreen::exportSheet);
    m_header->addAction(m_export);
    auto *pick = iconButton(QStringLiteral("person_search"), QStringLiteral("Смены сотрудника"),
        QStringLiteral("ts-pick-staff"), m_header);
    connect(pick, &QToolButton::clicked, this, [this] { start(pickStaff(), "timesheet staff"); });
    m_header->addAction(pick);
    auto *payroll = iconButton(QStringLiteral("payments"), QStringLiteral("Начисления"),
        QStringLiteral("ts-payroll"), m_header);
    connect(payroll, &QToolButton::clicked, this, &TimesheetScreen::openPayroll);
    m_header->addAction(payroll);
    addRefreshAction(m_header, this, QStringLiteral("ts-refresh"), [this] { load(); });

    auto *monthBar = new QWidget(this);
    auto *bar = new QHBoxLayout(monthBar);
    bar->setContentsMargins(16, 0, 16, 0);
    bar->addStretch(1);
    auto *previous = iconButton(QStringLiteral("chevron_left"), QStringLiteral("Предыдущий месяц"),
        QStringLiteral("ts-prev"), monthBar);
    connect(previous, &QToolButton::clicked, this, [this] { shift(-1); });
    bar->addWidget(previous);
    // Created without text; showMonth() fills it during the first load.
    m_monthLabel = new ThemedLabel(QString(), &ColorScheme::onSurface, 16, monthBar, QFont::Medium);
    m_monthLabel->setObjectName(QStringLiteral("ts-month"));
    bar->addWidget(m_monthLabel);
    auto *next = iconButton(QStringLiteral("chevron_right"), QStringLiteral("Следующий месяц"),
        QStringLiteral("ts-next"), monthBar);
    connect(next, &QToolButton::clicked, this, [this] { shift(1); });
    bar->addWidget(next);
    bar->addStretch(1);

    m_loading->setObjectName(QStringLiteral("ts-loading"));
    m_loading->showLoading(QString());
    // The first page added to a stacked widget becomes the current one, so the loading state is
    // what the stack starts with.
    m_body->addWidget(m_loading);
    m_empty->setObjectName(QStringLiteral("ts-empty"));
    m_empty->showEmpty(
        QStringLiteral("За месяц смен нет"), QString(), QStringLiteral("event_busy"));
    m_body->addWidget(m_empty);
    m_failedPage = addFailurePage(m_body, QStringLiteral("ts-retry"), [this] { load(); });
    m_list = addListPage(m_body, QStringLiteral("ts-list"), 24, &m_listPage);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(monthBar);
    // Placed above the page stack rather than inside it, so it can be visible together with rows
    // that were kept.
    m_reloadFailed = new ReloadFailureBanner(this);
    m_reloadFailed->setObjectName(QStringLiteral("ts-reload-failed"));
    connect(m_reloadFailed, &ReloadFailureBanner::retryRequested, this, [this] { load(); });
    column->addWidget(m_reloadFailed);
    column->addWidget(m_body, 1);

    // Comes last because a QCoro task runs at once up to its first real wait, and that part of the
    // load already uses the label, the export action, the pages and the banner.
    load();
}

// Key of the month the user has moved to. While a load is running or after it failed, this can
// differ from m_rowsKey, which belongs to the last rows that were loaded.
QString TimesheetScreen::monthKeyShown() const
{
    return monthKey(DateTime::local(m_year, m_month, 1));
}

void TimesheetScreen::start(QCoro::Task<void> task, const char *what)
{
    const TaskOwnerScope owner(&m_container);
    launchDetached(std::move(task), QString::fromLatin1(what));
}

void TimesheetScreen::load()
{
    start(loadTask(), "timesheet load");
}

void TimesheetScreen::shift(int months)
{
    // Counts months from year zero so that a step carries over the year boundary. January 2025
    // minus one gives 2025 * 12 + 0 - 1 = 24299, which is year 2024 with remainder 11, so December
    // 2024.
    const int index = m_year * 12 + (m_month - 1) + months;
    m_year = index / 12;
    m_month = index % 12 + 1;
    load();
}

// Starts with the screen's own members, but after the wait goes through self, since the widget may
// have been destroyed by then. Returns early without a store, leaving the pages as they are.
QCoro::Task<void> TimesheetScreen::loadTask()
{
    const std::shared_ptr<WorkTimeStore> store = m_container.read(workTimeStoreProvider);
    if (!store)
        co_return;
    const QPointer<TimesheetScreen> self(this);
    // Each load takes a new ticket, and the reply is used if no later load has taken one since.
    // With two quick presses of the next-month button, a late reply for the first month cannot
    // overwrite the second.
    const int ticket = m_loads.next();
    const QString ym = monthKeyShown();
    // Another month starts empty; the same month keeps its rows until the new ones are in.
    if (ym != m_rowsKey)
        m_rows.reset();
    // Runs before the wait so that the label changes at once and the export is switched off when
    // the rows have just been dropped.
    showMonth();
    listLoadReady(loadView(), true, nullptr, m_rows.has_value());
    // Taken before the request, so the time the rows are built against does not depend on how long
    // the reply takes.
    const DateTime now = m_container.read(clockProvider)->now().toLocal();
    LoadOutcome<StaffMonth> loaded = co_await caughtLoad(fetchStaffMonth(store, ym));
    if (!self || !self->m_loads.isLatest(ticket))
        co_return;
    // Must stay ahead of the dereference below, because a failed load has no month to read.
    // Returning here leaves the rows, their key and the approvals untouched.
    if (!listLoadReady(self->loadView(), false, loaded.failure, self->m_rows.has_value()))
        co_return;
    const StaffMonth &month = *loaded.value;
    // Rows and key are replaced together with no wait in between, so approval and export can rely
    // on the key naming the month of the rows they use.
    self->m_rows = buildTimesheet(month.days, ym, now);
    self->m_rowsKey = ym;
    // Rebuilt from nothing, so approvals of another month, or ones the store no longer returns, do
    // not linger.
    self->m_approvals.clear();
    // A later record of the same employee replaces an earlier one.
    for (const WorkTimeApproval &approval : month.approvals)
        self->m_approvals.insert(approval.userId, approval);
    self->render();
}

// The same set of widgets and texts serves both the start and the end of a load.
ListLoadView TimesheetScreen::loadView() const
{
    return ListLoadView { m_body, m_loading, m_failedPage, m_reloadFailed,
        QStringLiteral("Табель не загрузился"),
        QStringLiteral("Табель не загрузился · Повторить") };
}

// The label follows the chosen month, not the loaded rows. Export needs at least one row, so it is
// unavailable both before the rows are in and for an empty month.
void TimesheetScreen::showMonth()
{
    m_monthLabel->setText(displayMonth(monthKeyShown()));
    m_export->setAvailable(m_rows && !m_rows->isEmpty());
}

void TimesheetScreen::render()
{
    showMonth();
    // Until the rows come the state page stands as the load left it.
    if (!m_rows)
        return;
    // An empty list means the month was loaded and has no rows; an absent one, handled above,
    // means nothing is loaded.
    if (m_rows->isEmpty()) {
        m_body->setCurrentWidget(m_empty);
        return;
    }
    discardLaidOutWidgets(m_list);
    for (const TimesheetRow &line : *m_rows)
        m_list->addWidget(row(line));
    // Takes up the spare height so that a short list stays at the top.
    m_list->addStretch(1);
    m_body->setCurrentWidget(m_listPage);
}

QWidget *TimesheetScreen::row(const TimesheetRow &line)
{
    // The list layout's parent is the widget that holds the rows, so each new row gets its final
    // parent from the start.
    QWidget *content = m_list->parentWidget();
    auto *holder = new QWidget(content);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 16, 0);
    layout->setSpacing(8);

    // The day count is always present and the other parts appear when they apply. A row with 20
    // days, 2 of them edited and no approval reads "дней: 20 · исправлено: 2".
    QStringList parts { QStringLiteral("дней: ") + QString::number(line.days()) };
    if (line.autoClosedDays > 0)
        parts.append(QStringLiteral("автозакрытие: ") + QString::number(line.autoClosedDays));
    if (line.editedDays > 0)
        parts.append(QStringLiteral("исправлено: ") + QString::number(line.editedDays));
    if (line.longBreakDays > 0)
        parts.append(QStringLiteral("перерыв > 2 ч: ") + QString::number(line.longBreakDays));
    const auto approval = m_approvals.constFind(line.userId);
    if (approval != m_approvals.constEnd())
        parts.append(QStringLiteral("утвердил ") + approval->approvedByName);

    auto *tile = new ListTile(nameOrPlaceholder(line.userName), holder);
    tile->setObjectName(QStringLiteral("ts-row-") + line.userId);
    tile->setSubtitle(parts.join(QStringLiteral(" · ")));
    tile->setTrailingText(formatWorked(line.totalMinutes()));
    if (approval != m_approvals.constEnd())
        tile->setTrailingIcon(QStringLiteral("verified"));
    // Copied for the handler because the row is a reference into m_rows, which the next load
    // replaces.
    const QString userId = line.userId;
    const QString userName = line.userName;
    connect(tile, &ListTile::activated, this,
        [this, userId, userName] { start(openPerson(userId, userName), "timesheet person"); });
    layout->addWidget(tile, 1);

    // An approved row gets a mark and the approver's name instead of this button.
    if (approval == m_approvals.constEnd()) {
        auto *approveButton = textButton(
            QStringLiteral("Утвердить"), QStringLiteral("ts-approve-") + line.userId, holder);
        // Uses the key the rows were loaded under, so the approval goes to the month whose total
        // the row shows, even if another month has been chosen since.
        const QString ym = m_rowsKey;
        connect(approveButton, &QPushButton::clicked, this,
            [this, line, ym] { start(approve(line, ym), "timesheet approve"); });
        layout->addWidget(approveButton);
    }
    return holder;
}

// Works on its own copies of the row and key, so the total the user confirms in the dialog is the
// total that is sent, even if a reload changes the list meanwhile.
QCoro::Task<void> TimesheetScreen::approve(TimesheetRow line, QString ym)
{
    const std::shared_ptr<WorkTimeStore> store = m_container.read(workTimeStoreProvider);
    if (!store)
        co_return;
    const QPointer<TimesheetScreen> self(this);
    // The container and clock are fetched before the first wait, so later steps need not go
    // through a screen that may be gone.
    ProviderContainer *container = &m_container;
    const std::shared_ptr<Clock> clock = container->read(clockProvider);
    const bool yes = co_await confirmInWindow(this,
        ConfirmSpec { QStringLiteral("Утвердить табель: ") + line.userName,
            displayMonth(ym) + QStringLiteral(" — ") + formatWorked(line.totalMinutes())
                + QStringLiteral(", дней: ") + QString::number(line.days())
                + QStringLiteral(".\nПосле утверждения смены этого месяца не меняются."),
            QStringLiteral("Утвердить") });
    if (!yes || !self)
        co_return;
    // Read after the confirmation, so the name is that of whoever is signed in at that moment;
    // with no user it is empty.
    const AuthState session = container->read(authProvider);
    const QString approver = session.user ? session.user->fullName : QString();
    try {
        co_await store->approve(
            WorkTimeApproval { approver, line.totalMinutes(), line.userId, ym });
    } catch (...) {
        if (self)
            SnackBar::show(self,
                QStringLiteral("Не утверждён: ") + userErrorText(std::current_exception()), *clock);
    }
    // Reloads after success and failure alike, so the list shows what the store holds. It stands
    // after the handler because C++ does not allow co_await inside a catch block. The pointer is
    // tested again since the screen may have closed during the store call.
    if (self)
        co_await self->loadTask();
}

// Opens the month now chosen, which also works for an employee without a row. The reload waits
// until the page is done, so corrections made there reach the totals.
QCoro::Task<void> TimesheetScreen::openPerson(QString userId, QString userName)
{
    const QPointer<TimesheetScreen> self(this);
    auto *page = new TimesheetPersonScreen(m_container, userId, userName, monthKeyShown());
    connect(page, &TimesheetPersonScreen::backRequested, page, &QWidget::close);
    co_await showPageOver(this, page);
    if (self)
        co_await self->loadTask();
}

// Reaches employees who have no row in the list, which happens when they have no days in the
// month. If the directory cannot be read, a message is shown and no dialog opens.
QCoro::Task<void> TimesheetScreen::pickStaff()
{
    const std::shared_ptr<StaffDirectory> directory = m_container.read(staffDirectoryProvider);
    if (!directory)
        co_return;
    const QPointer<TimesheetScreen> self(this);
    ProviderContainer *container = &m_container;
    const std::shared_ptr<Clock> clock = container->read(clockProvider);
    QList<StaffEntry> staff;
    try {
        staff = co_await directory->list();
    } catch (...) {
        if (self)
            SnackBar::show(self,
                QStringLiteral("Сотрудники не загрузились: ")
                    + userErrorText(std::current_exception()),
                *clock);
        co_return;
    }
    if (!self)
        co_return;
    // Collects the employees who have a row, so that the others can be marked in the list below.
    QSet<QString> withDays;
    if (m_rows)
        for (const TimesheetRow &line : *m_rows)
            withDays.insert(line.userId);
    const QString ym = monthKeyShown();

    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("ts-staff-dialog"));
    dialog->setTitle(QStringLiteral("Смены сотрудника · ") + displayMonth(ym));
    // Shared between the tile handlers and this coroutine, so the choice can still be read after
    // the dialog has finished.
    auto chosen = std::make_shared<std::optional<StaffEntry>>();
    if (staff.isEmpty()) {
        dialog->setText(QStringLiteral("Сотрудников в организации нет"));
    } else {
        auto *entries = new QWidget;
        auto *column = new QVBoxLayout(entries);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (const StaffEntry &entry : staff) {
            auto *tile = new ListTile(nameOrPlaceholder(entry.name), entries);
            tile->setObjectName(QStringLiteral("ts-staff-") + entry.id);
            if (!withDays.contains(entry.id))
                tile->setSubtitle(QStringLiteral("смен в месяце нет"));
            // The entry is captured by value, as the loop variable is just a reference. The choice
            // is stored before accept(), because the waiting code reads it once the dialog ends.
            QObject::connect(tile, &ListTile::activated, dialog, [dialog, chosen, entry] {
                *chosen = entry;
                dialog->accept();
            });
            column->addWidget(tile);
        }
        auto *scroll = pageScrollArea(entries, QStringLiteral("ts-staff-scroll"), nullptr);
        // Reserves 56 pixels per entry for up to six entries: three employees give 168, ten give
        // 336, and the rest are reached by scrolling.
        scroll->setMinimumHeight(qMin(staff.size(), 6) * 56);
        dialog->setContent(scroll);
    }
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    const bool accepted = co_await showInWindow(dialog);
    // Stops on cancel, on a dialog closed without a choice, as with an empty staff list, and when
    // the screen is gone.
    if (!accepted || !*chosen || !self)
        co_return;
    co_await self->openPerson((*chosen)->id, (*chosen)->name);
}

void TimesheetScreen::exportSheet()
{
    if (!m_rows || m_rows->isEmpty())
        return;
    // What is shown now is what goes out, whatever loads meanwhile.
    const DateTime modified = m_container.read(clockProvider)->now().toLocal();
    // The build holds copies of the rows, key and time, so a reload or a change of month during
    // the export does not alter the file. The organisation name is passed in when the build is
    // called.
    XlsxBuild build = [rows = *m_rows, ym = m_rowsKey, modified](const QString &orgName) {
        return buildTimesheetXlsx(orgName, rows, ym, modified);
    };
    start(m_export->run(m_container, std::move(build),
              QStringLiteral("tabel-") + m_rowsKey + QStringLiteral(".xlsx"),
              QStringLiteral("Табель не выгружен: ")),
        "timesheet export");
}

// Unlike an employee's page, this one is not waited for, and closing it does not reload the
// timesheet.
void TimesheetScreen::openPayroll()
{
    auto *page = new PayrollScreen(m_container);
    connect(page, &PayrollScreen::backRequested, page, &QWidget::close);
    openPageOver(this, page);
}

} // namespace lapidor
