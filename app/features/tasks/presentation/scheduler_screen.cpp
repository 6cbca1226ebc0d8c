/*
 * Shows installations and surveyors' visits in a month calendar with a list of the selected day,
 * and runs the actions on them. Two subscriptions feed it: one for the installations, one for the
 * visits of the window around the focused day. Both lead to rebuildDays(), which merges them by
 * day and lets showDay() draw the selected one. Status changes and deletions mark their id as in
 * flight, and after a success or a timeout they invalidate the installations provider instead of
 * editing the list. Coroutines check a QPointer to the screen after a wait, before they touch it
 * again.
 */
#include "features/tasks/presentation/scheduler_screen.h"

#include "core/app/feature_entries.h"
#include "core/async/detached.h"
#include "core/async/shared_future.h"
#include "core/network/backend_rejection.h"
#include "core/network/path_encoding.h"
#include "core/offline/providers/time_limit.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/errors.h"
#include "core/widgets/banner.h"
#include "core/widgets/card.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/month_calendar.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/tasks/data/tasks_providers.h"
#include "features/tasks/domain/scheduler_days.h"
#include "features/tasks/domain/task_reschedule_rules.h"
#include "features/tasks/presentation/add_installation_sheet.h"
#include "features/tasks/presentation/reschedule_installation.h"
#include "features/tasks/presentation/schedule_providers.h"
#include "features/tasks/presentation/scheduler_providers.h"
#include "features/tasks/presentation/scheduler_tiles.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcScheduler, "lapidor.scheduler", QtWarningMsg)

constexpr int fabMargin = 16;
// Sets both the create button's minimum height and the room left under the scrolled content, so
// the two stay in step.
constexpr int fabHeight = 56;
constexpr int calendarColumnWidth = 400;

// Used when a write runs out of time; a write that ends with an error gets a notice of its own.
const QString writeNoConnection
    = QStringLiteral("Нет связи с сервером. Проверьте подключение и попробуйте ещё раз.");
const QString truncatedText = QStringLiteral(
    "Показаны не все монтажи: загружены первые 500 событий периода начиная с самых ранних, "
    "более поздние в календарь не попали. Сузьте период (обратитесь к администратору).");

// The event's status moved on meanwhile, or the server does not know the one asked for: a
// refusal of the rule here, or the server's 409.
bool statusChangedUnder(const std::exception_ptr &failure)
{
    try {
        // Rethrowing is how the type inside an exception_ptr is found out. Anything but a
        // StateError is swallowed here and judged by its backend status below.
        std::rethrow_exception(failure);
    } catch (const StateError &) {
        return true;
    } catch (...) { }
    return backendStatusOf(failure) == 409;
}

} // namespace

SchedulerScreen::SchedulerScreen(ProviderContainer &container, AppRouter &router, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_clock(container.read(clockProvider))
    , m_entries(container.read(featureEntriesProvider))
{
    setObjectName(QStringLiteral("scheduler-screen"));
    // The calendar's idea of today comes from the scheduling clock, while m_clock serves the time
    // limits of writes and the notices.
    const QDate today = localCalendarDay(m_container.read(schedulerClockProvider)());
    m_selectedDay = today;
    m_focusedDay = today;

    auto *header = new PageHeader(QStringLiteral("Календарь монтажей"), true, this);
    connect(header, &PageHeader::backRequested, this, [this] {
        // With nothing to pop, back leads to the home page instead of doing nothing.
        if (m_router.canPop())
            m_router.pop();
        else
            m_router.go(QStringLiteral("/home"));
    });
    // Both entries are needed: visits can be listed without a day screen to open, and then there
    // is neither this button nor a tile that opens.
    if (visitsShown() && m_entries->surveyorDayScreen) {
        m_visitsAction = iconButton(QStringLiteral("add_location_alt"),
            QStringLiteral("Выезды замерщика"), QStringLiteral("scheduler-visits"), header);
        header->addAction(m_visitsAction);
        connect(m_visitsAction, &QToolButton::clicked, this, [this] {
            // The day is read at the click, so the page opens for whatever day is selected by
            // then.
            launchDetached(openVisits(m_selectedDay), QStringLiteral("scheduler surveyor day"));
        });
    }
    m_refresh = iconButton(QStringLiteral("refresh"), QStringLiteral("Обновить"),
        QStringLiteral("scheduler-refresh"), header);
    header->addAction(m_refresh);
    connect(m_refresh, &QToolButton::clicked, this, [this] { refresh(); });

    m_refreshStrip = new QProgressBar(this);
    m_refreshStrip->setObjectName(QStringLiteral("scheduler-refreshing"));
    // An equal minimum and maximum of 0 makes the bar show a running busy state instead of a
    // percentage.
    m_refreshStrip->setRange(0, 0);
    m_refreshStrip->setTextVisible(false);
    m_refreshStrip->setFixedHeight(4);
    // Keeps its room while hidden, so the page does not jump when a refresh starts.
    QSizePolicy keep = m_refreshStrip->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_refreshStrip->setSizePolicy(keep);
    m_refreshStrip->hide();

    m_body = new QStackedWidget(this);
    m_state = new StateView(m_body);
    m_state->setObjectName(QStringLiteral("scheduler-state"));
    m_state->retryButton()->setIcon(materialIcon(QStringLiteral("refresh"), 18));
    connect(m_state, &StateView::retryRequested, this, [this] { refresh(); });
    m_reloadFailed = new ReloadFailureBanner(this);
    m_reloadFailed->setObjectName(QStringLiteral("scheduler-reload-failed"));
    connect(m_reloadFailed, &ReloadFailureBanner::retryRequested, this, [this] { refresh(); });

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("scheduler-content"));
    auto *page = new QVBoxLayout(content);
    // The bottom margin leaves room for the floating button, so the last row can be scrolled clear
    // of it.
    page->setContentsMargins(16, 8, 16, floatingButtonRoom(fabHeight, fabMargin));
    page->setSpacing(12);

    m_banner = new Banner(truncatedText, Banner::Tone::Warning, content);
    m_banner->setObjectName(QStringLiteral("scheduler-truncated"));
    m_banner->setIconName(QStringLiteral("warning"));
    m_bannerRefresh = m_banner->addAction(QStringLiteral("Обновить"));
    m_bannerRefresh->setObjectName(QStringLiteral("scheduler-truncated-refresh"));
    connect(m_bannerRefresh, &QPushButton::clicked, this, [this] { refresh(); });
    m_banner->hide();
    page->addWidget(m_banner);

    m_calendarCard = new Card(content);
    auto *cardLayout = new QVBoxLayout(m_calendarCard);
    cardLayout->setContentsMargins(8, 8, 8, 8);
    m_calendar = new MonthCalendar(m_calendarCard);
    m_calendar->setAccessibleName(QStringLiteral("Месяц"));
    cardLayout->addWidget(m_calendar);
    connect(m_calendar, &MonthCalendar::daySelected, this, &SchedulerScreen::selectDay);
    connect(m_calendar, &MonthCalendar::pageChanged, this, &SchedulerScreen::turnPage);

    auto *day = new QWidget(content);
    auto *dayColumn = new QVBoxLayout(day);
    dayColumn->setContentsMargins(0, 0, 0, 0);
    dayColumn->setSpacing(8);
    auto *headingRow = new QHBoxLayout;
    headingRow->setContentsMargins(8, 0, 8, 0);
    headingRow->setSpacing(8);
    m_dayHeading = new ThemedLabel(QString(), &ColorScheme::onSurface, 16, day, QFont::Bold);
    m_dayHeading->setObjectName(QStringLiteral("scheduler-day-heading"));
    m_dayCount = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 14, day);
    m_dayCount->setObjectName(QStringLiteral("scheduler-day-count"));
    headingRow->addWidget(m_dayHeading);
    headingRow->addWidget(m_dayCount);
    headingRow->addStretch();
    dayColumn->addLayout(headingRow);
    m_visitsNote = new ThemedLabel(QStringLiteral("Выезды замерщика не загрузились — показаны "
                                                  "только монтажи. «Обновить» — повторить."),
        &ColorScheme::onSurface, 14, day);
    m_visitsNote->setObjectName(QStringLiteral("scheduler-visits-failed"));
    m_visitsNote->setTone(&kit::pendingColor);
    m_visitsNote->setWordWrap(true);
    m_visitsNote->setContentsMargins(8, 0, 8, 0);
    m_visitsNote->hide();
    dayColumn->addWidget(m_visitsNote);
    m_empty = new ThemedLabel(QStringLiteral("Нет монтажей и выездов на эту дату"),
        &ColorScheme::onSurfaceVariant, 14, day);
    m_empty->setObjectName(QStringLiteral("scheduler-day-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(0, 24, 0, 24);
    dayColumn->addWidget(m_empty);
    m_dayList = new QWidget(day);
    m_dayList->setObjectName(QStringLiteral("scheduler-day-list"));
    m_dayRows = new QVBoxLayout(m_dayList);
    m_dayRows->setContentsMargins(0, 0, 0, 0);
    m_dayRows->setSpacing(0);
    dayColumn->addWidget(m_dayList);
    dayColumn->addStretch();

    // A plain QBoxLayout, since arrange() switches its direction between stacked and side by side.
    m_columns = new QBoxLayout(QBoxLayout::TopToBottom);
    m_columns->setSpacing(16);
    m_columns->addWidget(m_calendarCard, 0, Qt::AlignTop);
    m_columns->addWidget(day, 1);
    page->addLayout(m_columns, 1);
    m_scroll = pageScrollArea(content, QStringLiteral("scheduler-scroll"), m_body);
    m_body->addWidget(m_state);
    m_body->addWidget(m_scroll);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(m_refreshStrip);
    column->addWidget(m_reloadFailed);
    column->addWidget(m_body, 1);

    // The button is in no layout: it is a direct child of the screen, positioned by
    // placeCreateButton() and raised above the body after a load.
    m_create = iconTextButton(QStringLiteral("Запланировать"), QStringLiteral("add"),
        QStringLiteral("scheduler-create"), QStringLiteral("tonal"), this);
    m_create->setIconSize(QSize(24, 24));
    m_create->setMinimumHeight(fabHeight);
    m_create->setCursor(Qt::PointingHandCursor);
    connect(m_create, &QPushButton::clicked, this,
        [this] { launchDetached(openAddSheet(), QStringLiteral("scheduler add sheet")); });

    // The calls from here on fill the widgets built above, so they must stay after them:
    // rebuildDays() alone writes to the calendar, the heading, the count, the note and the day
    // list.
    m_state->showLoading();
    rebuildDays();
    watchVisits();
    observe(this, m_container, installationsProvider,
        [this](const AsyncValue<InstallationsListResult> &value) { showInstallations(value); });
    arrange();
    placeCreateButton();
}

// The subscriptions go with the screen; a task still running checks for it after each wait.
SchedulerScreen::~SchedulerScreen() = default;

// When this is false, watchVisits() subscribes to nothing and m_visits stays empty, so the
// calendar works with installations alone.
bool SchedulerScreen::visitsShown() const
{
    return m_entries && m_entries->calendarVisits;
}

// Receives each state of the installations subscription. listLoadReady() decides whether there is
// a list to show; when it says no, the method leaves early and m_installations keeps the last good
// answer.
void SchedulerScreen::showInstallations(const AsyncValue<InstallationsListResult> &value)
{
    // A retry after a first failure keeps the failure until the new answer.
    if (value.isLoading() && !value.hasValue() && m_showsFailure)
        return;
    // An error still carried by the value while a new load runs is not counted as a fresh failure.
    const bool failed = !value.isLoading() && value.hasError();
    if (failed)
        qCWarning(lcScheduler).noquote()
            << "installations load failed:" << describeError(value.error());
    const ListLoadView view { m_body, m_state, m_state, m_reloadFailed,
        QStringLiteral("Не удалось загрузить расписание"), QString(),
        [this](const std::exception_ptr &error) {
            m_state->showError(
                QStringLiteral("Не удалось загрузить расписание. Попробуйте обновить."),
                failureReason(error));
            // The failure can arrive before runRefresh() has resumed. The button then stays
            // disabled until setRefreshing(false) enables it.
            m_state->retryButton()->setEnabled(!m_refreshing);
        } };
    if (!listLoadReady(view, value.isLoading() && !value.hasValue(),
            failed ? value.error() : std::exception_ptr(), m_installations.has_value())) {
        // Only a failure with no earlier list to fall back on is remembered. The flag is what lets
        // the check at the top ignore the loading state of the retry that follows.
        if (failed && !m_installations) {
            m_showsFailure = true;
            rebuildDays();
        }
        return;
    }
    m_showsFailure = false;
    m_installations = value.value();
    m_banner->setVisible(m_installations->truncated);
    m_body->setCurrentWidget(m_scroll);
    // Keeps the button above the body it overlaps.
    m_create->raise();
    rebuildDays();
}

// Moves the visits subscription to the window computed for the focused day. While the focus stays
// within one window nothing is reloaded; for a new window the earlier visits and their failure
// mark are dropped first, so they are not taken for the new window's.
void SchedulerScreen::watchVisits()
{
    if (!visitsShown())
        return;
    const VisitsWindow window = visitsWindowFor(
        DateTime::local(m_focusedDay.year(), m_focusedDay.month(), m_focusedDay.day()));
    // The watch is tested as well as the window, because on the first call there is no
    // subscription yet whatever m_window holds.
    if (m_window == window && m_visitsWatch)
        return;
    m_window = window;
    delete m_visitsWatch; // ends the earlier window's subscription
    m_visits.clear();
    m_visitsFailed = false;
    // This object exists only to own the subscription. It lets one window's subscription end on
    // its own, while that of the installations belongs to the screen and goes on.
    m_visitsWatch = new QObject(this);
    observe(m_visitsWatch, m_container, siteVisitsBetweenProvider(window),
        [this](const AsyncValue<QList<CalendarVisit>> &value) { showVisits(value); });
}

// A failure here does not block the page: the visits are emptied and the flag makes showDay()
// reveal its note, while the installations stay. The error is tested first, so a value that
// carries both an error and older visits still clears them. A load with neither counts as no
// visits and no failure.
void SchedulerScreen::showVisits(const AsyncValue<QList<CalendarVisit>> &value)
{
    if (value.hasError()) {
        qCWarning(lcScheduler).noquote() << "visits load failed:" << describeError(value.error());
        m_visits.clear();
        m_visitsFailed = true;
    } else if (value.hasValue()) {
        m_visits = value.value();
        m_visitsFailed = false;
    } else {
        m_visits.clear();
        m_visitsFailed = false;
    }
    rebuildDays();
}

void SchedulerScreen::rebuildDays()
{
    // The time is read afresh at each rebuild, so today's mark and the allowed range move on when
    // the screen stays open past midnight.
    const DateTime now = m_container.read(schedulerClockProvider)();
    const QDate first = localCalendarDay(schedulerMinDay(now));
    const QDate last = localCalendarDay(schedulerMaxDay(now));
    m_calendar->setRange(first, last);
    m_calendar->setToday(localCalendarDay(now));
    m_calendar->setSelectedDate(m_selectedDay);
    // Keeps the calendar's page within its range without changing m_focusedDay. With a range
    // starting on 1 March, a focus on 20 February is shown as 1 March.
    m_calendar->setFocusedDay(std::clamp(m_focusedDay, first, last));

    // Until the first answer arrives an empty list stands in for the installations, so visits that
    // load sooner can already mark their days.
    m_days = calendarEntriesByDay(
        m_installations ? m_installations->items : QList<Installation> {}, m_visits);
    QHash<QDate, int> counts;
    // The marker is the number of entries of both kinds: a day with two installations and one
    // visit gets 3.
    for (auto it = m_days.cbegin(); it != m_days.cend(); ++it)
        counts.insert(it.key(), int(it.value().size()));
    m_calendar->setMarkerCounts(counts);
    showDay();
}

// Draws the selected day from m_days. Heading, count, note and busy marks are renewed at each
// call, but the tiles are rebuilt only when the entries differ from those shown, so a reload that
// brings the same data keeps the existing tiles.
void SchedulerScreen::showDay()
{
    const QList<CalendarEntry> entries = m_days.value(m_selectedDay);
    m_dayHeading->setText(schedulerDayText(m_selectedDay));
    // Not declined: "1 событий" too.
    m_dayCount->setText(
        QStringLiteral("• ") + QString::number(entries.size()) + QStringLiteral(" событий"));
    m_visitsNote->setVisible(m_visitsFailed);
    m_empty->setVisible(entries.isEmpty());
    m_dayList->setVisible(!entries.isEmpty());
    // Before the first build m_shownEntries proves nothing about what is on screen, hence the
    // separate flag.
    if (!m_dayListBuilt || entries != m_shownEntries) {
        // takeAt() only detaches the layout item. The widget has to be deleted separately, and
        // before the item, which is what leads to it.
        while (QLayoutItem *item = m_dayRows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const bool opens = m_entries && m_entries->surveyorDayScreen;
        for (const CalendarEntry &entry : entries) {
            if (const auto *visit = std::get_if<VisitEntry>(&entry)) {
                auto *tile = new VisitTile(visit->visit, opens, m_dayList);
                // The day is worked out now and captured by value, because the local entries are
                // gone by the time the tile is clicked.
                const QDate day = localCalendarDay(visit->visit.plannedAt);
                connect(tile, &VisitTile::activated, this, [this, day] {
                    launchDetached(openVisits(day), QStringLiteral("scheduler surveyor day"));
                });
                m_dayRows->addWidget(tile);
                continue;
            }
            const Installation &installation = std::get<InstallationEntry>(entry).installation;
            auto *tile = new InstallationTile(installation, m_dayList);
            // The lambda holds a copy of the installation, so the action runs on the data this
            // tile was built from.
            connect(tile, &InstallationTile::actionChosen, this,
                [this, installation](const QString &action) { runAction(installation, action); });
            m_dayRows->addWidget(tile);
        }
        m_shownEntries = entries;
        m_dayListBuilt = true;
    }
    // New tiles know nothing of writes already under way, so the busy state is restored from the
    // ids in flight. This also covers leaving a day and coming back while a write still runs.
    for (InstallationTile *tile : m_dayList->findChildren<InstallationTile *>())
        tile->setBusy(m_inFlight.contains(tile->installation().id));
}

// Selecting a day moves the focus too, so the visits window follows the choice.
void SchedulerScreen::selectDay(const QDate &day)
{
    m_selectedDay = day;
    m_focusedDay = day;
    watchVisits();
    showDay();
}

// Only the focus moves: with 12 May selected, turning to June keeps 12 May as the selected day and
// may load the visits of another window.
void SchedulerScreen::turnPage(const QDate &focusedDay)
{
    m_focusedDay = focusedDay;
    watchVisits();
}

void SchedulerScreen::runAction(const Installation &installation, const QString &action)
{
    // Handled before the in-flight check, because opening the order writes nothing and may happen
    // during a write. An installation without an order is ignored.
    if (action == QLatin1String("order")) {
        if (installation.orderId)
            m_router.push(QStringLiteral("/orders/") + encodePathSegment(*installation.orderId));
        return;
    }
    // While a status change or deletion of this id runs, further actions on it are dropped; other
    // installations are not held up.
    if (m_inFlight.contains(installation.id))
        return;
    if (action == QLatin1String("move"))
        launchDetached(move(installation), QStringLiteral("scheduler move"));
    else if (action == QLatin1String("done"))
        launchDetached(
            changeStatus(installation, QStringLiteral("done")), QStringLiteral("scheduler status"));
    else if (action == QLatin1String("cancel"))
        launchDetached(changeStatus(installation, QStringLiteral("cancelled")),
            QStringLiteral("scheduler status"));
    else if (action == QLatin1String("delete"))
        launchDetached(confirmDeletion(installation), QStringLiteral("scheduler delete"));
}

// Ends in one of three ways: an exception, a time limit that passed, or success. The arguments are
// copies, since the coroutine goes on after its caller has returned.
QCoro::Task<void> SchedulerScreen::changeStatus(Installation installation, QString status)
{
    const QPointer<SchedulerScreen> self(this);
    const QString id = installation.id;
    // Picks the wording of the notices: any status other than "done" is reported as a
    // cancellation.
    const bool done = status == QLatin1String("done");
    setInFlight(id, true);
    bool inTime = false;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<InstallationRemoteDatasource> datasource
            = m_container.read(installationDatasourceProvider);
        // False means the limit passed before the server answered, which is kept apart from an
        // error because the outcome is then unknown.
        inTime = co_await awaitWithin(m_clock, writeLimit, datasource->setStatus(id, status));
    } catch (...) {
        // The failure is only stored here. The screen may be gone by now, and the check below has
        // to come before any member is used.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        qCWarning(lcScheduler).noquote()
            << "status change of" << id << "failed:" << describeError(failure);
        // A conflict gets a notice that offers a refresh, since repeating the same action on
        // outdated data would not help.
        if (statusChangedUnder(failure))
            showStatusChanged();
        else
            notify(done ? failureNotice(QStringLiteral("Не удалось отметить установку выполненной"),
                              failure,
                              QStringLiteral(
                                  "Не удалось отметить установку выполненной. Попробуйте ещё раз."))
                        : failureNotice(QStringLiteral("Не удалось отменить установку"), failure,
                              QStringLiteral("Не удалось отменить установку. Попробуйте ещё раз.")));
    } else if (!inTime) {
        qCWarning(lcScheduler).noquote() << "status change of" << id << "timed out";
        // It may still land: the list shows it once reloaded.
        m_container.invalidate(installationsProvider);
        notify(writeNoConnection);
    } else {
        m_container.invalidate(installationsProvider);
        notify(done ? QStringLiteral("Установка отмечена выполненной")
                    : QStringLiteral("Установка отменена"));
    }
    // Reached by all three outcomes while the screen lives; without it the tile would stay busy
    // and runAction() would go on dropping actions for this id.
    setInFlight(id, false);
}

// Nothing is marked as in flight while the question is open; that starts in deleteInstallation(),
// after the answer.
QCoro::Task<void> SchedulerScreen::confirmDeletion(Installation installation)
{
    const QPointer<SchedulerScreen> self(this);
    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("scheduler-delete-dialog"));
    dialog->setTitle(QStringLiteral("Удалить установку?"));
    dialog->setText(
        QStringLiteral("Это действие нельзя отменить. Событие будет удалено из календаря."));
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Удалить"), InWindowDialog::ActionRole::Destructive);
    const bool confirmed = co_await showInWindow(dialog);
    // The id is checked again because the check in runAction() was made before the dialog opened,
    // and a write for the same installation may have begun since.
    if (!self || !confirmed || self->m_inFlight.contains(installation.id))
        co_return;
    co_await self->deleteInstallation(installation.id);
}

// Follows the same steps as changeStatus(), except that a conflict is not set apart: each
// exception leads to the general notice with its reason.
QCoro::Task<void> SchedulerScreen::deleteInstallation(QString id)
{
    const QPointer<SchedulerScreen> self(this);
    setInFlight(id, true);
    bool inTime = false;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<InstallationRemoteDatasource> datasource
            = m_container.read(installationDatasourceProvider);
        inTime = co_await awaitWithin(m_clock, writeLimit, datasource->remove(id));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        qCWarning(lcScheduler).noquote()
            << "deletion of" << id << "failed:" << describeError(failure);
        notify(failureNotice(QStringLiteral("Не удалось удалить установку"), failure,
            QStringLiteral("Не удалось удалить установку. Попробуйте ещё раз.")));
    } else if (!inTime) {
        qCWarning(lcScheduler).noquote() << "deletion of" << id << "timed out";
        // The deletion may have gone through although no answer came in time, so the reloaded list
        // has to tell.
        m_container.invalidate(installationsProvider);
        notify(writeNoConnection);
    } else {
        m_container.invalidate(installationsProvider);
        notify(QStringLiteral("Установка удалена"));
    }
    setInFlight(id, false);
}

// The rescheduling itself is left to rescheduleInstallation(); this only reloads the list, and
// only when a move is reported. The id is not marked as in flight here.
QCoro::Task<void> SchedulerScreen::move(Installation installation)
{
    const QPointer<SchedulerScreen> self(this);
    ProviderContainer *container = &m_container;
    const bool moved = co_await rescheduleInstallation(this, *container, installation);
    if (self && moved)
        container->invalidate(installationsProvider);
}

// Opens the day's visits over this screen, waits until that page is destroyed, then brings the
// create button back and reloads the visits, which may have changed meanwhile.
QCoro::Task<void> SchedulerScreen::openVisits(QDate day)
{
    if (!m_entries || !m_entries->surveyorDayScreen)
        co_return;
    const QPointer<SchedulerScreen> self(this);
    QWidget *page = m_entries->surveyorDayScreen(m_container, day);
    if (!page)
        co_return;
    // Completed through qApp and not through this: a connection with the screen as its context
    // would end together with the screen, and the coroutine would never resume.
    Completer<void> closed;
    // Resumed on a later turn: the page also goes while this screen is being destroyed, and
    // only once that has ended does the check below see it gone.
    connect(page, &QObject::destroyed, qApp, [closed]() mutable {
        QMetaObject::invokeMethod(
            qApp, [closed]() mutable { closed.complete(); }, Qt::QueuedConnection);
    });
    // A sibling of the page: each reload raises it, and it would float over the day's own button.
    m_create->hide();
    openPageOver(this, page);
    co_await closed.future();
    if (!self)
        co_return;
    m_create->show();
    // Invalidates the whole family and not just the current window, because the page is not tied
    // to the window shown here.
    m_container.invalidate(siteVisitsBetweenProvider);
}

// The sheet is given the day selected when it opens. Closing it without saving leaves the list as
// it is.
QCoro::Task<void> SchedulerScreen::openAddSheet()
{
    const QPointer<SchedulerScreen> self(this);
    ProviderContainer *container = &m_container;
    const bool saved = co_await showAddInstallationSheet(this, *container, m_selectedDay);
    if (self && saved)
        container->invalidate(installationsProvider);
}

// The set is the record and the tiles only mirror it. Tiles exist for the shown day alone, so an
// id from another day changes just the set, and showDay() applies it once that day is drawn.
void SchedulerScreen::setInFlight(const QString &id, bool inFlight)
{
    if (inFlight)
        m_inFlight.insert(id);
    else
        m_inFlight.remove(id);
    for (InstallationTile *tile : m_dayList->findChildren<InstallationTile *>())
        if (tile->installation().id == id)
            tile->setBusy(inFlight);
}

// The shared way in for the header button, the retry buttons, the banner and the status notice. A
// call during a running refresh is ignored.
void SchedulerScreen::refresh()
{
    if (m_refreshing)
        return;
    launchDetached(runRefresh(), QStringLiteral("scheduler refresh"));
}

QCoro::Task<void> SchedulerScreen::runRefresh()
{
    const QPointer<SchedulerScreen> self(this);
    ProviderContainer *container = &m_container;
    // Set before the first wait, so a second refresh() already finds the flag raised.
    setRefreshing(true);
    // Both providers are invalidated before the future is read, so the wait below is for the new
    // load and not for the earlier answer.
    container->invalidate(installationsProvider);
    container->invalidate(siteVisitsBetweenProvider);
    try {
        // Only the installations are waited for. The visits reload alongside, and the strip may
        // vanish before they arrive.
        co_await container->read(installationsProvider.future());
    } catch (...) {
        // The body shows the failure.
    }
    // Also reached after a failed load, as the exception is swallowed above; otherwise the refresh
    // buttons would stay disabled.
    if (self)
        self->setRefreshing(false);
}

// The refresh action of the status notice is not among the buttons disabled here; refresh() itself
// turns it away while one is running.
void SchedulerScreen::setRefreshing(bool refreshing)
{
    m_refreshing = refreshing;
    m_refresh->setEnabled(!refreshing);
    m_refresh->setToolTip(refreshing ? QStringLiteral("Обновляем…") : QStringLiteral("Обновить"));
    m_bannerRefresh->setEnabled(!refreshing);
    m_state->retryButton()->setEnabled(!refreshing);
    m_reloadFailed->retryButton()->setEnabled(!refreshing);
    m_refreshStrip->setVisible(refreshing);
}

void SchedulerScreen::notify(const QString &text)
{
    // Shown on the top-level window, not on this widget.
    SnackBar::show(window(), text, *m_clock);
}

void SchedulerScreen::showStatusChanged()
{
    SnackBar::Options options;
    options.actionText = QStringLiteral("Обновить");
    options.untilClosed = true;
    // The notice belongs to the window, so its action holds a guarded pointer and does nothing
    // once the screen is gone.
    const QPointer<SchedulerScreen> self(this);
    options.endsWith = this;
    options.onAction = [self] {
        if (self)
            self->refresh();
    };
    SnackBar::show(window(),
        QStringLiteral("Статус монтажа изменился или не распознан — действие недоступно. "
                       "Обновите расписание."),
        *m_clock, options);
}

void SchedulerScreen::placeCreateButton()
{
    placeFloatingButton(m_create, fabMargin);
}

// Chooses between calendar above the day and calendar beside it; a width of exactly sideBySideFrom
// already counts as wide. Beside the day the card is held at 400, with equal minimum and maximum.
void SchedulerScreen::arrange()
{
    const bool sideBySide = width() >= sideBySideFrom;
    m_columns->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_calendarCard->setMinimumWidth(sideBySide ? calendarColumnWidth : 0);
    // Lifting the maximum matters when the window narrows again: otherwise the stacked card would
    // stay 400 wide instead of filling the column.
    m_calendarCard->setMaximumWidth(sideBySide ? calendarColumnWidth : QWIDGETSIZE_MAX);
}

void SchedulerScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
    // No layout moves the floating button, so it has to be placed anew at each change of size.
    placeCreateButton();
}

} // namespace lapidor
