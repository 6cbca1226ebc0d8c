/*
 * Prepares the installation screens: the report on missed deadlines, the day's route with its map
 * and voice notes, and the calendar with its sheet and dialogs. Sample data enters through
 * provider overrides, either as coroutines that return or throw, or as in-memory versions of the
 * repository and the data source. States that need a user's action are reached by finding widgets
 * by object name and clicking them or emitting their signals, mostly from a zero timer once the
 * event loop runs. installationsGalleryScreens joins the four groups of entries.
 */
#pragma once

#include "core/app/feature_entries.h"
#include "core/network/backend_api_exception.h"
#include "core/platform/audio_recorder_provider.h"
#include "core/platform/location_service_provider.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/chip.h"
#include "core/widgets/expansion_card.h"
#include "core/widgets/time_picker_dialog.h"
#include "features/tasks/data/tasks_providers.h"
#include "features/tasks/presentation/add_installation_sheet.h"
#include "features/tasks/presentation/installation_routes_screen.h"
#include "features/tasks/presentation/route_stop_card.h"
#include "features/tasks/presentation/routes_map_screen.h"
#include "features/tasks/presentation/scheduler_screen.h"
#include "features/tasks/presentation/scheduler_tiles.h"
#include "features/tasks/presentation/task_violations_providers.h"
#include "features/tasks/presentation/task_violations_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_audio_recorder.h"
#include "support/fake_clock.h"
#include "support/fake_location_service.h"
#include "support/fixed_auth.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <stdexcept>

namespace lapidor::test {

// ---- The deadline violations report ----

inline Task galleryViolationTask(const QString &id, const QString &assignee, const QString &status,
    int plannedDay, int completedDay, const QString &number)
{
    // An empty number or assignee leaves the optional field unset, and a day of 0 leaves that date
    // unset. Planned dates fall at 09:00 and completed ones at 17:00 in January 2026, so planned 6
    // with completed 6 means done on the planned day.
    Task task;
    task.id = id;
    // Set in either case: with an empty number the id is just "o-" while orderNumber stays unset.
    task.orderId = u"o-"_qs + number;
    if (!number.isEmpty())
        task.orderNumber = number;
    task.type = u"INSTALLATION"_qs;
    task.stage = u"PENDING"_qs;
    task.status = status;
    if (!assignee.isEmpty())
        task.assigneeName = assignee;
    if (plannedDay > 0)
        task.plannedDate = DateTime::local(2026, 1, plannedDay, 9);
    if (completedDay > 0)
        task.completedAt = DateTime::local(2026, 1, completedDay, 17);
    return task;
}

// A coroutine, so the failure is stored in the returned task and reaches whoever awaits it. The
// sample covers different outcomes around 15 January, the day of the report.
inline QCoro::Task<QList<Task>> galleryViolationTasks(bool failed)
{
    if (failed)
        throw BackendApiException(503, u"{\"message\":\"down\"}"_qs);
    // Planned for the 5th and completed on the 9th, so four days late.
    Task polishing
        = galleryViolationTask(u"t1"_qs, u"Сидоров Пётр"_qs, u"COMPLETED"_qs, 5, 9, u"ORD-1039"_qs);
    polishing.processName = u"Полировка и фаска"_qs;
    // Its planned date, the 20th, has to agree with move.to below. The move was recorded on the
    // 12th, when the first date, the 8th, had already passed.
    Task moved
        = galleryViolationTask(u"t2"_qs, u"Сидоров Пётр"_qs, u"PENDING"_qs, 20, 0, u"ORD-1040"_qs);
    TaskReschedule move;
    move.from = DateTime::local(2026, 1, 8, 9);
    move.to = DateTime::local(2026, 1, 20, 9);
    move.at = DateTime::local(2026, 1, 12, 11);
    move.reason = u"Заказчик попросил перенести установку на после праздников"_qs;
    moved.reschedules = { move };
    // Of the plain entries, t3 is still in progress after its planned 12th, t4 was completed on
    // its planned 6th, t5 is paused after the 14th and has no order number, and t6 has neither
    // assignee nor dates.
    co_return QList<Task> {
        polishing,
        moved,
        galleryViolationTask(
            u"t3"_qs, u"Сидоров Пётр"_qs, u"IN_PROGRESS"_qs, 12, 0, u"ORD-1036"_qs),
        galleryViolationTask(
            u"t4"_qs, u"Лукашевич Игорь"_qs, u"COMPLETED"_qs, 6, 6, u"ORD-1031"_qs),
        galleryViolationTask(u"t5"_qs, u"Лукашевич Игорь"_qs, u"PAUSED"_qs, 14, 0, QString()),
        galleryViolationTask(u"t6"_qs, QString(), u"PENDING"_qs, 0, 0, u"ORD-1042"_qs),
    };
}

inline QCoro::Task<CancelledOrders> galleryCancelledOrders()
{
    co_return CancelledOrders { {}, 2 };
}

inline QCoro::Task<InstallationsListResult> galleryViolationInstallations(bool failed)
{
    if (failed)
        throw BackendApiException(502, QString());
    // Scheduled for the 10th, five days before the day of the report.
    Installation overdue;
    overdue.id = u"i1"_qs;
    overdue.orderNumber = u"ORD-1033"_qs;
    overdue.type = u"measurement"_qs;
    overdue.scheduledDate = DateTime::local(2026, 1, 10, 10);
    co_return InstallationsListResult { { overdue }, false };
}

// The report over tasks and calendar events of January 2026, on the 15th: with the groups and
// the calendar's tile (one group opened), or with the task list or the calendar failed.
inline std::unique_ptr<QWidget> galleryTaskViolations(bool tasksFailed, bool calendarFailed)
{
    // The flags are captured by value because the providers may call these lambdas after this
    // function has returned.
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        violationsTasksProvider.overrideWith(
            [tasksFailed](Ref &) { return galleryViolationTasks(tasksFailed); }),
        violationsCancelledOrdersProvider.overrideWith(
            [](Ref &) { return galleryCancelledOrders(); }),
        installationsProvider.overrideWith(
            [calendarFailed](Ref &) { return galleryViolationInstallations(calendarFailed); }),
    });
    host->hold(new TaskViolationsScreen(*host->container));
    // One group opened once the report is there (it comes a few events later).
    QWidget *shown = host.get();
    // The object name contains the assignee's name, so it has to match the name given in
    // galleryViolationTasks. The tile is looked up anew on each call, which is why the wait can
    // begin before it exists.
    const auto tile
        = [shown] { return shown->findChild<ExpansionCard *>(u"violations-Сидоров Пётр"_qs); };
    // With the tasks failed there is no group to wait for, so the wait is skipped. Otherwise it
    // lasts at most 2000 ms, and if the tile has not come by then the report is returned with its
    // groups closed.
    if (!tasksFailed && waitUntil([tile] { return tile() != nullptr; }, 2000))
        tile()->setExpanded(true);
    return host;
}

inline QList<GalleryScreen> taskViolationsGalleryScreens()
{
    return {
        { QStringLiteral("task-violations"), [] { return galleryTaskViolations(false, false); } },
        { QStringLiteral("task-violations-calendar-failed"),
            [] { return galleryTaskViolations(false, true); } },
        { QStringLiteral("task-violations-failed"),
            [] { return galleryTaskViolations(true, false); } },
    };
}

// ---- The day's installation route ----

// A day's route read from memory, or refused with 403; marks are not asked for here.
class GalleryRoutesRepository : public TasksRepository
{
public:
    // Filled by the builder functions before the screen is created; the route is answered from
    // here.
    QList<Json> stops;
    bool forbidden = false;

    // The day asked for is ignored, so the same stops come back for whatever date the screen
    // requests.
    QCoro::Task<InstallationRoutesResult> getInstallationRoutes(QString) override
    {
        // Thrown inside a coroutine, so the refusal travels in the task like a failed request
        // would.
        if (forbidden)
            throw BackendApiException(403, QStringLiteral("{\"message\":\"Forbidden\"}"));
        InstallationRoutesResult result;
        result.tasks = stops;
        result.total = stops.size();
        co_return result;
    }
    // Answers with an empty list, unlike the methods below, which refuse.
    QCoro::Task<QList<Task>> getTasks(std::optional<QString>) override { co_return QList<Task> {}; }
    // Has no co_return and so is not a coroutine: the exception leaves at the call itself, not
    // when a task is awaited. The other refusing methods here work the same way.
    QCoro::Task<Task> getTask(QString) override { throw unsupported(); }
    QCoro::Task<Task> createTask(CreateTaskDto) override { throw unsupported(); }
    QCoro::Task<Task> updateTask(QString, Json) override { throw unsupported(); }
    QCoro::Task<void> updateTaskStatus(QString, QString, std::optional<double>) override
    {
        throw unsupported();
    }
    QCoro::Task<void> deleteTask(QString) override { throw unsupported(); }
    QCoro::Task<KanbanBoard> getKanbanBoard() override { throw unsupported(); }
    QCoro::Task<void> geoCheckin(QString, double, double) override { throw unsupported(); }
    QCoro::Task<void> geoCheckout(QString, double, double) override { throw unsupported(); }

private:
    // Returns the exception and leaves the throw to the caller, so the compiler sees that those
    // methods end there and asks for no return value.
    static std::runtime_error unsupported() { return std::runtime_error("gallery route"); }
};

inline QList<Json> galleryRouteStops()
{
    // The parameters are Json so that one stop can carry a number, a string or null in the same
    // field.
    const auto stop = [](const char *id, Json order, Json cemetery, Json address, Json latitude,
                          Json longitude, const char *status, const char *assignee) {
        return Json { { "taskId", id }, { "orderNumber", order },
            { "customerName", "Ковалёва Н. С." }, { "cemetery", cemetery }, { "address", address },
            { "latitude", latitude }, { "longitude", longitude }, { "status", status },
            { "assigneeName", assignee } };
    };
    // The stops differ in how complete their data is. t2 gives its coordinates as strings, the
    // latitude with a decimal comma; t3 has a null address; t4 lacks order, cemetery and both
    // coordinates; t5 has an empty address and a latitude of 91, beyond the limit of 90.
    return {
        stop("t1", "ORD-1040", "Северное кладбище", "уч. 12, ряд 4, место 7", 53.9623, 27.4534,
            "PENDING", "Бригада № 1"),
        stop("t2", "ORD-1039", "Кладбище «Восточное» (Московское), новая часть у часовни",
            "Минск, ул. Радиальная, 2 — въезд со стороны промзоны, далее 400 м по грунтовой дороге "
            "до третьего поворота",
            "53,9023", "27.6019", "IN_PROGRESS", "Бригада № 2"),
        stop("t3", "ORD-1036", "Чижовское кладбище", nullptr, 53.8601, 27.6325, "COMPLETED",
            "Бригада № 1"),
        stop("t4", nullptr, nullptr, "д. Сёмково, у церкви", nullptr, nullptr, "PAUSED",
            "Бригада № 3"),
        stop("t5", "ORD-1031", "Колодищи", "", 91, 27.7, "PENDING", "Бригада № 2"),
    };
}

// The routes screen of a worker: the day's stops, or the filter's hint, or a refused load with
// the position refused too. The screen goes before its providers.
inline std::unique_ptr<QWidget> galleryInstallationRoutes(bool forbidden, bool onlyMine)
{
    auto repository = std::make_shared<GalleryRoutesRepository>();
    repository->stops = galleryRouteStops();
    repository->forbidden = forbidden;
    auto location = std::make_shared<FakeLocationService>();
    // Set before the screen is created, so the refused position is in force from the start.
    if (forbidden)
        location->permission = LocationPermission::DeniedForever;
    auto entries = std::make_shared<FeatureEntries>();
    // Puts an empty widget where the offline map would be. The entries are filled in here because
    // the provider below receives them as const.
    entries->offlineMapScreen = [](ProviderContainer &, QList<MapPoint>, std::optional<MapCentre>) {
        return new QWidget;
    };
    // The explicit shared_ptr conversions give each provider its interface type while the fakes
    // behind them stay shared. The clock stands at 08:30 on 16 March 2026.
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(
            std::make_shared<FakeClock>(DateTime::local(2026, 3, 16, 8, 30)))),
        tasksRepositoryProvider.overrideWithValue(std::shared_ptr<TasksRepository>(repository)),
        locationServiceProvider.overrideWithValue(std::shared_ptr<LocationService>(location)),
        featureEntriesProvider.overrideWithValue(std::shared_ptr<const FeatureEntries>(entries)),
        authProvider.overrideWith(
            [] { return std::make_shared<FixedAuth>(signedInAs(QStringLiteral("WORKER"))); }),
    });
    auto *screen = new InstallationRoutesScreen(*host->container, *host->router);
    host->hold(screen);
    if (onlyMine) {
        // Runs when the event loop next turns, after the host has been returned to the caller.
        // With the screen as context object, the timer is dropped if the screen is destroyed
        // first, so the captured pointer stays valid.
        QTimer::singleShot(0, screen, [screen] {
            if (auto *chip = screen->findChild<Chip *>(QStringLiteral("routes-only-mine")))
                chip->click();
        });
    }
    return host;
}

inline std::unique_ptr<QWidget> galleryRoutesMap()
{
    auto host = std::make_unique<GalleryHost>();
    QList<RoutePoint> points;
    // All five sample stops are passed on, including t4 without coordinates and t5 with its
    // latitude of 91; the screen gets them unfiltered.
    for (const Json &stop : galleryRouteStops())
        points.append(RoutePoint::fromJson(stop));
    host->hold(new RoutesMapScreen(*host->container, points));
    return host;
}

// A voice note on the first stop: the recording dialog 75 seconds in, or the notice of a
// refused microphone.
inline std::unique_ptr<QWidget> galleryRouteVoiceNote(bool permitted)
{
    auto repository = std::make_shared<GalleryRoutesRepository>();
    repository->stops = galleryRouteStops();
    // Kept in a variable because the timer below moves the same clock that the provider hands out.
    auto clock = std::make_shared<FakeClock>(DateTime::local(2026, 3, 16, 8, 30));
    auto recorders = std::make_shared<FakeAudioRecorders>();
    // The script is set before the host exists, so the answer about the microphone is fixed by the
    // time recording is asked for.
    recorders->script().permitted = permitted;
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        tasksRepositoryProvider.overrideWithValue(std::shared_ptr<TasksRepository>(repository)),
        locationServiceProvider.overrideWithValue(
            std::shared_ptr<LocationService>(std::make_shared<FakeLocationService>())),
        audioRecorderFactoryProvider.overrideWithValue(
            std::shared_ptr<AudioRecorderFactory>(recorders)),
        authProvider.overrideWith(
            [] { return std::make_shared<FixedAuth>(signedInAs(QStringLiteral("WORKER"))); }),
    });
    auto *screen = new InstallationRoutesScreen(*host->container, *host->router);
    host->hold(screen);
    // Waits for the event loop because the cards may not exist yet when the screen has just been
    // constructed. If the card is still missing, the screen is left as it is.
    QTimer::singleShot(0, screen, [screen, clock, permitted] {
        auto *card = screen->findChild<RouteStopCard *>(QStringLiteral("route-stop-1"));
        if (!card)
            return;
        // Emits the card's signal directly, so no button has to be found and pressed. It has to
        // come before the clock moves: recording asked for at 08:30:00 and then advanced by 75
        // seconds stands at 08:31:15.
        Q_EMIT card->voiceNoteRequested(card->point());
        if (permitted) // the notice of a refusal would go with the time
            clock->advance(std::chrono::seconds(75));
    });
    return host;
}

inline QList<GalleryScreen> routesGalleryScreens()
{
    // The refused route is combined with an unset filter, so the filter's chip is clicked in one
    // entry alone.
    return {
        { QStringLiteral("installation-routes"),
            [] { return galleryInstallationRoutes(false, false); } },
        { QStringLiteral("installation-routes-only-mine"),
            [] { return galleryInstallationRoutes(false, true); } },
        { QStringLiteral("installation-routes-forbidden"),
            [] { return galleryInstallationRoutes(true, false); } },
        { QStringLiteral("routes-map"), galleryRoutesMap },
    };
}

inline QList<GalleryScreen> routeMediaGalleryScreens()
{
    // Both entries use the same stop and time and differ in whether the microphone is permitted.
    return {
        { QStringLiteral("route-voice-recording"), [] { return galleryRouteVoiceNote(true); } },
        { QStringLiteral("route-voice-refused"), [] { return galleryRouteVoiceNote(false); } },
    };
}


// The calendar's events from memory, or a refusal of the list; writes are not asked for here.
class GalleryInstallations : public InstallationRemoteDatasource
{
public:
    // Public and read anew on each getAll, so list and fails can be changed after the screen is
    // up; gallerySchedulerReloadFailed relies on that.
    InstallationsListResult list;
    bool fails = false;

    QCoro::Task<InstallationsListResult> getAll() override
    {
        if (fails)
            throw BackendApiException(503, QStringLiteral("{\"message\":\"down\"}"));
        // Returns a copy, so a result already handed out does not change when list is edited
        // later.
        co_return InstallationsListResult(list);
    }
    // As in GalleryRoutesRepository, the refusing methods throw at the call, not through a task.
    QCoro::Task<std::optional<Installation>> create(Installation) override { throw unsupported(); }
    QCoro::Task<void> setStatus(QString, QString) override { throw unsupported(); }
    QCoro::Task<void> reschedule(QString, std::optional<QString>, QString, DateTime) override
    {
        throw unsupported();
    }
    QCoro::Task<void> remove(QString) override { throw unsupported(); }

private:
    static std::runtime_error unsupported() { return std::runtime_error("gallery calendar"); }
};

inline Installation galleryInstallation(const QString &id, const QString &status,
    const QString &type, int day, int hour, std::optional<QString> number,
    std::optional<QString> customer, std::optional<QString> address)
{
    Installation made;
    made.id = id;
    // Has to come before number is moved from on the next line. With a number, "i1" gives the
    // order id "o-i1"; without one both order fields stay unset.
    made.orderId = number ? std::optional<QString>(u"o-"_qs + id) : std::nullopt;
    made.orderNumber = std::move(number);
    made.customerName = std::move(customer);
    made.address = std::move(address);
    made.scheduledDate = DateTime::local(2026, 1, day, hour);
    made.type = type;
    made.status = status;
    return made;
}

// Gives two visits on days that also have events in galleryScheduler, the 15th and the 20th; the
// second has no address. A failure is stored in the task, so it shows up when the visits are
// awaited.
inline QCoro::Task<QList<CalendarVisit>> galleryCalendarVisits(bool fails)
{
    if (fails)
        throw BackendApiException(500, QStringLiteral("{\"message\":\"down\"}"));
    co_return QList<CalendarVisit> {
        CalendarVisit { u"v1"_qs, u"Сидоров Олег"_qs, u"д. Ждановичи, ул. Садовая, 14"_qs,
            u"Ковалёв Андрей"_qs, DateTime::local(2026, 1, 15, 8, 30), 60, u"confirmed"_qs,
            u"Подтверждён"_qs },
        CalendarVisit { u"v2"_qs, u"Мельникова Тамара Григорьевна"_qs, std::nullopt,
            u"Ковалёв Андрей"_qs, DateTime::local(2026, 1, 20, 14, 0), 45, u"planned"_qs,
            u"Запланирован"_qs },
    };
}

// The calendar on 15 January 2026: events of every status, one the client does not know, one
// without an order, the surveyors' visits (or their failure) and the truncation banner.
inline std::unique_ptr<QWidget> galleryScheduler(bool listFails, bool visitsFail, bool truncated)
{
    // The provider and this function share the source, so its fields are set here before the
    // screen asks for the list.
    auto source = std::make_shared<GalleryInstallations>();
    source->fails = listFails;
    source->list.truncated = truncated;
    // i1 is the event that the later builders look up as "installation-i1", so its id has to stay.
    // i4 carries the status unknown to the client, and i3 has no order, customer or address.
    source->list.items = {
        galleryInstallation(u"i1"_qs, u"planned"_qs, u"installation"_qs, 15, 10, u"ORD-1040"_qs,
            u"Константинопольский Александр Вячеславович"_qs,
            u"Минск, ул. Тимирязева, 65Б, Северное кладбище, участок 112"_qs),
        galleryInstallation(u"i2"_qs, u"done"_qs, u"measurement"_qs, 15, 12, u"ORD-1036"_qs,
            u"Бондаренко Ольга"_qs, u"Колодищи"_qs),
        galleryInstallation(u"i3"_qs, u"cancelled"_qs, u"installation"_qs, 15, 15, std::nullopt,
            std::nullopt, std::nullopt),
        galleryInstallation(u"i4"_qs, u"on_hold"_qs, u"installation"_qs, 15, 17, u"ORD-1031"_qs,
            u"Шмидт Андреас"_qs, std::nullopt),
        galleryInstallation(u"i5"_qs, u"planned"_qs, u"measurement"_qs, 20, 9, u"ORD-1042"_qs,
            u"Ковалёва Наталья"_qs, u"Боровляны"_qs),
    };
    // Adds eight planned events, five of them on the 22nd, for a crowded day beside days with one.
    // The ids come from the day, so those five share "x22". Together with the five above the list
    // holds 13 events.
    for (int day : { 8, 9, 22, 22, 22, 22, 22, 27 })
        source->list.items.append(galleryInstallation(u"x"_qs + QString::number(day), u"planned"_qs,
            u"installation"_qs, day, 11, u"ORD-1000"_qs, std::nullopt, std::nullopt));
    auto entries = std::make_shared<FeatureEntries>();
    // The requested range is ignored and the same two visits are returned for whatever period the
    // calendar shows.
    entries->calendarVisits = [visitsFail](ProviderContainer &, DateTime, DateTime) {
        return galleryCalendarVisits(visitsFail);
    };
    entries->surveyorDayScreen = [](ProviderContainer &, QDate) { return new QWidget; };
    // At 09:00 the first visit, at 08:30, has already begun, while i1 at 10:00 is still to come.
    auto clock = std::make_shared<FakeClock>(DateTime::local(2026, 1, 15, 9, 0));
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        installationDatasourceProvider.overrideWithValue(
            std::shared_ptr<InstallationRemoteDatasource>(source)),
        featureEntriesProvider.overrideWithValue(std::shared_ptr<const FeatureEntries>(entries)),
    });
    host->hold(new SchedulerScreen(*host->container, *host->router));
    return host;
}

// Runs once the screen is on screen and laid out.
inline std::unique_ptr<QWidget> galleryWithScheduler(std::function<void(SchedulerScreen *)> step)
{
    std::unique_ptr<QWidget> host = galleryScheduler(false, false, false);
    QWidget *shown = host.get();
    // The step waits for the event loop, so the caller has to show the host before it processes
    // events. The host is the context object: if it goes first, the step does not run. The step is
    // captured by value because this function has returned by then.
    QTimer::singleShot(0, shown, [shown, step] {
        if (auto *screen = shown->findChild<SchedulerScreen *>())
            step(screen);
    });
    return host;
}

inline void galleryPress(QWidget *widget, int key)
{
    // Sent straight to the widget, so it need not have the focus. sendEvent returns after the
    // event is handled, so an event on the stack is enough; no release follows.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// The form in its sheet, with notes typed when dirty; leaving asks then.
inline std::unique_ptr<QWidget> gallerySchedulerForm(bool leaving)
{
    return galleryWithScheduler([leaving](SchedulerScreen *screen) {
        if (auto *create = screen->findChild<QPushButton *>(u"scheduler-create"_qs))
            create->click();
        // Searched from the window because the sheet need not be a descendant of the screen. It is
        // looked for right after the click, with no wait between.
        auto *form = screen->window()->findChild<AddInstallationSheet *>();
        if (!form || !leaving)
            return;
        // The notes have to be typed before Escape: they are the unsaved change that makes the
        // form ask on leaving.
        if (auto *notes = form->findChild<QPlainTextEdit *>(u"add-installation-notes"_qs))
            notes->setPlainText(u"Позвонить за день, заказчик встретит у ворот"_qs);
        galleryPress(form, Qt::Key_Escape);
    });
}

inline std::unique_ptr<QWidget> gallerySchedulerDelete()
{
    return galleryWithScheduler([](SchedulerScreen *screen) {
        // Emits the choice directly without opening the menu, so the state depends on the action
        // name "delete" and on the tile of i1.
        if (auto *tile = screen->findChild<InstallationTile *>(u"installation-i1"_qs))
            Q_EMIT tile->actionChosen(u"delete"_qs);
    });
}

inline std::unique_ptr<QWidget> gallerySchedulerMenu()
{
    return galleryWithScheduler([](SchedulerScreen *screen) {
        // Opens the menu through the tile's own button, which places it as a real click would. It
        // runs in the delayed step, when the tile has been laid out.
        if (auto *tile = screen->findChild<InstallationTile *>(u"installation-i1"_qs))
            tile->menuButton()->click();
    });
}

inline std::unique_ptr<QWidget> gallerySchedulerTimePicker()
{
    return galleryWithScheduler([](SchedulerScreen *screen) {
        if (auto *create = screen->findChild<QPushButton *>(u"scheduler-create"_qs))
            create->click();
        // The time button belongs to the form opened by the click above, so the order of the two
        // clicks cannot be swapped. It too is searched from the window.
        if (auto *time = screen->window()->findChild<QPushButton *>(u"add-installation-time"_qs))
            time->click();
    });
}

// The calendar on screen, then read again while the server is down: the days stay under the
// failure banner.
inline std::unique_ptr<QWidget> gallerySchedulerReloadFailed()
{
    std::unique_ptr<QWidget> shown = galleryScheduler(false, false, false);
    // The cast holds because galleryScheduler returns a GalleryHost behind its QWidget pointer; if
    // it returned another type, this would be undefined behaviour.
    auto *host = static_cast<GalleryHost *>(shown.get());
    auto *screen = host->findChild<SchedulerScreen *>();
    // The first load has to finish before the source is made to fail. Otherwise there would be no
    // days to keep, and the screen would show a failed first load, as in "scheduler-error".
    waitUntil([screen] { return screen->findChild<QWidget *>(u"installation-i1"_qs) != nullptr; },
        2000);
    // Reads the source back from the container, since galleryScheduler does not hand it out. The
    // downcast relies on that function's override being a GalleryInstallations.
    std::static_pointer_cast<GalleryInstallations>(
        host->container->read(installationDatasourceProvider))
        ->fails
        = true;
    // Comes after fails is set: dropping the cached list makes the provider ask again, and this
    // second getAll throws.
    host->container->invalidate(installationsProvider);
    waitUntil(
        [screen] {
            // Tests isHidden and not isVisible, because the host has not been shown yet and
            // isVisible is false for a widget whose parents are not on screen.
            auto *banner = screen->findChild<QWidget *>(u"scheduler-reload-failed"_qs);
            return banner && !banner->isHidden();
        },
        2000);
    return shown;
}

// The installation calendar and its sheet and dialogs.
inline QList<GalleryScreen> schedulerGalleryScreens()
{
    // The truncation banner and the failed visits share one entry, while a failed list has its
    // own. The remaining entries start from the normal calendar and add one action each.
    return {
        { QStringLiteral("scheduler"), [] { return galleryScheduler(false, false, false); } },
        { QStringLiteral("scheduler-truncated-no-visits"),
            [] { return galleryScheduler(false, true, true); } },
        { QStringLiteral("scheduler-error"), [] { return galleryScheduler(true, false, false); } },
        { QStringLiteral("scheduler-reload-failed"), gallerySchedulerReloadFailed },
        { QStringLiteral("scheduler-menu"), gallerySchedulerMenu },
        { QStringLiteral("scheduler-delete"), gallerySchedulerDelete },
        { QStringLiteral("scheduler-form"), [] { return gallerySchedulerForm(false); } },
        { QStringLiteral("scheduler-form-leave"), [] { return gallerySchedulerForm(true); } },
        { QStringLiteral("scheduler-time-picker"), gallerySchedulerTimePicker },
    };
}


// The installation screens of the gallery.
inline QList<GalleryScreen> installationsGalleryScreens()
{
    // The groups appear in the order they are appended, and part 2 of the gallery takes the joined
    // list. A new group of installation screens is added here and needs no change there.
    QList<GalleryScreen> screens;
    screens += schedulerGalleryScreens();
    screens += taskViolationsGalleryScreens();
    screens += routesGalleryScreens();
    screens += routeMediaGalleryScreens();
    return screens;
}

} // namespace lapidor::test
