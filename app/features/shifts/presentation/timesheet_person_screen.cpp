/*
 * Shows one employee's shifts of one month and lets them be corrected until the month is approved.
 * A load brings the days and the approval together, and render() rebuilds the list from them; a
 * change of the work schedule redraws it too. The four kinds of correction share correct(): it
 * shows the dialog, sends a change function for the date, then reports success and loads again.
 * The page may be gone after a wait, so the coroutines test a QPointer before they use its members
 * again.
 */
#include "features/shifts/presentation/timesheet_person_screen.h"

#include "core/async/detached.h"
#include "core/async/task_registry.h"
#include "core/auth/auth_providers.h"
#include "core/state/consumer.h"
#include "core/utils/display_time.h"
#include "core/utils/errors.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/muted_icon.h"
#include "core/widgets/page_header.h"
#include "core/widgets/refresh_action.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/shifts/data/shift_service.h"
#include "features/shifts/data/work_place_stores.h"
#include "features/shifts/domain/shift_corrections.h"
#include "features/shifts/presentation/shift_page_parts.h"

#include <QDate>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace lapidor {

namespace {

const SnackBar::Options fourSeconds { std::chrono::seconds(4) };

// The local time of the date at that many minutes after midnight.
DateTime at(const QString &date, int minutes)
{
    // The date is cut by position, so it must be a yyyy-MM-dd key. For "2024-05-03" and 545
    // minutes this gives 545 / 60 = 9 hours and 545 % 60 = 5 minutes, 09:05 on 3 May.
    return DateTime::local(date.left(4).toInt(), date.mid(5, 2).toInt(), date.mid(8, 2).toInt(),
        minutes / 60, minutes % 60);
}

// Keeps an empty end empty, so that a running shift or break can be corrected without being
// closed.
std::optional<DateTime> atOrNone(const QString &date, std::optional<int> minutes)
{
    return minutes ? std::optional<DateTime>(at(date, *minutes)) : std::nullopt;
}

// The index of the day's first span that starts when the given one does, or -1.
int spanIn(const WorkDay &day, const WorkSpan &span)
{
    // The start serves as the span's identity because its position may differ between the day on
    // the page and the stored one. If two spans start at the same moment, the first is taken.
    for (int i = 0; i < day.spans.size(); ++i)
        if (day.spans[i].start == span.start)
            return i;
    return -1;
}

// A line set in under the one above it.
QWidget *indented(QWidget *line, int indent, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(indent, 0, 0, 0);
    layout->addWidget(line, 1);
    return holder;
}

// The correction's author and time; the reason comes from the dialog.
CorrectionNote noteOf(ProviderContainer &container, const QString &reason)
{
    // This runs when the dialog sends, not when it opens, so a second attempt after a failure
    // carries a new time. Without a signed-in user the author's name is empty.
    const AuthState session = container.read(authProvider);
    return CorrectionNote { session.user ? session.user->fullName : QString(),
        container.read(clockProvider)->now().toLocal(), reason };
}

// Holds both parts of a load, so that the page never takes new days with an old approval.
struct PersonMonth
{
    QList<WorkDay> days;
    bool approved = false;
};

// The arguments are taken by value because they must live in the coroutine's frame across both
// waits. The reads run one after the other, and if either throws there is no month at all rather
// than half of one.
QCoro::Task<PersonMonth> fetchPersonMonth(
    std::shared_ptr<ShiftCorrection> corrections, QString userId, QString ym)
{
    PersonMonth month;
    month.days = co_await corrections->monthOf(userId, ym);
    month.approved = co_await corrections->isApproved(userId, ym);
    co_return month;
}

} // namespace

// The title is built from m_userName and m_ym, since the parameters have already been moved from.
// Members are initialised in the order of their declaration, so both must stay declared before
// m_header.
TimesheetPersonScreen::TimesheetPersonScreen(
    ProviderContainer &container, QString userId, QString userName, QString ym, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_userId(std::move(userId))
    , m_userName(std::move(userName))
    , m_ym(std::move(ym))
    , m_header(new PageHeader(m_userName + QStringLiteral(" · ") + displayMonth(m_ym), true, this))
    , m_body(new QStackedWidget(this))
    , m_loading(new StateView(m_body))
{
    setObjectName(QStringLiteral("timesheet-person-screen"));
    connect(m_header, &PageHeader::backRequested, this, &TimesheetPersonScreen::backRequested);
    m_scheduleAction = iconButton(QStringLiteral("event_repeat"), QStringLiteral("График смен"),
        QStringLiteral("ts-schedule"), m_header);
    connect(m_scheduleAction, &QToolButton::clicked, this,
        [this] { start(editSchedule(), "timesheet schedule"); });
    m_header->addAction(m_scheduleAction);
    addRefreshAction(m_header, this, QStringLiteral("ts-refresh"), [this] { load(); });

    m_loading->setObjectName(QStringLiteral("ts-person-loading"));
    m_loading->showLoading(QString());
    m_body->addWidget(m_loading);
    m_failedPage = addFailurePage(m_body, QStringLiteral("ts-person-retry"), [this] { load(); });
    // Room at the bottom for the floating button.
    m_list = addListPage(m_body, QStringLiteral("ts-person-list"), 88, &m_listPage);
    m_reloadFailed = new ReloadFailureBanner(this);
    m_reloadFailed->setObjectName(QStringLiteral("ts-person-reload-failed"));
    connect(m_reloadFailed, &ReloadFailureBanner::retryRequested, this, [this] { load(); });
    stackHeaderAndBody(this, m_header, m_body, m_reloadFailed);

    m_add = iconTextButton(QStringLiteral("Добавить смену"), QStringLiteral("more_time"),
        QStringLiteral("ts-add-span"), QStringLiteral("filled"), this);
    connect(m_add, &QPushButton::clicked, this, [this] { start(add(), "timesheet add span"); });
    // Stays hidden until render() knows that the days are loaded and the month is not approved.
    m_add->hide();

    // The observers are set up after the widgets because their handlers use the schedule button,
    // the add button and the list. The role decides only whether the schedule button is seen.
    observe(this, m_container, currentRoleProvider, [this](const QString &role) {
        m_admin = role == u"ADMIN";
        m_scheduleAction->setVisible(m_admin);
    });
    // While the schedule is none, no day is marked as out of schedule. The days may not have come
    // yet when this runs; render() copes with that.
    observe(this, m_container, workScheduleProvider(m_userId),
        [this](const AsyncValue<std::optional<WorkSchedule>> &value) {
            // What is loaded now, without waiting: none while it loads or failed.
            m_schedule = value.hasValue() && !value.isLoading() ? value.value() : std::nullopt;
            render();
        });
    load();
}

void TimesheetPersonScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFloatingButton(m_add, 16);
}

DateTime TimesheetPersonScreen::now() const
{
    return m_container.read(clockProvider)->now().toLocal();
}

// A QCoro::Task starts when it is called, so the task has already run up to its first wait when it
// arrives here. The owner scope has to last until launchDetached returns.
void TimesheetPersonScreen::start(QCoro::Task<void> task, const char *what)
{
    const TaskOwnerScope owner(&m_container);
    launchDetached(std::move(task), QString::fromLatin1(what));
}

void TimesheetPersonScreen::load()
{
    start(loadTask(), "timesheet person load");
}

// Loads may overlap, for example when a refresh is pressed twice or a correction ends during a
// load. Each takes a ticket before waiting, and only the holder of the newest one may change the
// page: if loads 1 and 2 run together, the answer to 1 is dropped even when it comes last.
QCoro::Task<void> TimesheetPersonScreen::loadTask()
{
    const std::shared_ptr<ShiftCorrection> corrections = m_container.read(shiftCorrectionProvider);
    if (!corrections)
        co_return;
    const QPointer<TimesheetPersonScreen> self(this);
    const int ticket = m_loads.next();
    // This call only puts the page into its loading state, so its answer is not used. The last
    // argument tells whether earlier days are already there.
    listLoadReady(loadView(), true, nullptr, m_days.has_value());
    LoadOutcome<PersonMonth> loaded
        = co_await caughtLoad(fetchPersonMonth(corrections, m_userId, m_ym));
    // The pointer is tested first because the ticket counter belongs to the page and goes with it.
    if (!self || !self->m_loads.isLatest(ticket))
        co_return;
    // On a failure the earlier days and approval stay untouched. loaded.value may be read only
    // past this point.
    if (!listLoadReady(self->loadView(), false, loaded.failure, self->m_days.has_value()))
        co_return;
    self->m_days = std::move(loaded.value->days);
    self->m_approved = loaded.value->approved;
    self->render();
}

ListLoadView TimesheetPersonScreen::loadView() const
{
    return ListLoadView { m_body, m_loading, m_failedPage, m_reloadFailed,
        QStringLiteral("Смены не загрузились"),
        QStringLiteral("Смены не загрузились · Повторить") };
}

// Safe to call at any time after construction: without days it only hides the add button. Both the
// load and the schedule observer come through here.
void TimesheetPersonScreen::render()
{
    m_add->setVisible(m_days && !m_approved);
    // The button lies over the body outside any layout, so it has to be raised and placed by hand.
    // isVisible() is also false while the page itself is not shown; resizeEvent places the button
    // as well.
    if (m_add->isVisible()) {
        m_add->raise();
        placeFloatingButton(m_add, 16);
    }
    // Until the days come the state page stands as the load left it.
    if (!m_days)
        return;
    fillList();
    m_body->setCurrentWidget(m_listPage);
}

// A day without worked minutes is not marked, whatever the schedule says. The plan is asked about
// noon, 12 * 60 minutes, which stays well clear of the day's borders.
bool TimesheetPersonScreen::outOfSchedule(const WorkDay &day, const DateTime &now) const
{
    if (!m_schedule || day.workedMinutes(now) == 0)
        return false;
    return !m_schedule->isPlannedDay(at(day.date, 12 * 60));
}

// Needs m_days to be set, which render() checks first. The list is built from nothing each time,
// so no row is left with an old day or an old approval.
void TimesheetPersonScreen::fillList()
{
    QWidget *content = m_list->parentWidget();
    discardLaidOutWidgets(m_list);
    // One moment is used for all the rows, so that running minutes are counted to the same point
    // in each.
    const DateTime current = now();
    if (m_approved) {
        auto *locked = new QWidget(content);
        locked->setObjectName(QStringLiteral("ts-person-approved"));
        auto *line = new QHBoxLayout(locked);
        line->setContentsMargins(16, 8, 16, 8);
        line->setSpacing(16);
        line->addWidget(new MutedIcon(QStringLiteral("lock"), 24, locked));
        auto *text = new ThemedLabel(QStringLiteral("Табель утверждён — смены не правятся"),
            &ColorScheme::onSurface, 14, locked);
        text->setWordWrap(true);
        line->addWidget(text, 1);
        m_list->addWidget(locked);
    }
    if (m_days->isEmpty()) {
        auto *none = new ThemedLabel(
            QStringLiteral("За месяц смен нет"), &ColorScheme::onSurfaceVariant, 14, content);
        none->setObjectName(QStringLiteral("ts-person-empty"));
        none->setContentsMargins(16, 16, 16, 16);
        m_list->addWidget(none);
    }
    for (const WorkDay &day : *m_days)
        addDay(day, current);
    m_list->addStretch(1);
}

// Adds the day's row, then each span set in by 24, its breaks set in by 48, and a button for one
// more break. In an approved month the rows stay but take no focus, have no edit icon or handler,
// and the button is left out.
void TimesheetPersonScreen::addDay(const WorkDay &day, const DateTime &current)
{
    QWidget *content = m_list->parentWidget();
    auto *dayLine = new ListTile(shiftDayTitle(day.date), content);
    dayLine->setObjectName(QStringLiteral("ts-day-") + day.date);
    if (outOfSchedule(day, current))
        dayLine->setSubtitle(QStringLiteral("вне графика"));
    dayLine->setTrailingText(formatWorked(day.workedMinutes(current)));
    dayLine->setFocusPolicy(Qt::NoFocus);
    m_list->addWidget(dayLine);

    for (int s = 0; s < day.spans.size(); ++s) {
        const WorkSpan &span = day.spans[s];
        // The keys are built from positions: the first span of 2024-05-03 is
        // "ts-span-2024-05-03-0" and its second break "ts-break-2024-05-03-0-1".
        const QString spanKey = day.date + QLatin1Char('-') + QString::number(s);
        QString title = displayTimeSpan(span.start, span.end);
        // A break total under one minute is not mentioned in the title.
        if (const int minutes = span.breakMinutes(current); minutes >= 1)
            title += QStringLiteral(" · перерыв ") + QString::number(minutes)
                + QStringLiteral(" мин");
        auto *spanLine = new ListTile(title, content);
        spanLine->setObjectName(QStringLiteral("ts-span-") + spanKey);
        QStringList notes;
        if (span.autoClosed)
            notes.append(QStringLiteral("закрыта автоматически"));
        for (const WorkSpanEdit &edit : span.edits)
            notes.append(describeSpanEdit(edit));
        spanLine->setSubtitle(notes.join(QLatin1Char('\n')));
        if (m_approved) {
            spanLine->setFocusPolicy(Qt::NoFocus);
        } else {
            spanLine->setTrailingIcon(QStringLiteral("edit"));
            // The handler copies the day and the span. The loop's references point into m_days,
            // which the next load replaces.
            connect(spanLine, &ListTile::activated, this,
                [this, day, span] { start(edit(day, span), "timesheet edit span"); });
        }
        m_list->addWidget(indented(spanLine, 24, content));

        for (int b = 0; b < span.breaks.size(); ++b) {
            const WorkBreak &pause = span.breaks[b];
            auto *breakLine = new ListTile(QStringLiteral("перерыв ")
                    + displayTimeSpan(pause.start, pause.end),
                content);
            breakLine->setObjectName(
                QStringLiteral("ts-break-") + spanKey + QLatin1Char('-') + QString::number(b));
            breakLine->setLeadingIcon(QStringLiteral("free_breakfast"));
            if (m_approved) {
                breakLine->setFocusPolicy(Qt::NoFocus);
            } else {
                breakLine->setTrailingIcon(QStringLiteral("edit"));
                connect(breakLine, &ListTile::activated, this, [this, day, span, pause] {
                    start(editBreak(day, span, pause), "timesheet edit break");
                });
            }
            m_list->addWidget(indented(breakLine, 48, content));
        }
        if (!m_approved) {
            auto *addPause = iconTextButton(QStringLiteral("Добавить перерыв"),
                QStringLiteral("free_breakfast"), QStringLiteral("ts-add-break-") + spanKey,
                QStringLiteral("text"), content);
            connect(addPause, &QPushButton::clicked, this,
                [this, day, span] { start(addBreak(day, span), "timesheet add break"); });
            auto *holder = new QWidget(content);
            auto *line = new QHBoxLayout(holder);
            line->setContentsMargins(40, 0, 16, 0);
            line->addWidget(addPause);
            line->addStretch(1);
            m_list->addWidget(holder);
        }
    }
}

// The common path of the corrections. changeOf turns what was typed into a date and a change
// function; it runs anew at each sending, and what it throws is meant for the dialog, which shows
// an ArgumentError in its own words.
QCoro::Task<void> TimesheetPersonScreen::correct(SpanDialogSpec spec, DatedChange changeOf)
{
    const std::shared_ptr<ShiftCorrection> corrections = m_container.read(shiftCorrectionProvider);
    if (!corrections)
        co_return;
    const QPointer<TimesheetPersonScreen> self(this);
    // Taken before the wait and held by a shared pointer, so the message below can use it.
    const std::shared_ptr<Clock> clock = m_container.read(clockProvider);
    // The dialog sends the correction and keeps what was typed while that fails.
    const std::optional<SpanDialogResult> result = co_await showSpanDialog(this, std::move(spec),
        [corrections, changeOf, userId = m_userId](SpanDialogResult result) -> QCoro::Task<void> {
            DatedSpanChange dated = changeOf(result);
            // The inner coroutine gets its values as parameters, which are copied into its frame.
            // Captures would stay in the lambda object and could be gone when the coroutine
            // resumes.
            return [](std::shared_ptr<ShiftCorrection> corrections, QString userId,
                       DatedSpanChange dated) -> QCoro::Task<void> {
                co_await corrections->correct(userId, dated.date, std::move(dated.change));
            }(corrections, userId, std::move(dated));
        });
    // No result means that the dialog was cancelled, so there is nothing to report or reload. With
    // a result the correction has already been sent, because the dialog closes only when send
    // succeeds.
    if (!result || !self)
        co_return;
    SnackBar::show(self, QStringLiteral("Смена исправлена"), *clock, fourSeconds);
    co_await self->loadTask();
}

QCoro::Task<void> TimesheetPersonScreen::edit(WorkDay day, WorkSpan span)
{
    ProviderContainer *container = &m_container;
    // The first flag after the texts allows an empty end, here only for a shift that is still
    // running. A closed shift therefore cannot be opened again by clearing its end.
    co_await correct(
        SpanDialogSpec { QStringLiteral("Исправить смену ") + shiftDayTitle(day.date),
            displayClockTime(span.start), span.end ? displayClockTime(*span.end) : QString(),
            !span.end, false, false },
        [container, day, span](const SpanDialogResult &result) {
            const QString date = day.date;
            const CorrectionNote note = noteOf(*container, result.reason);
            // The change is applied to the stored day it is handed, and the day seen on the page
            // serves only when none is stored. The span is looked up again there: if an earlier
            // shift was added meanwhile, index 0 on the page may be 1 in the store.
            return DatedSpanChange { date,
                [day, span, date, result, note](const std::optional<WorkDay> &stored) {
                    const WorkDay current = stored.value_or(day);
                    return editSpan(current, spanIn(current, span), at(date, result.start),
                        atOrNone(date, result.end), note);
                } };
        });
}

QCoro::Task<void> TimesheetPersonScreen::editBreak(WorkDay day, WorkSpan span, WorkBreak pause)
{
    ProviderContainer *container = &m_container;
    // The end may be left empty only while both the break and its shift are running; a break in a
    // closed shift must get one. The last flag offers the removal.
    co_await correct(
        SpanDialogSpec { QStringLiteral("Перерыв ") + shiftDayTitle(day.date),
            displayClockTime(pause.start), pause.end ? displayClockTime(*pause.end) : QString(),
            !pause.end && !span.end, false, true },
        [container, day, span, pause](const SpanDialogResult &result) {
            const QString date = day.date;
            const CorrectionNote note = noteOf(*container, result.reason);
            return DatedSpanChange { date,
                [day, span, pause, date, result, note](const std::optional<WorkDay> &stored) {
                    const WorkDay current = stored.value_or(day);
                    const int spanIndex = spanIn(current, span);
                    // Stays -1 when either the shift or the break is no longer in the stored day.
                    // The loop's condition ends it at the first match.
                    int breakIndex = -1;
                    if (spanIndex >= 0) {
                        const QList<WorkBreak> &breaks = current.spans[spanIndex].breaks;
                        for (int i = 0; i < breaks.size() && breakIndex < 0; ++i)
                            if (breaks[i].start == pause.start)
                                breakIndex = i;
                    }
                    // This must come before the times are used, since a removal carries 0 as its
                    // start and no end.
                    if (result.remove)
                        return removeBreak(current, spanIndex, breakIndex, note);
                    // The namespace is spelled out because the method of the same name hides the
                    // free function.
                    return lapidor::editBreak(current, spanIndex, breakIndex,
                        at(date, result.start), atOrNone(date, result.end), note);
                } };
        });
}

QCoro::Task<void> TimesheetPersonScreen::addBreak(WorkDay day, WorkSpan span)
{
    ProviderContainer *container = &m_container;
    // The times are only a starting suggestion. All three flags are off, so an end is required.
    co_await correct(
        SpanDialogSpec { QStringLiteral("Добавить перерыв ") + shiftDayTitle(day.date),
            QStringLiteral("13:00"), QStringLiteral("14:00"), false, false, false },
        [container, day, span](const SpanDialogResult &result) {
            const QString date = day.date;
            const CorrectionNote note = noteOf(*container, result.reason);
            return DatedSpanChange { date,
                [day, span, date, result, note](const std::optional<WorkDay> &stored) {
                    const WorkDay current = stored.value_or(day);
                    return lapidor::addBreak(current, spanIn(current, span),
                        at(date, result.start), atOrNone(date, result.end), note);
                } };
        });
}

// The one correction that asks for the day, since it does not start from a row. It has no shown
// day to fall back on either, so addSpan gets the stored day as it is, possibly none, along with
// the employee's id and name.
QCoro::Task<void> TimesheetPersonScreen::add()
{
    ProviderContainer *container = &m_container;
    co_await correct(
        SpanDialogSpec { QStringLiteral("Добавить смену · ") + displayMonth(m_ym),
            QStringLiteral("09:00"), QStringLiteral("18:00"), false, true, false },
        [container, ym = m_ym, userId = m_userId, userName = m_userName](
            const SpanDialogResult &result) {
            // Pads the day to two digits: "2024-05" and 3 give "2024-05-03".
            const QString date = ym + QLatin1Char('-')
                + QStringLiteral("%1").arg(result.day.value_or(0), 2, 10, QLatin1Char('0'));
            // The dialog lets 31 through for any month, so a date such as 2024-02-31 is stopped
            // here, before anything is sent to the service.
            if (!QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid())
                throw ArgumentError(QStringLiteral("Такого числа в месяце нет"));
            const CorrectionNote note = noteOf(*container, result.reason);
            return DatedSpanChange { date,
                [date, result, note, userId, userName](const std::optional<WorkDay> &stored) {
                    return addSpan(stored, date, at(date, result.start), atOrNone(date, result.end),
                        note, userId, userName);
                } };
        });
}

QCoro::Task<void> TimesheetPersonScreen::editSchedule()
{
    const QPointer<TimesheetPersonScreen> self(this);
    ProviderContainer *container = &m_container;
    const std::shared_ptr<Clock> clock = container->read(clockProvider);
    // Copied before the dialog opens, because m_schedule becomes none while the schedule reloads
    // and the anchor would be lost with it.
    const std::optional<WorkSchedule> current = m_schedule;

    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("ts-schedule-dialog"));
    dialog->setTitle(QStringLiteral("График смен"));
    auto *choices = new QWidget;
    auto *column = new QVBoxLayout(choices);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto chosen = std::make_shared<std::optional<SchedulePattern>>();
    // Capturing by reference is fine here because the helper is used only before the first wait.
    // The click handler outlasts that, so it copies what it needs, and it stores the pattern
    // before accepting.
    const auto choice = [&](SchedulePattern pattern, const QString &text, const char *code) {
        auto *tile = new ListTile(text, choices);
        tile->setObjectName(QStringLiteral("ts-schedule-") + QLatin1String(code));
        QObject::connect(tile, &ListTile::activated, dialog, [dialog, chosen, pattern] {
            *chosen = pattern;
            dialog->accept();
        });
        column->addWidget(tile);
    };
    choice(SchedulePattern::daily, QStringLiteral("Каждый день"), "daily");
    choice(SchedulePattern::fiveTwo, QStringLiteral("5/2 — пн–пт"), "fiveTwo");
    choice(SchedulePattern::twoTwo, QStringLiteral("2/2 — через день"), "twoTwo");
    dialog->setContent(choices);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    if (!co_await showInWindow(dialog) || !*chosen || !self)
        co_return;

    WorkSchedule schedule { **chosen, std::nullopt };
    // A 2/2 cycle keeps its anchor: the staff's days off do not move.
    if (schedule.pattern == SchedulePattern::twoTwo)
        schedule.anchor = current && current->anchor ? current->anchor : clock->now().toLocal();
    const QString userId = m_userId;
    try {
        co_await container->read(workScheduleStoreProvider)->save(userId, schedule);
        // Makes the schedule load again, and the observer from the constructor then redraws the
        // marks. It goes through the container, so it is done even if the page has closed during
        // the save.
        container->invalidate(workScheduleProvider(userId));
        if (self)
            SnackBar::show(self, QStringLiteral("График сохранён"), *clock, fourSeconds);
    } catch (...) {
        if (self)
            SnackBar::show(self,
                QStringLiteral("Не сохранилось: ") + userErrorText(std::current_exception()),
                *clock);
    }
}

} // namespace lapidor
