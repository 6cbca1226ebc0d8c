/*
 * Shows the installation stops of one day and lets the user check in and out of them, add media
 * and open them on a map. Each load fills m_allStops, from which the "only mine" filter derives
 * m_shownStops; showBody and updateControls then bring the widgets in line and have to run after
 * either list or the loading flag changes. Marks take a stop through acquirePoint, find the
 * position, write to the repository and give the stop back with releasePoint. The coroutines watch
 * the screen through a QPointer, because it can be closed while they wait.
 */
#include "features/tasks/presentation/installation_routes_screen.h"

#include "core/app/feature_entries.h"
#include "core/async/detached.h"
#include "core/auth/auth_providers.h"
#include "core/platform/location_service_provider.h"
#include "core/providers/locale_provider.h"
#include "core/router/app_router.h"
#include "core/state/async_value.h"
#include "core/state/container.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/chip.h"
#include "core/widgets/content_width.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/widget_helpers.h"
#include "features/tasks/data/tasks_providers.h"
#include "features/tasks/domain/scheduler_days.h"
#include "features/tasks/domain/task_reschedule_rules.h"
#include "features/tasks/presentation/installation_routes_rules.h"
#include "features/tasks/presentation/kanban_time_limit.h"
#include "features/tasks/presentation/route_position.h"
#include "features/tasks/presentation/route_stop_card.h"
#include "features/tasks/presentation/routes_map_screen.h"
#include "features/tasks/presentation/schedule_providers.h"
#include "l10n/s.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// Warnings and worse are logged by default; debug and info messages need the category to be
// enabled.
Q_LOGGING_CATEGORY(lcRoutesScreen, "lapidor.installation_routes", QtWarningMsg)

QColor routesPositionErrorColor()
{
    return kit::colors().error;
}

QColor routesPositionKnownColor()
{
    return kit::positiveColor();
}

// Makes an id of any JSON type printable for the log. A string is taken out directly because
// dump() would add quotes: the string a1 gives a1, the number 42 gives 42.
QString routesDocumentId(const Json *id)
{
    if (!id)
        return QStringLiteral("null");
    if (id->is_string())
        return QString::fromStdString(id->get<std::string>());
    return QString::fromStdString(id->dump());
}

// A control in the row of 48-high buttons, centred on their middle line.
QWidget *routesControlSlot(QWidget *control, QWidget *parent)
{
    auto *slot = new QWidget(parent);
    auto *row = new QHBoxLayout(slot);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(control, 0, Qt::AlignCenter);
    slot->setFixedHeight(48);
    slot->setMinimumWidth(48);
    return slot;
}

// Waits for the position and drops the result, which turns the task into one without a value for
// launchDetached. The indicator learns of the outcome through the resolver's changed signal.
QCoro::Task<void> routesWarmPosition(QCoro::Task<std::optional<GeoPosition>> resolving)
{
    co_await std::move(resolving);
}

} // namespace

// Builds every widget before the first load, since runLoad sets the body and the controls before
// it waits for anything.
InstallationRoutesScreen::InstallationRoutesScreen(
    ProviderContainer &container, AppRouter &router, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_s(*container.read(sProvider))
    , m_clock(container.read(clockProvider))
    , m_position(new RoutePositionResolver(container.read(locationServiceProvider), m_clock, this))
    , m_selectedDay(localCalendarDay(container.read(schedulerClockProvider)()))
{
    setObjectName(QStringLiteral("installation-routes-screen"));

    auto *header = new PageHeader(QStringLiteral("Маршруты установки"), true, this);
    // With no page to go back to, the button leads to the task list instead.
    connect(header, &PageHeader::backRequested, this, [this] {
        if (m_router.canPop())
            m_router.pop();
        else
            m_router.go(QStringLiteral("/tasks"));
    });

    m_refresh = iconButton(QStringLiteral("refresh"), QStringLiteral("Обновить"),
        QStringLiteral("routes-refresh"), header);
    connect(m_refresh, &QToolButton::clicked, this, [this] { loadRoutes(); });
    header->addAction(m_refresh);

    auto *controls = new QWidget;
    auto *flow = new FlowLayout(controls, 8, 4);
    flow->setContentsMargins(16, 8, 16, 0);
    m_day = iconTextButton(QString(), QStringLiteral("calendar_today"),
        QStringLiteral("routes-day"), QStringLiteral("outlined"), controls);
    m_day->setToolTip(QStringLiteral("Выбрать дату"));
    connect(m_day, &QPushButton::clicked, this,
        [this] { launchDetached(selectDate(), QStringLiteral("installation routes day choice")); });
    flow->addWidget(routesControlSlot(m_day, controls));
    m_onlyMineChip = new Chip(QStringLiteral("Только мои"), Chip::Kind::Filter, controls);
    m_onlyMineChip->setObjectName(QStringLiteral("routes-only-mine"));
    m_onlyMineChip->setToolTip(
        QStringLiteral("Выезды, назначенные на вас (по имени исполнителя в задаче)"));
    connect(m_onlyMineChip, &Chip::toggled, this, [this](bool on) { toggleOnlyMine(on); });
    flow->addWidget(routesControlSlot(m_onlyMineChip, controls));
    m_offlineMap = iconButton(QStringLiteral("map"), QStringLiteral("Карта OSM (офлайн)"),
        QStringLiteral("routes-offline-map"), controls);
    connect(m_offlineMap, &QToolButton::clicked, this, [this] { openOfflineMap(); });
    flow->addWidget(m_offlineMap);
    m_googleMap = iconButton(QStringLiteral("public"), QStringLiteral("Google Карта"),
        QStringLiteral("routes-google-map"), controls);
    connect(m_googleMap, &QToolButton::clicked, this, [this] { openRoutesMap(); });
    flow->addWidget(m_googleMap);
    m_positionIcon
        = new TintedIcon(QStringLiteral("my_location"), &routesPositionKnownColor, 24, controls);
    m_positionIcon->setObjectName(QStringLiteral("routes-position"));
    // The slot's layout makes the slot the icon's parent. updatePositionIndicator relies on that:
    // it hides the icon's parent, which would otherwise be the whole row of controls.
    flow->addWidget(routesControlSlot(m_positionIcon, controls));

    m_state = new StateView(this);
    m_state->setObjectName(QStringLiteral("routes-state"));
    m_state->retryButton()->setText(m_s.pick(
        QStringLiteral("Повторить"), QStringLiteral("Opnieuw proberen"), QStringLiteral("Retry")));
    m_state->retryButton()->setIcon(materialIcon(QStringLiteral("refresh"), 18));
    connect(m_state, &StateView::retryRequested, this, [this] { loadRoutes(); });

    m_list = new LazyColumn(this);
    m_list->setObjectName(QStringLiteral("routes-list"));
    m_list->hide();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(contentColumn(controls, ContentWidth::Text, this));
    column->addWidget(m_state, 1);
    column->addWidget(m_list, 1);

    connect(
        m_position, &RoutePositionResolver::changed, this, [this] { updatePositionIndicator(); });
    // Sets the starting look by hand, because the signal connected above only reports later
    // changes.
    updatePositionIndicator();

    // The first fix is usually at hand before the first check-in.
    loadRoutes();
    launchDetached(routesWarmPosition(resolvePosition()),
        QStringLiteral("installation routes first position"));
}

// Loads and marks still running find the screen gone and change nothing.
InstallationRoutesScreen::~InstallationRoutesScreen() = default;

// Claims a stop for one action at a time. While a check-in runs for a task, a second claim on the
// same id returns false, but other stops stay free. Whoever gets true must call releasePoint when
// done, or the stop stays busy for as long as the screen lives.
bool InstallationRoutesScreen::acquirePoint(const QString &taskId)
{
    if (m_busyStops.contains(taskId))
        return false;
    m_busyStops.insert(taskId);
    // The mark goes by task id, so if several cards show the same task they all turn busy.
    for (RouteStopCard *card : cards()) {
        if (card->point().taskId == taskId)
            card->setBusy(true);
    }
    return true;
}

void InstallationRoutesScreen::releasePoint(const QString &taskId)
{
    m_busyStops.remove(taskId);
    for (RouteStopCard *card : cards()) {
        if (card->point().taskId == taskId)
            card->setBusy(false);
    }
}

QCoro::Task<std::optional<GeoPosition>> InstallationRoutesScreen::resolvePosition()
{
    return m_position->resolve();
}

QString InstallationRoutesScreen::positionError() const
{
    return m_position->error();
}

void InstallationRoutesScreen::setRecording(bool recording)
{
    // Kept as well as passed on, so that cards the list builds later start with the right state in
    // makeCard.
    m_recording = recording;
    for (RouteStopCard *card : cards())
        card->setRecording(recording);
}

QString InstallationRoutesScreen::errorMessage(
    const std::exception_ptr &failure, const QString &fallback)
{
    return routesErrorMessage(failure, fallback);
}

void InstallationRoutesScreen::notify(const QString &text)
{
    SnackBar::show(window(), text, *m_clock);
}

void InstallationRoutesScreen::loadRoutes()
{
    launchDetached(runLoad(), QStringLiteral("installation routes load"));
}

// Loads the selected day and replaces the stops shown. A failed load empties the list and leaves
// an error text; a single malformed document is only skipped and logged.
QCoro::Task<void> InstallationRoutesScreen::runLoad()
{
    const QPointer<InstallationRoutesScreen> self(this);
    // Loads can overlap, as the day button stays enabled during one and a finished mark starts
    // another. If load 2 starts while load 1 waits, load 1 returns to find 1 != 2 and changes
    // nothing. It also leaves m_loading set, which load 2 clears.
    const int number = ++m_loadNumber;
    m_loading = true;
    m_loadError.reset();
    showBody();
    updateControls();

    ProviderContainer *container = &m_container;
    // The day is fixed before the wait, so choosing another one meanwhile can't alter this
    // request.
    const QString day = routesDayQuery(m_selectedDay);
    QList<RoutePoint> stops;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<TasksRepository> repository
            = container->read(tasksRepositoryProvider);
        const InstallationRoutesResult result = co_await repository->getInstallationRoutes(day);
        for (const Json &document : result.tasks) {
            // The inner try keeps one bad document from failing the load: with ten documents and
            // one unreadable, nine stops are shown.
            try {
                stops.append(RoutePoint::fromJson(document));
            } catch (...) {
                const Json *id = nullptr;
                // contains() and at() by key suit objects only, so any other JSON value is logged
                // without an id. "taskId" is preferred over "id".
                if (document.is_object())
                    id = document.contains("taskId") ? &document.at("taskId")
                        : document.contains("id")    ? &document.at("id")
                                                     : nullptr;
                qCWarning(lcRoutesScreen).noquote()
                    << QStringLiteral("installation_routes: skipped malformed route doc taskId=")
                        + routesDocumentId(id) + QStringLiteral(": ")
                        + describeError(std::current_exception());
            }
        }
    } catch (...) {
        failure = std::current_exception();
        qCWarning(lcRoutesScreen).noquote()
            << QStringLiteral("installation_routes: _loadRoutes failed: ") + describeError(failure);
    }
    // A later load decides what is shown.
    if (!self || number != self->m_loadNumber)
        co_return;
    if (failure) {
        self->m_loadError = routesErrorMessage(failure, routestext::loadFailed);
        // Both lists are cleared so that stops of the day shown before don't appear under the new
        // date. showBody also reaches the error text only when no stops are left.
        self->m_allStops.clear();
        self->m_shownStops.clear();
    } else {
        // The unfiltered list is kept so that toggling "only mine" needs no new request.
        self->m_allStops = stops;
        self->m_shownStops
            = routesOnlyMine(stops, self->m_onlyMine, self->m_container.read(authProvider).user);
    }
    self->m_loading = false;
    self->showBody();
    self->updateControls();
}

void InstallationRoutesScreen::toggleOnlyMine(bool on)
{
    // Ignores a report of the state already held, which saves rebuilding the list.
    if (on == m_onlyMine)
        return;
    m_onlyMine = on;
    m_shownStops = routesOnlyMine(m_allStops, m_onlyMine, m_container.read(authProvider).user);
    showBody();
    updateControls();
}

// Lets the user pick a day within the scheduler's range and loads it. Cancelling changes nothing;
// confirming the same day loads it again.
QCoro::Task<void> InstallationRoutesScreen::selectDate()
{
    // One picker at a time: a second press while the dialog is open does nothing.
    if (m_picking)
        co_return;
    m_picking = true;
    const QPointer<InstallationRoutesScreen> self(this);
    // Read at each press, so the range follows the current day even if the screen has been open
    // since yesterday.
    const DateTime now = m_container.read(schedulerClockProvider)();
    const DateTime first = schedulerMinDay(now);
    const DateTime last = schedulerMaxDay(now);
    const DateTime selected
        = DateTime::local(m_selectedDay.year(), m_selectedDay.month(), m_selectedDay.day());
    DatePickerSpec spec;
    spec.first = localCalendarDay(first);
    spec.last = localCalendarDay(last);
    // The selected day may have dropped out of the range by now; clamping keeps the initial day
    // between first and last.
    spec.initial = localCalendarDay(schedulerClampDay(selected, first, last));
    const std::optional<QDate> picked = co_await pickDateInWindow(this, spec);
    if (!self)
        co_return;
    // Reset before the result is looked at, otherwise a cancelled dialog would block the button
    // from then on.
    self->m_picking = false;
    if (!picked)
        co_return;
    self->m_selectedDay = *picked;
    self->loadRoutes();
}

void InstallationRoutesScreen::checkIn(const RoutePoint &point)
{
    launchDetached(runMark(point, false), QStringLiteral("installation routes check-in"));
}

// Asks before a check-out, as it can't be undone; check-in goes ahead without a question. The
// point is taken by value because the coroutine goes on after the card's signal, and perhaps the
// card itself, is gone.
QCoro::Task<void> InstallationRoutesScreen::confirmCheckOut(RoutePoint point)
{
    const QPointer<InstallationRoutesScreen> self(this);
    ConfirmSpec spec;
    spec.title = QStringLiteral("Завершить выезд?");
    spec.text = QStringLiteral("Точка ") + point.orderNumber.value_or(QStringLiteral("—"))
        + QStringLiteral(" перейдёт в статус «Выполнена». Отменить это действие нельзя.");
    spec.confirmText = QStringLiteral("Завершить");
    const bool confirmed = co_await confirmInWindow(this, spec);
    if (!self || !confirmed)
        co_return;
    co_await self->runMark(std::move(point), true);
}

// Carries out a check-in or check-out: claim the stop, find the position, send the write, then
// report and release. After a successful claim, each path that still has a screen ends in
// releasePoint.
QCoro::Task<void> InstallationRoutesScreen::runMark(RoutePoint point, bool checkOut)
{
    const QString taskId = point.taskId;
    // A stop already busy with another action is left alone without a message.
    if (!acquirePoint(taskId))
        co_return;
    const QPointer<InstallationRoutesScreen> self(this);
    ProviderContainer *container = &m_container;
    const std::shared_ptr<Clock> clock = m_clock;

    const std::optional<GeoPosition> position = co_await resolvePosition();
    // Closing the screen before the position is known means nothing is sent. There is nothing to
    // release either, since the busy set went with the screen.
    if (!self)
        co_return;
    if (!position) {
        const QString error = self->m_position->error();
        SnackBar::Options options;
        options.actionText = QStringLiteral("Повторить");
        options.untilClosed = true;
        options.endsWith = self.data();
        // Trying again repeats the mark from the claim onwards but doesn't ask to confirm a
        // check-out a second time. The bar may outlast this coroutine, so the action holds its own
        // copies and checks that the screen still exists.
        options.onAction = [self, point, checkOut] {
            if (self)
                launchDetached(self->runMark(point, checkOut),
                    QStringLiteral("installation routes mark retry"));
        };
        SnackBar::show(self->window(), error.isEmpty() ? routestext::locationUnavailable : error,
            *clock, options);
        // Without this release, the retry offered above would be turned away by acquirePoint.
        self->releasePoint(taskId);
        co_return;
    }

    std::exception_ptr failure;
    try {
        const std::shared_ptr<TasksRepository> repository
            = container->read(tasksRepositoryProvider);
        // The condition picks which of the two requests is made; the other is never started.
        // Running over writeLimit ends in the catch below like any other failure.
        co_await kanbanWithinLimit(clock,
            checkOut ? repository->geoCheckout(taskId, position->latitude, position->longitude)
                     : repository->geoCheckin(taskId, position->latitude, position->longitude),
            writeLimit);
    } catch (...) {
        failure = std::current_exception();
        qCWarning(lcRoutesScreen).noquote() << (checkOut ? "check-out" : "check-in") << "of"
                                            << taskId << "failed:" << describeError(failure);
    }
    // Once sent, the write is waited for even if the screen closes meanwhile; only the message and
    // the reload are dropped.
    if (!self)
        co_return;
    if (!failure) {
        // The new status isn't set locally: the stops are fetched again, so the cards show what
        // the server holds.
        self->loadRoutes();
        self->notify(
            checkOut ? QStringLiteral("Check-out выполнен") : QStringLiteral("Check-in выполнен"));
    } else {
        // A mark that ran out of time may still have been stored: the list shows what was.
        if (routesTimedOut(failure))
            self->loadRoutes();
        self->notify(routesErrorMessage(failure, routestext::actionFailed));
    }
    // Released after both success and failure. The reload builds its cards from the busy set, so a
    // stop left in it would come back marked busy.
    self->releasePoint(taskId);
}

// Opens the offline map provided through the feature entries; without such an entry the press does
// nothing. It gets the stops shown, so the "only mine" filter applies to the map too.
void InstallationRoutesScreen::openOfflineMap()
{
    const std::shared_ptr<const FeatureEntries> entries = m_container.read(featureEntriesProvider);
    if (!entries || !entries->offlineMapScreen)
        return;
    // The map reads only where each stop is.
    QList<MapPoint> points;
    points.reserve(m_shownStops.size());
    for (const RoutePoint &stop : std::as_const(m_shownStops))
        points.append(MapPoint { stop.latitude, stop.longitude });
    // Stays empty while no position is known, and the map is then opened without a centre.
    std::optional<MapCentre> centre;
    if (const std::optional<GeoPosition> known = m_position->position())
        centre = MapCentre { known->latitude, known->longitude };
    if (QWidget *page = entries->offlineMapScreen(m_container, points, centre))
        openPageOver(this, page);
}

void InstallationRoutesScreen::openRoutesMap()
{
    auto *page = new RoutesMapScreen(m_container, m_shownStops);
    // Leaving the map closes just that page; the routes screen beneath keeps its stops.
    connect(page, &RoutesMapScreen::backRequested, page, &QWidget::close);
    openPageOver(this, page);
}

// Chooses between loading, an empty or error state and the list. Loading comes first because the
// previous stops are kept until the new answer arrives.
void InstallationRoutesScreen::showBody()
{
    if (m_loading) {
        m_list->hide();
        m_state->showLoading();
        m_state->setVisible(true);
        return;
    }
    if (m_shownStops.isEmpty()) {
        m_list->hide();
        // Replaces the row builder as well as hiding the list: the old one would call makeCard
        // with indexes that the now empty m_shownStops no longer has.
        m_list->setContent(nullptr, 0, {});
        if (m_loadError) {
            // An error goes before the empty texts, since a failed load also leaves no stops. If
            // five stops were loaded and none is the user's, the next branch names the five and
            // points to the filter.
            m_state->showError(*m_loadError);
        } else if (m_onlyMine && !m_allStops.isEmpty()) {
            m_state->showEmpty(QStringLiteral("На вас не назначено выездов на эту дату."),
                QStringLiteral("Выключите «Только мои», чтобы увидеть все (")
                    + QString::number(m_allStops.size()) + QStringLiteral(")."),
                QStringLiteral("person_search"));
        } else {
            m_state->showEmpty(QStringLiteral("Нет задач на выбранную дату"), QString(),
                QStringLiteral("event_busy"));
        }
        m_state->setVisible(true);
        return;
    }
    m_state->hide();
    m_list->setContent(
        nullptr, int(m_shownStops.size()), [this](int index) { return makeCard(index); });
    m_list->show();
}

// Builds a card when the list asks for it and gives it the present busy, recording and compact
// states, as it missed earlier changes. Positions count from 1, so index 0 becomes stop 1.
QWidget *InstallationRoutesScreen::makeCard(int index)
{
    const RoutePoint &point = m_shownStops.at(index);
    auto *card = new RouteStopCard(point, index + 1);
    card->setBusy(m_busyStops.contains(point.taskId));
    card->setRecording(m_recording);
    card->setCompact(width() < compactWidth);
    connect(card, &RouteStopCard::checkInRequested, this,
        [this](const RoutePoint &stop) { checkIn(stop); });
    connect(card, &RouteStopCard::checkOutRequested, this, [this](const RoutePoint &stop) {
        launchDetached(confirmCheckOut(stop), QStringLiteral("installation routes check-out"));
    });
    connectMediaActions(card);
    return card;
}

// Brings the buttons in line with the loading flag and the stops shown. The day button is not
// disabled, so another day can be chosen while a slow load is running.
void InstallationRoutesScreen::updateControls()
{
    m_day->setText(routesDayLabel(m_selectedDay));
    m_onlyMineChip->setEnabled(!m_loading);
    {
        // Setting the chip from the stored state must not count as a press, so its toggled signal
        // is held back for this block.
        const QSignalBlocker quiet(m_onlyMineChip);
        m_onlyMineChip->setChecked(m_onlyMine);
    }
    m_refresh->setEnabled(!m_loading);
    const bool mappable = routesHaveUsableCoordinates(m_shownStops);
    const std::shared_ptr<const FeatureEntries> entries = m_container.read(featureEntriesProvider);
    // Needs a usable stop and a registered offline map, while the other map button needs only the
    // stop.
    m_offlineMap->setVisible(mappable && entries && entries->offlineMapScreen);
    m_googleMap->setVisible(mappable);
}

// An error takes precedence over a known position, and with neither the icon is hidden. The slot
// then follows isHidden(), the icon's own setting; isVisible() would also be false while the slot
// or the screen is not shown.
void InstallationRoutesScreen::updatePositionIndicator()
{
    const QString error = m_position->error();
    if (!error.isEmpty()) {
        m_positionIcon->setIcon(QStringLiteral("location_off"), &routesPositionErrorColor);
        m_positionIcon->setToolTip(error);
        m_positionIcon->setAccessibleName(error);
        m_positionIcon->setVisible(true);
    } else if (m_position->position()) {
        m_positionIcon->setIcon(QStringLiteral("my_location"), &routesPositionKnownColor);
        m_positionIcon->setToolTip(QStringLiteral("Местоположение определено"));
        m_positionIcon->setAccessibleName(m_positionIcon->toolTip());
        m_positionIcon->setVisible(true);
    } else {
        m_positionIcon->setVisible(false);
    }
    // The slot goes with the icon, so that the row keeps no gap.
    m_positionIcon->parentWidget()->setVisible(!m_positionIcon->isHidden());
}

// Finds only the cards that exist in the list at this moment. State passed to them must also be
// applied in makeCard, or cards built later would lack it.
QList<RouteStopCard *> InstallationRoutesScreen::cards() const
{
    return m_list->findChildren<RouteStopCard *>();
}

void InstallationRoutesScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Uses the same test as makeCard, so cards built before and after a resize share one layout.
    const bool compact = width() < compactWidth;
    for (RouteStopCard *card : cards())
        card->setCompact(compact);
}

} // namespace lapidor
