/*
 * Builds the page on which a user starts, pauses and ends a shift and sees the days of the month.
 * The constructor sets up a stack of loading, failure and list pages, observes the role and the
 * office, and starts the first load. loadTask fetches the days into m_load, and render rebuilds
 * the whole list from it. Shift actions and saving the office share the flag m_busy, which turns
 * the buttons off meanwhile; after an action the days are loaded anew instead of being changed in
 * place. The coroutines check a QPointer before they touch the page after a wait, since it may be
 * gone.
 */
#include "features/shifts/presentation/shift_screen.h"

#include "core/async/detached.h"
#include "core/async/task_registry.h"
#include "core/auth/auth_providers.h"
#include "core/state/consumer.h"
#include "core/theme/kit_colors.h"
#include "core/utils/display_time.h"
#include "core/widgets/card.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/refresh_action.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/tone_icon.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/shifts/data/work_place_stores.h"
#include "features/shifts/domain/shift_corrections.h"
#include "features/shifts/presentation/shift_page_parts.h"
#include "features/shifts/presentation/timesheet_screen.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

namespace {

// Handed to ToneIcon as a function and not as a colour, so the scheme is read when the function is
// called.
QColor onErrorContainer()
{
    return kit::colors().onErrorContainer;
}

QColor errorContainer()
{
    return kit::colors().errorContainer;
}

// The warning that a forgotten shift was closed by itself during this load.
QWidget *autoClosedCard(const WorkDay &day, QWidget *parent)
{
    auto *card = new Card(parent);
    card->setObjectName(QStringLiteral("shift-autoclosed-") + day.date);
    card->setTint(errorContainer, 1.0);
    auto *line = new QHBoxLayout(card);
    line->setSpacing(16);
    line->addWidget(
        new ToneIcon(QStringLiteral("warning"), 24, onErrorContainer, card), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The time comes from the last span, the one closeForgotten ends; it stays empty when there is
    // no such end.
    QString closedAt;
    if (!day.spans.isEmpty() && day.spans.constLast().end)
        closedAt = displayClockTime(*day.spans.constLast().end);
    auto *title = new ThemedLabel(QStringLiteral("Смена ") + shiftDayTitle(day.date)
            + QStringLiteral(" не была закрыта — закрыта автоматически в ") + closedAt,
        &ColorScheme::onErrorContainer, 16, card, QFont::Medium);
    title->setWordWrap(true);
    texts->addWidget(title);
    auto *subtitle = new ThemedLabel(QStringLiteral("Руководитель увидит это в табеле"),
        &ColorScheme::onErrorContainer, 14, card);
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    // Gives assistive tools both lines as the one name of the card.
    card->setAccessibleName(title->text() + QLatin1Char('\n') + subtitle->text());
    return card;
}

// "09:00–13:00 · 14:00–… · закрыта автоматически" and the latest correction of each span.
QString daySubtitle(const WorkDay &day, const DateTime &now)
{
    QStringList parts;
    for (const WorkSpan &span : day.spans)
        parts.append(displayTimeSpan(span.start, span.end));
    if (day.hasAutoClosed())
        parts.append(QStringLiteral("закрыта автоматически"));
    if (day.longBreak(now))
        parts.append(QStringLiteral("перерыв > 2 ч"));
    // Joined before the corrections are added, so the dots separate only times and flags, and each
    // correction starts a line of its own.
    QString text = parts.join(QStringLiteral(" · "));
    for (const WorkSpan &span : day.spans)
        if (!span.edits.isEmpty())
            text += QLatin1Char('\n') + describeSpanEdit(span.edits.constLast());
    return text;
}

} // namespace

ShiftScreen::ShiftScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_header(new PageHeader(QStringLiteral("Смена"), true, this))
    , m_body(new QStackedWidget(this))
    , m_loading(new StateView(m_body))
{
    setObjectName(QStringLiteral("shift-screen"));
    connect(m_header, &PageHeader::backRequested, this, &ShiftScreen::backRequested);

    auto *timesheet = iconButton(QStringLiteral("table_chart"),
        QStringLiteral("Табель сотрудников"), QStringLiteral("shift-timesheet"), m_header);
    connect(timesheet, &QToolButton::clicked, this, &ShiftScreen::openTimesheet);
    m_header->addAction(timesheet);
    m_timesheet = timesheet;
    // This button, the retry of the failure page and the retry of the banner all start the same
    // load.
    m_refresh
        = addRefreshAction(m_header, this, QStringLiteral("shift-refresh"), [this] { load(); });

    m_loading->setObjectName(QStringLiteral("shift-loading"));
    m_loading->showLoading(QString());
    m_body->addWidget(m_loading);
    m_failedPage = addFailurePage(m_body, QStringLiteral("shift-retry"), [this] { load(); });
    m_list = addListPage(m_body, QStringLiteral("shift-list"), 24, &m_listPage);
    m_list->setSpacing(8);
    m_body->setCurrentWidget(m_loading);
    m_reloadFailed = new ReloadFailureBanner(this);
    m_reloadFailed->setObjectName(QStringLiteral("shift-reload-failed"));
    connect(m_reloadFailed, &ReloadFailureBanner::retryRequested, this, [this] { load(); });
    stackHeaderAndBody(this, m_header, m_body, m_reloadFailed);

    // Observed only now because the callbacks use the header buttons and the list made above. A
    // render before the first load has ended stops early, as m_load is still empty.
    observe(this, m_container, isOwnerProvider, [this](bool owner) {
        m_owner = owner;
        m_timesheet->setVisible(owner);
    });
    // The role decides whether shiftCard offers the office button, so a change has to rebuild the
    // list.
    observe(this, m_container, currentRoleProvider, [this](const QString &role) {
        m_admin = role == u"ADMIN";
        render();
    });
    // Both the place line and the caption of the office button depend on m_office, hence the
    // render for a new value.
    observe(this, m_container, officeLocationProvider,
        [this](const AsyncValue<std::optional<OfficeLocation>> &value) {
            // A failed or running reload keeps the office known before.
            if (!value.isLoading() && !value.hasError())
                m_office = value.value();
            render();
        });
    load();
}

// Reads the container's clock and not the system's, so another clock in clockProvider changes the
// time this page works with.
DateTime ShiftScreen::now() const
{
    return m_container.read(clockProvider)->now().toLocal();
}

void ShiftScreen::load()
{
    // Declared before the launch so that it is in force when the task starts; it ends with this
    // method, not with the load.
    const TaskOwnerScope owner(&m_container);
    launchDetached(loadTask(), QStringLiteral("shift load"));
}

QCoro::Task<void> ShiftScreen::loadTask()
{
    // The local shared pointer keeps the service alive through the wait. Without a service no
    // ticket is taken, so a load already running stays the latest.
    const std::shared_ptr<ShiftService> service = m_container.read(shiftServiceProvider);
    if (!service)
        co_return;
    const QPointer<ShiftScreen> self(this);
    const int ticket = m_loads.next();
    // Fixed before the wait and used for both the request and m_loadedOn: a load that runs across
    // midnight is marked with the day it asked for.
    const DateTime at = now();
    listLoadReady(loadView(), true, nullptr, m_load.has_value());
    LoadOutcome<ShiftLoad> result = co_await caughtLoad(service->load(at));
    // self is tested first, because the ticket counter belongs to the page.
    if (!self || !self->m_loads.isLatest(ticket))
        co_return;
    // Leaving here keeps m_load as it was, so a failed reload does not lose the days already
    // shown. Past this point result.value must be set; caughtLoad fills either the value or the
    // failure.
    if (!listLoadReady(self->loadView(), false, result.failure, self->m_load.has_value()))
        co_return;
    self->m_load = std::move(*result.value);
    self->m_loadedOn = dayKey(at);
    self->render();
}

// Both calls in loadTask use this one set, so the start and the end of a load act on the same
// widgets and texts.
ListLoadView ShiftScreen::loadView() const
{
    return ListLoadView { m_body, m_loading, m_failedPage, m_reloadFailed,
        QStringLiteral("Смены не загрузились"),
        QStringLiteral("Смены не загрузились · Повторить") };
}

// Has to follow each change of m_busy, m_load, m_admin or m_office, since nothing else brings the
// list up to date. The header buttons are set before the check of m_load, so they follow m_busy
// even while there are no days.
void ShiftScreen::render()
{
    // While an action runs nothing else starts, the timesheet and a reload included.
    m_timesheet->setEnabled(!m_busy);
    m_refresh->setEnabled(!m_busy);
    // Until the days come the state page stands as the load left it.
    if (!m_load)
        return;
    fillList();
    m_body->setCurrentWidget(m_listPage);
}

// Makes the list anew from m_load: the warnings, the shift card, the month's sum, then the days,
// newest first. render calls it only once m_load is set.
void ShiftScreen::fillList()
{
    QWidget *content = m_list->parentWidget();
    // The focus comes back to the control of the same name after the list is made anew; while
    // that control is off (an action runs) the page holds it.
    QString focusName = m_pendingFocus;
    if (QWidget *focused = content->focusWidget(); focused && content->isAncestorOf(focused))
        focusName = focused->objectName();
    m_pendingFocus.clear();
    // The name of the focused control must be read before this, because the old widgets are
    // discarded here.
    discardLaidOutWidgets(m_list);
    // One moment for the whole list, so an open span adds the same minutes to the card, the
    // month's sum and its own tile.
    const DateTime at = now();

    // Cards keep the side margins; the tiles below carry their own.
    const auto padded = [content](QWidget *card) {
        auto *holder = new QWidget(content);
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(16, 0, 16, 0);
        line->addWidget(card);
        return holder;
    };
    for (const WorkDay &day : m_load->autoClosed)
        m_list->addWidget(padded(autoClosedCard(day, content)));
    m_list->addWidget(padded(shiftCard(at)));

    int monthMinutes = 0;
    int workedDays = 0;
    for (const WorkDay &day : m_load->month) {
        // A day counts as worked only with more than 0 minutes, as in the timesheet. Days of 480,
        // 0 and 125 minutes give 605 in all, shown as "10 ч 05 мин", and 2 days.
        const int minutes = day.workedMinutes(at);
        monthMinutes += minutes;
        if (minutes > 0)
            ++workedDays;
    }
    auto *month
        = new ListTile(QStringLiteral("Мой табель за ") + displayMonth(monthKey(at)), content);
    month->setObjectName(QStringLiteral("shift-month"));
    month->setLeadingIcon(QStringLiteral("calendar_month"));
    month->setSubtitle(formatWorked(monthMinutes) + QStringLiteral(" · дней: ")
        + QString::number(workedDays)
        + (m_load->monthApproved ? QStringLiteral(" · утверждён") : QString()));
    // Nothing is connected to this tile or to the day tiles, so the keyboard focus passes them by.
    month->setFocusPolicy(Qt::NoFocus);
    m_list->addWidget(month);

    // A copy is sorted, which leaves the loaded order in m_load alone. The dates are keys whose
    // text order is date order, so the greater text is the later day.
    QList<WorkDay> days = m_load->month;
    std::sort(days.begin(), days.end(),
        [](const WorkDay &a, const WorkDay &b) { return a.date > b.date; });
    for (const WorkDay &day : days) {
        auto *tile = new ListTile(shiftDayTitle(day.date), content);
        tile->setObjectName(QStringLiteral("shift-day-") + day.date);
        tile->setSubtitle(daySubtitle(day, at));
        tile->setTrailingText(formatWorked(day.workedMinutes(at)));
        tile->setFocusPolicy(Qt::NoFocus);
        m_list->addWidget(tile);
    }
    // Takes the spare height, so a short list stays at the top.
    m_list->addStretch(1);

    // Without a name no control of the list held the focus, and it is not taken from elsewhere.
    if (focusName.isEmpty())
        return;
    QWidget *again = content->findChild<QWidget *>(focusName);
    if (!again && !m_busy) {
        // The action changed the buttons: the first one of the new state takes the focus.
        for (QPushButton *button : content->findChildren<QPushButton *>())
            if (button->property("shiftAction").toBool()) {
                again = button;
                break;
            }
    }
    if (again && again->isEnabled()) {
        again->setFocus(Qt::OtherFocusReason);
    } else {
        // The name waits for the next rebuild. Pressing "shift-start" turns it off, so the page
        // holds the focus while the action runs; once that is over the button no longer exists,
        // and "shift-lunch", the first of the working state, gets the focus.
        m_pendingFocus = focusName;
        m_listPage->setFocus(Qt::OtherFocusReason);
    }
}

QWidget *ShiftScreen::shiftCard(const DateTime &at)
{
    auto *card = new Card(m_list->parentWidget());
    card->setObjectName(QStringLiteral("shift-card"));
    auto *column = new QVBoxLayout(card);
    column->setSpacing(8);

    const std::optional<WorkDay> &today = m_load->today;
    const ShiftState state = shiftStateOf(today);
    // Taken from the same day as state: open has a value whenever the state is not off, and its
    // openBreak has one during a break. The texts below rely on this and dereference without a
    // check.
    const std::optional<WorkSpan> open = today ? today->openSpan() : std::nullopt;
    QString stateText = QStringLiteral("Не на смене");
    if (state == ShiftState::onBreak)
        stateText = QStringLiteral("Перерыв с ") + displayClockTime(open->openBreak()->start);
    else if (state == ShiftState::working)
        stateText = QStringLiteral("На смене с ") + displayClockTime(open->start);
    auto *stateLine = new ThemedLabel(stateText, &ColorScheme::onSurface, 22, card);
    stateLine->setObjectName(QStringLiteral("shift-state"));
    stateLine->setWordWrap(true);
    column->addWidget(stateLine);

    if (open) {
        // As long as no office is known both of its arguments are none and the place is unknown,
        // just as for a span started without a position.
        const WorkPlace place = classifyPlace(open->startLat, open->startLng,
            m_office ? std::optional<double>(m_office->lat) : std::nullopt,
            m_office ? std::optional<double>(m_office->lng) : std::nullopt);
        auto *placeLine = new ThemedLabel(QStringLiteral("Место: ") + workPlaceLabel(place),
            &ColorScheme::onSurfaceVariant, 14, card);
        placeLine->setObjectName(QStringLiteral("shift-place"));
        column->addWidget(placeLine);
    }

    if (m_admin) {
        auto *remember = iconTextButton(m_office ? QStringLiteral("Обновить офис по текущему месту")
                                                 : QStringLiteral("Запомнить это место как офис"),
            QStringLiteral("pin_drop"), QStringLiteral("shift-office-remember"),
            QStringLiteral("text"), card);
        remember->setEnabled(!m_busy);
        // The flag is tested here because rememberOffice does not test it itself.
        connect(remember, &QPushButton::clicked, this, [this] {
            if (m_busy)
                return;
            const TaskOwnerScope owner(&m_container);
            launchDetached(rememberOffice(), QStringLiteral("shift remember office"));
        });
        auto *holder = new QHBoxLayout;
        holder->addWidget(remember);
        holder->addStretch(1);
        column->addLayout(holder);
    }

    // Sums all spans of the day, so a second shift adds to the first; without a day it shows 0.
    auto *todayLine = new ThemedLabel(
        QStringLiteral("Сегодня отработано: ") + formatWorked(today ? today->workedMinutes(at) : 0),
        &ColorScheme::onSurface, 16, card);
    todayLine->setObjectName(QStringLiteral("shift-today"));
    column->addWidget(todayLine);

    auto *buttons = new QWidget(card);
    auto *flow = new FlowLayout(buttons, 8, 8);
    flow->setContentsMargins(0, 8, 0, 0);
    const auto add = [&](Action action, const QString &text, const QString &icon,
                         const QString &name, bool filled) {
        auto *button = iconTextButton(text, icon, name,
            filled ? QStringLiteral("filled") : QStringLiteral("outlined"), buttons);
        button->setEnabled(!m_busy);
        // Marks the buttons to which fillList may move the focus. The office button has no mark
        // and is passed over.
        button->setProperty("shiftAction", true);
        // action is captured by value, since the click comes long after the parameter of add is
        // gone.
        connect(button, &QPushButton::clicked, this, [this, action] { run(action); });
        flow->addWidget(button);
    };
    // The state decides the buttons: during a break the user may return or finish, but not begin
    // another break.
    switch (state) {
    case ShiftState::off:
        add(Action::start, QStringLiteral("Начать смену"), QStringLiteral("play_arrow"),
            QStringLiteral("shift-start"), true);
        break;
    case ShiftState::working:
        add(Action::lunch, QStringLiteral("Обед"), QStringLiteral("local_cafe"),
            QStringLiteral("shift-lunch"), false);
        add(Action::meeting, QStringLiteral("Встреча"), QStringLiteral("groups"),
            QStringLiteral("shift-meeting"), false);
        add(Action::finish, QStringLiteral("Закончить смену"), QStringLiteral("stop"),
            QStringLiteral("shift-finish"), false);
        break;
    case ShiftState::onBreak:
        add(Action::resume, QStringLiteral("Вернуться"), QStringLiteral("play_arrow"),
            QStringLiteral("shift-resume"), true);
        add(Action::finish, QStringLiteral("Закончить смену"), QStringLiteral("stop"),
            QStringLiteral("shift-finish"), false);
        break;
    }
    column->addWidget(buttons);
    return card;
}

void ShiftScreen::run(Action action)
{
    // One action at a time: a second press while one runs does nothing.
    if (m_busy || !m_load)
        return;
    const TaskOwnerScope owner(&m_container);
    launchDetached(act(action), QStringLiteral("shift action"));
}

QCoro::Task<void> ShiftScreen::act(Action action)
{
    const std::shared_ptr<ShiftService> service = m_container.read(shiftServiceProvider);
    // Returns before m_busy is set, so there is nothing to reset on this path.
    if (!service || !m_load || m_busy)
        co_return;
    const QPointer<ShiftScreen> self(this);
    ProviderContainer *container = &m_container;
    // Held by the coroutine so that the message after the wait has its clock without reading the
    // container again.
    const std::shared_ptr<Clock> clock = container->read(clockProvider);
    m_busy = true;
    // Shows the buttons turned off before the first wait begins.
    render();
    // A copy, because a load that was already running may replace m_load while the action waits.
    const std::optional<WorkDay> today = m_load->today;
    // The same moment goes to the service and into the comparison with m_loadedOn below.
    const DateTime at = now();
    std::exception_ptr failure;
    try {
        switch (action) {
        case Action::start:
            co_await service->start(today, at);
            break;
        case Action::lunch:
            co_await service->pause(today, at, QStringLiteral("lunch"));
            break;
        case Action::meeting:
            co_await service->pause(today, at, QStringLiteral("meeting"));
            break;
        case Action::resume:
            co_await service->resume(today, at);
            break;
        case Action::finish:
            co_await service->finish(today, at);
            break;
        }
    } catch (...) {
        // Kept for later because co_await is not allowed inside a handler, and a refused action
        // may still need the reload below.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        SnackBar::show(self, userErrorText(failure), *clock);
    // A refused action keeps the page as it was, unless it was loaded before midnight.
    if (!failure || self->m_loadedOn != dayKey(at))
        co_await self->loadTask();
    if (!self)
        co_return;
    // Reset only after the reload, so the buttons come back for the new state and not for the old
    // one. A failed load does not skip this line, since caughtLoad turns its exception into an
    // outcome. The render in loadTask ran while the flag was set, so this one turns the buttons
    // on.
    self->m_busy = false;
    self->render();
}

// Asks the device for its position and stores it as the office. m_office is not set here: the
// invalidated provider delivers the new value through the observer made in the constructor.
QCoro::Task<void> ShiftScreen::rememberOffice()
{
    const QPointer<ShiftScreen> self(this);
    ProviderContainer *container = &m_container;
    const std::shared_ptr<Clock> clock = container->read(clockProvider);
    // The same flag as in act, so no shift action starts while the position is sought or saved.
    m_busy = true;
    render();
    const SnackBar::Options fourSeconds { std::chrono::seconds(4) };
    std::optional<DevicePosition> position;
    // Without a location provider the position stays none, which leads to the same message as a
    // device that gives no position.
    if (const std::shared_ptr<DeviceLocation> location = container->read(deviceLocationProvider))
        position = co_await location->current();
    if (!self)
        co_return;
    if (!position) {
        SnackBar::show(self,
            QStringLiteral("Геопозиция недоступна — проверьте разрешение и повторите"), *clock,
            fourSeconds);
    } else {
        try {
            const std::shared_ptr<BackendOfficeLocationStore> store
                = container->read(officeLocationStoreProvider);
            co_await store->save(OfficeLocation { position->lat, position->lng });
            // Done before self is tested: the stored office has changed for other readers of the
            // provider too, whether this page still exists or not. That is why the container is
            // held as a pointer of its own.
            container->invalidate(officeLocationProvider);
            if (self)
                SnackBar::show(self, QStringLiteral("Офис сохранён"), *clock, fourSeconds);
        } catch (...) {
            if (self)
                SnackBar::show(self,
                    QStringLiteral("Не сохранилось: ") + userErrorText(std::current_exception()),
                    *clock);
        }
    }
    if (!self)
        co_return;
    self->m_busy = false;
    self->render();
}

void ShiftScreen::openTimesheet()
{
    auto *page = new TimesheetScreen(m_container);
    // The new page is both sender and receiver, so going back closes it without this screen taking
    // part.
    connect(page, &TimesheetScreen::backRequested, page, &QWidget::close);
    openPageOver(this, page);
}

} // namespace lapidor
