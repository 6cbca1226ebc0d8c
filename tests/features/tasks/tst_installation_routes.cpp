// The crews' day route against the fake backend on loopback, through the real tasks repository,
// with a fake location service, in virtual time and a time zone with daylight saving.
#include "core/app/feature_entries.h"
#include "core/async/task_registry.h"
#include "core/network/backend_api_exception.h"
#include "core/network/network_exception.h"
#include "core/platform/location_service_provider.h"
#include "core/utils/errors.h"
#include "core/widgets/chip.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "features/tasks/presentation/installation_routes_rules.h"
#include "features/tasks/presentation/installation_routes_screen.h"
#include "features/tasks/presentation/kanban_time_limit.h"
#include "features/tasks/presentation/route_stop_card.h"
#include "features/tasks/presentation/routes_map_screen.h"
#include "support/app_screen_fixture.h"
#include "support/fake_location_service.h"
#include "support/qtest_json.h"
#include "support/queued_work.h"
#include "support/widget_helpers.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <mutex>

namespace tst_installation_routes {

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// A route document as the server sends it.
Json stop(const QString &id, const QString &order, Json extra = Json::object())
{
    // The defaults describe a waiting stop with usable coordinates that belongs to somebody other
    // than the signed-in user, so a test has to name just the fields it cares about.
    Json document { { "taskId", id }, { "orderNumber", order }, { "customerName", "Иванова М. П." },
        { "cemetery", "Северное кладбище" }, { "address", "уч. 12, ряд 4" }, { "latitude", 53.95 },
        { "longitude", 27.45 }, { "status", "PENDING" }, { "assigneeName", "Бригада № 1" },
        { "assigneeId", "u-9" } };
    // Extras replace defaults key by key. A nullptr extra keeps the key and sends JSON null, so {
    // "orderNumber", nullptr } tests a null field, not an absent one.
    for (const auto &[key, value] : extra.items())
        document[key] = value;
    return document;
}

// Starts from an explicit array so that a day without stops goes out as "tasks": [] and not as
// null. The handler in init() relies on this for days no test has set.
Json routeOf(const QList<Json> &stops)
{
    Json tasks = Json::array();
    for (const Json &document : stops)
        tasks.push_back(document);
    return Json { { "tasks", tasks } };
}

// Three stops, the second one Anna's (the signed-in user, u-1).
Json threeStops()
{
    // The second stop carries the id u-7, not the user's u-1, so a filter that finds it has to go
    // by the assignee's name, written here in lower case. The third is already running, which
    // still allows marks.
    return routeOf({ stop(u"t1"_s, u"ORD-1"_s),
        stop(u"t2"_s, u"ORD-2"_s, { { "assigneeName", "анна петрова" }, { "assigneeId", "u-7" } }),
        stop(u"t3"_s, u"ORD-3"_s, { { "status", "IN_PROGRESS" } }) });
}

// What the screen handed to the offline map's builder, kept by the lambda in start() so that a
// test can check the places and the centre after the click.
struct OfflineMapCall
{
    QList<MapPoint> points;
    std::optional<MapCentre> centre;
};

// Counts loads in the task registry by their label, which has to match the one the screen
// registers. Unlike isLoading(), this also sees a load that a later one has overtaken.
int runningLoads()
{
    return int(runningTasks().count(u"installation routes load"_s));
}

} // namespace

// Most tests set the day's answer with serveDay(), call start(), then act through click() and wait
// for the server's side with waitUntil() or loaded(). The backend's handlers from init() look the
// reply up when a request arrives, so a test can change an answer while the screen is open.
class TestInstallationRoutes : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Shared with the app through a provider override, so a test can change the permission, hold a
    // fix or answer it while the screen is running. It has to be created before the app starts.
    std::shared_ptr<FakeLocationService> m_location;
    // Guards m_days and m_markReply, which tests write and the backend's handlers read. Code that
    // touches either of them has to take it.
    std::mutex m_lock;
    QMap<QString, FakeReply> m_days; // GET's answer by the "date" asked for
    // One reply for check-ins and check-outs alike; it stays in force until the next answerMarks()
    // or init().
    FakeReply m_markReply = FakeReply::json(Json::object());
    // The test object lives through the whole run, so init() empties this list; otherwise the size
    // checks would count calls of earlier tests.
    QList<OfflineMapCall> m_offlineMaps;

    // Replaces any earlier answer for the same day and takes effect with the next request, which
    // is how failedLoads() turns a failure into a success and back. A reply may be held by a gate.
    void serveDay(const QString &day, const FakeReply &reply)
    {
        const std::lock_guard lock(m_lock);
        m_days.insert(day, reply);
    }
    void answerMarks(const FakeReply &reply)
    {
        const std::lock_guard lock(m_lock);
        m_markReply = reply;
    }

    // Opens the screen and returns once the first load has ended, whether it succeeded or failed.
    // Tests that hold the first load's reply can't use it, because the wait would not end.
    void start(bool online = true, bool withOfflineMap = true)
    {
        AppScreenFixture::Options options;
        options.online = online;
        options.routes = AppScreenFixture::barePages({ u"tasks"_s });
        auto entries = std::make_shared<FeatureEntries>();
        // Leaving the entry unset is how the app tells the screen that there is no offline map;
        // the button for it then stays hidden, as mapButtonsByCoordinates() checks.
        if (withOfflineMap) {
            // Stands in for the real offline map: it records its arguments and returns an empty
            // page. It captures this, so the recorded calls are read straight from the member.
            entries->offlineMapScreen = [this](ProviderContainer &, QList<MapPoint> points,
                                            std::optional<MapCentre> centre) {
                m_offlineMaps.append(OfflineMapCall { points, centre });
                auto *page = new QWidget;
                page->setObjectName(u"offline-map-page"_s);
                return page;
            };
        }
        options.overrides.push_back(featureEntriesProvider.overrideWithValue(
            std::shared_ptr<const FeatureEntries>(entries)));
        options.overrides.push_back(locationServiceProvider.overrideWithValue(
            std::shared_ptr<LocationService>(m_location)));
        m_app.start(u"/tasks/routes"_s, options);
        // The null check comes first because the screen may not be built yet when the wait begins.
        // The position fix is not part of the condition, so a test can hold the fix and still get
        // past this line.
        QVERIFY(waitUntil([this] { return screen() && !screen()->isLoading(); }));
        settle();
    }

    // Runs the work queued on the event loop and the virtual clock. Answers from the backend have
    // to be awaited with waitUntil() before it; it's what lets the widgets catch up afterwards.
    void settle()
    {
        runQueuedWork(m_app.clock.get());
    }

    // Searched for afresh on each call and null until the route has been built, which start()
    // depends on.
    InstallationRoutesScreen *screen() const
    {
        return m_app.view->findChild<InstallationRoutesScreen *>();
    }
    QWidget *window() const { return m_app.view->window(); }
    StateView *state() const { return requireChild<StateView>(screen(), u"routes-state"_s); }
    // Finds hidden buttons too, so a test can ask isHidden() of a button that the screen keeps but
    // doesn't show.
    QToolButton *tool(const QString &name) const
    {
        return requireChild<QToolButton>(screen(), name);
    }

    // The cards on show, in the order of their numbers. Everything that reads or clicks a card
    // goes through this, so a filtered-out card can't be clicked by mistake.
    QList<RouteStopCard *> cards() const
    {
        QList<RouteStopCard *> shown;
        // isVisibleTo() asks whether the card would show if the screen did, so the result doesn't
        // depend on the window itself being visible.
        for (RouteStopCard *card : screen()->findChildren<RouteStopCard *>())
            if (card->isVisibleTo(screen()))
                shown.append(card);
        // findChildren() follows the object tree, which need not be the order on the page, so the
        // cards are put in order by their own numbers.
        std::sort(shown.begin(), shown.end(),
            [](RouteStopCard *a, RouteStopCard *b) { return a->position() < b->position(); });
        return shown;
    }
    // "1 ORD-1, 2 ORD-2": each card's number and title.
    QString shownCards() const
    {
        // The number is the card's own, not a counter of this loop, so a wrong numbering on the
        // screen shows up in the text.
        QStringList texts;
        for (RouteStopCard *card : cards())
            texts += QString::number(card->position()) + u' ' + card->title();
        return texts.join(u", "_s);
    }
    // Null when the stop isn't among the shown cards. Tests look the card up again for each step
    // and keep no pointer, since a reload or the filter can change the cards.
    RouteStopCard *card(const QString &taskId) const
    {
        for (RouteStopCard *shown : cards())
            if (shown->point().taskId == taskId)
                return shown;
        return nullptr;
    }

    // The number of reads tells whether an action went to the server: the filter must leave it as
    // it is, a completed mark must add one.
    QList<RecordedRequest> routeReads() const
    {
        return m_app.requests(u"GET"_s, u"/api/production/installation-routes"_s);
    }
    // The kind is "checkin" or "checkout". It's matched at the end of the path, so marks of
    // different stops are counted together; the stop's id is in the path of each request.
    QList<RecordedRequest> marks(const QString &kind) const
    {
        QList<RecordedRequest> sent;
        for (const RecordedRequest &request : m_app.backend->requests())
            if (request.method == u"PUT"_s && request.path.endsWith(u"/geo-"_s + kind))
                sent.append(request);
        return sent;
    }

    void click(QAbstractButton *button)
    {
        // A mouse click on a disabled button is silently ignored. Checking first makes the test
        // fail here and not at some later wait for an effect that can't come.
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    // Flips the filter and does not set it, so a test with several calls has to keep count of
    // whether it is on.
    void toggleOnlyMine() { click(requireChild<Chip>(screen(), u"routes-only-mine"_s)); }
    // Goes through the real dialog: the day button opens it, the calendar takes the date and
    // Return confirms it. The new day's load has then begun but its answer may still be on the
    // way, so callers wait for it themselves.
    void pickDay(const QDate &day)
    {
        click(requireChild<QPushButton>(screen(), u"routes-day"_s));
        QCalendarWidget *calendar = openDatePickerCalendar(window());
        QVERIFY(calendar);
        calendar->setSelectedDate(day);
        QTest::keyClick(calendar, Qt::Key_Return);
        settle();
    }
    // Waits until the screen has taken in the answer of every load.
    bool loaded() const
    {
        // Both halves are needed. The screen stops loading as soon as the latest load is in, while
        // an overtaken one can still be running; its late answer would otherwise arrive in the
        // middle of the next check.
        return waitUntil([this] { return runningLoads() == 0 && !screen()->isLoading(); });
    }
    // The server has the mark well before its answer is back: the stop stays busy until the
    // screen has taken the answer (and started reloading the day), then the reload ends.
    bool markedAndLoaded(const QString &taskId) const
    {
        return waitUntil([this, taskId] { return !screen()->isPointBusy(taskId); }) && loaded();
    }
    SnackBar *snack() const { return SnackBar::current(window()); }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before any test makes a local time. tzset() has the C library read TZ again, so the
        // results don't depend on the zone of the machine that runs them.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void init()
    {
        // Half past midnight on the day clocks go forward: still the 28th in UTC.
        m_app.init(DateTime::local(2026, 3, 29, 0, 30));
        // A new fake for each test, so that permissions, failures and the recorded fix limits
        // don't carry over.
        m_location = std::make_shared<FakeLocationService>();
        m_offlineMaps.clear();
        {
            const std::lock_guard lock(m_lock);
            m_days.clear();
            m_markReply = FakeReply::json(Json::object());
        }
        // The reply is picked by the date in the query. A day nobody has set answers with an empty
        // route and not an error, so a request for the wrong day shows as an empty list.
        m_app.backend->on(u"GET"_s, u"/api/production/installation-routes"_s,
            [this](const RecordedRequest &request) {
                const std::lock_guard lock(m_lock);
                return m_days.value(request.queryValue(u"date"_s).value_or(QString()),
                    FakeReply::json(routeOf({})));
            });
        // One handler for both marks of any stop: [^/]+ takes a single path segment, the task's
        // id, and the group at the end takes "in" or "out".
        m_app.backend->on(u"PUT"_s,
            QRegularExpression(u"/api/production/tasks/[^/]+/geo-check(in|out)"_s),
            [this](const RecordedRequest &) {
                const std::lock_guard lock(m_lock);
                return m_markReply;
            });
    }

    void cleanup()
    {
        // Answers a fix that a test may have left waiting, and does so before the app stops, so
        // that the stop doesn't meet a position request still open.
        m_location->answer(GeoPosition { 0, 0 });
        m_app.stop();
    }

    void pureRules_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("query");
        QTest::newRow("padded") << QDate(2024, 6, 1) << u"01.06.2024"_s << u"2024-06-01"_s;
        QTest::newRow("two digits") << QDate(2026, 12, 31) << u"31.12.2026"_s << u"2026-12-31"_s;
        // Day and month are padded to two digits but the year is not padded to four: 987 stays
        // "987" in both texts.
        QTest::newRow("year as it is") << QDate(987, 3, 9) << u"09.03.987"_s << u"987-03-09"_s;
    }
    // Calls the two functions directly, so no screen is started. The label is day first for the
    // button, the query year first for the server's "date" parameter.
    void pureRules()
    {
        QFETCH(QDate, day);
        QFETCH(QString, label);
        QFETCH(QString, query);
        QCOMPARE(routesDayLabel(day), label);
        QCOMPARE(routesDayQuery(day), query);
    }

    // The local day is asked for; the cards number the stops and name them.
    void showsTheLocalDaysStops()
    {
        // The three stops walk through the fallbacks. A title is the order number, else the
        // customer's name, else a dash. A subtitle joins cemetery and address, and a missing part
        // takes its separator with it, so t2 shows the address alone and t3 nothing.
        serveDay(u"2026-03-29"_s,
            FakeReply::json(routeOf({ stop(u"t1"_s, u"ORD-1"_s),
                stop(u"t2"_s, QString(), { { "orderNumber", nullptr }, { "cemetery", "" } }),
                stop(u"t3"_s, QString(),
                    { { "orderNumber", nullptr }, { "customerName", nullptr },
                        { "cemetery", nullptr }, { "address", nullptr } }) })));
        start();
        QCOMPARE(routeReads().size(), 1);
        // The clock stands at 00:30 in Berlin, which is 23:30 UTC on the day before. A date taken
        // in UTC would ask for 2026-03-28 and get the empty default.
        QCOMPARE(routeReads().first().queryValue(u"date"_s), u"2026-03-29"_s);
        QCOMPARE(requireChild<QPushButton>(screen(), u"routes-day"_s)->text(), u"29.03.2026"_s);
        QCOMPARE(shownCards(), u"1 ORD-1, 2 Иванова М. П., 3 —"_s);
        QCOMPARE(card(u"t1"_s)->subtitle(), u"Северное кладбище • уч. 12, ряд 4"_s);
        QCOMPARE(card(u"t2"_s)->subtitle(), u"уч. 12, ряд 4"_s);
        QCOMPARE(card(u"t3"_s)->subtitle(), QString());
    }

    // Whichever of two loads answers first, the later one's day is what shows.
    void laterDayWinsWhicheverAnswersFirst_data()
    {
        QTest::addColumn<bool>("earlierAnswersFirst");
        QTest::newRow("earlier answers first") << true;
        QTest::newRow("later answers first") << false;
    }
    void laterDayWinsWhicheverAnswersFirst()
    {
        QFETCH(bool, earlierAnswersFirst);
        // Each gate holds one day's reply at the server until the test opens it, which lets the
        // test choose the order of the answers.
        auto today = std::make_shared<FakeGate>();
        auto next = std::make_shared<FakeGate>();
        serveDay(
            u"2026-03-29"_s, FakeReply::json(routeOf({ stop(u"a"_s, u"ORD-A"_s) })).heldBy(today));
        serveDay(
            u"2026-04-02"_s, FakeReply::json(routeOf({ stop(u"b"_s, u"ORD-B"_s) })).heldBy(next));
        // Done by hand and not through start(), which waits for the first load to end; here that
        // load is held on purpose.
        AppScreenFixture::Options options;
        options.overrides.push_back(locationServiceProvider.overrideWithValue(
            std::shared_ptr<LocationService>(m_location)));
        m_app.start(u"/tasks/routes"_s, options);
        QVERIFY(m_app.backend->waitForRequests(1));
        // The earlier request has to be at its gate before another day is picked; otherwise the
        // two loads would not be sure to overlap.
        QVERIFY(waitUntil([&] { return today->waiting() == 1; }));
        pickDay(QDate(2026, 4, 2));
        QVERIFY(waitUntil([&] { return next->waiting() == 1; }));
        QVERIFY(screen()->isLoading());
        // Picking another day doesn't end the earlier load: both are still in the registry, so its
        // answer will arrive and has to be ignored.
        QCOMPARE(runningLoads(), 2);

        FakeGate &first = earlierAnswersFirst ? *today : *next;
        FakeGate &second = earlierAnswersFirst ? *next : *today;
        first.open();
        // The count falls to one when the first answer has been dealt with, so the checks below
        // see its effect and not the state before it.
        QVERIFY(waitUntil([] { return runningLoads() == 1; }));
        settle();
        // An earlier load that answers changes nothing; the later one shows at once.
        QCOMPARE(shownCards(), earlierAnswersFirst ? QString() : u"1 ORD-B"_s);
        // If the 29th answers first, the screen goes on loading because the picked day is still
        // out. If 2 April answers first, loading is over although the load for the 29th is still
        // running.
        QCOMPARE(screen()->isLoading(), earlierAnswersFirst);
        // With the later day answered first, this lets the overtaken answer in last. ORD-A must
        // not replace the ORD-B already on show.
        second.open();
        QVERIFY(loaded());
        settle();
        QCOMPARE(shownCards(), u"1 ORD-B"_s);
        QCOMPARE(screen()->selectedDay(), QDate(2026, 4, 2));
        QCOMPARE(requireChild<QPushButton>(screen(), u"routes-day"_s)->text(), u"02.04.2026"_s);
    }

    void onlyMineNarrowsWithoutRequest()
    {
        serveDay(u"2026-03-29"_s, FakeReply::json(threeStops()));
        start();
        QCOMPARE(shownCards(), u"1 ORD-1, 2 ORD-2, 3 ORD-3"_s);
        toggleOnlyMine();
        // Numbers follow the shown list: Anna's stop is second of the day but becomes 1 once the
        // others are filtered out.
        QCOMPARE(shownCards(), u"1 ORD-2"_s);
        toggleOnlyMine();
        QCOMPARE(shownCards(), u"1 ORD-1, 2 ORD-2, 3 ORD-3"_s);
        // Still the read from opening the screen; both toggles worked on the stops already loaded.
        QCOMPARE(routeReads().size(), 1);

        // A day without a stop of the user's: the hint names all the day has.
        toggleOnlyMine();
        // The filter is on while the day changes and stays on. These three stops keep the default
        // assignee, so none of them is the user's and the hint has to say (3).
        serveDay(u"2026-03-30"_s,
            FakeReply::json(routeOf({ stop(u"x1"_s, u"ORD-X1"_s), stop(u"x2"_s, u"ORD-X2"_s),
                stop(u"x3"_s, u"ORD-X3"_s) })));
        pickDay(QDate(2026, 3, 30));
        QVERIFY(loaded());
        settle();
        QCOMPARE(shownCards(), QString());
        QCOMPARE(state()->state(), StateView::State::Empty);
        QCOMPARE(state()->title(), u"На вас не назначено выездов на эту дату."_s);
        QCOMPARE(state()->text(), u"Выключите «Только мои», чтобы увидеть все (3)."_s);
        toggleOnlyMine();
        QCOMPARE(shownCards(), u"1 ORD-X1, 2 ORD-X2, 3 ORD-X3"_s);

        // An empty day says so, with or without the filter.
        pickDay(QDate(2026, 3, 31));
        // Nothing was set for the 31st, so the handler's empty route is the answer. With no stops
        // at all, turning the filter off would reveal nothing, hence the plain title and no hint.
        QVERIFY(loaded());
        settle();
        QCOMPARE(state()->title(), u"Нет задач на выбранную дату"_s);
        toggleOnlyMine();
        QCOMPARE(state()->title(), u"Нет задач на выбранную дату"_s);
        QCOMPARE(state()->text(), QString());
    }

    // One fix serves marks within a minute of it; the first mark waits for the fix under way.
    void onePositionForMarksWithinAMinute()
    {
        serveDay(u"2026-03-29"_s, FakeReply::json(threeStops()));
        m_location->position.reset(); // fixes wait for the test
        start();
        // The screen asks for a position as it opens, before any mark, and gives the fix 20
        // seconds.
        QCOMPARE(m_location->fixLimits, QList<Milliseconds> { 20s });
        // No fix and no failure yet, so the indicator has nothing to tell and stays hidden; it
        // appears once the fix is answered.
        QVERIFY(requireChild<QWidget>(screen(), u"routes-position"_s)->isHidden());

        click(card(u"t1"_s)->checkInButton());
        QCOMPARE(m_location->fixLimits.size(), 1); // joined the fix under way
        QVERIFY(marks(u"checkin"_s).isEmpty());
        m_location->answer(GeoPosition { 53.9023, 27.5619 });
        QVERIFY(waitUntil([this] { return marks(u"checkin"_s).size() == 1; }));
        QCOMPARE(marks(u"checkin"_s).first().path, u"/api/production/tasks/t1/geo-checkin"_s);
        // Compares the whole body: a mark sends the two coordinates and nothing else. The stop is
        // named in the path.
        QCOMPARE(marks(u"checkin"_s).first().json(),
            (Json { { "latitude", 53.9023 }, { "longitude", 27.5619 } }));
        QVERIFY(waitUntil([this] { return latestSnackText(window()) == u"Check-in выполнен"_s; }));
        QVERIFY(!requireChild<QWidget>(screen(), u"routes-position"_s)->isHidden());
        QVERIFY(loaded());
        settle();

        // 59 seconds after the fix it still counts as fresh, so the second mark goes out at once
        // and the number of fixes stays at one.
        m_app.clock->advance(59s);
        click(card(u"t2"_s)->checkInButton());
        QVERIFY(waitUntil([this] { return marks(u"checkin"_s).size() == 2; }));
        QCOMPARE(m_location->fixLimits.size(), 1);
        QVERIFY(markedAndLoaded(u"t2"_s));
        settle();

        m_app.clock->advance(2s); // 61 s after the fix
        click(card(u"t3"_s)->checkInButton());
        // Now the fix is older than a minute and a second one is asked for. The fake has no ready
        // position, so the mark waits for the answer and must carry the new coordinates, not the
        // first ones.
        QCOMPARE(m_location->fixLimits.size(), 2);
        m_location->answer(GeoPosition { 53.91, 27.55 });
        QVERIFY(waitUntil([this] { return marks(u"checkin"_s).size() == 3; }));
        QCOMPARE(marks(u"checkin"_s).last().json(),
            (Json { { "latitude", 53.91 }, { "longitude", 27.55 } }));
        QVERIFY(markedAndLoaded(u"t3"_s));
    }

    // Without a position a mark never reaches the server: the notice says why and offers a retry.
    void positionFailures_data()
    {
        // The enums travel as int so that -1 can mean "leave the fake as it is". The last column
        // counts permission requests made while the screen opens.
        QTest::addColumn<int>("permission"); // LocationPermission
        QTest::addColumn<int>("afterRequest"); // LocationPermission, -1 for unchanged
        QTest::addColumn<bool>("serviceEnabled");
        QTest::addColumn<int>("failure"); // LocationError::Kind, -1 for none
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("permissionRequests");

        const int none = -1;
        QTest::newRow("refused, asked once, refused again")
            << int(LocationPermission::Denied) << int(LocationPermission::Denied) << true << none
            << u"Нет доступа к геолокации"_s << 1;
        // A refusal for good is not asked about again, so no permission request is expected; the
        // plain refusal in the row above leads to one.
        QTest::newRow("refused for good") << int(LocationPermission::DeniedForever) << none << true
                                          << none << u"Нет доступа к геолокации"_s << 0;
        QTest::newRow("service off") << int(LocationPermission::Granted) << none << false << none
                                     << u"Служба геолокации отключена"_s << 0;
        // From here on permission and service look fine beforehand and the fix itself fails. A
        // service switched off or a permission refused at that point gives the same words as when
        // it is found before the fix.
        QTest::newRow("no fix in time")
            << int(LocationPermission::Granted) << none << true << int(LocationError::Kind::Timeout)
            << u"Не удалось получить координаты — попробуйте на открытом месте"_s << 0;
        QTest::newRow("service switched off meanwhile")
            << int(LocationPermission::Granted) << none << true
            << int(LocationError::Kind::ServiceDisabled) << u"Служба геолокации отключена"_s << 0;
        QTest::newRow("refused by the fix")
            << int(LocationPermission::Granted) << none << true
            << int(LocationError::Kind::PermissionDenied) << u"Нет доступа к геолокации"_s << 0;
        QTest::newRow("other failure")
            << int(LocationPermission::Granted) << none << true << int(LocationError::Kind::Failed)
            << u"Не удалось определить местоположение"_s << 0;
    }
    void positionFailures()
    {
        QFETCH(int, permission);
        QFETCH(int, afterRequest);
        QFETCH(bool, serviceEnabled);
        QFETCH(int, failure);
        QFETCH(QString, text);
        QFETCH(int, permissionRequests);

        serveDay(u"2026-03-29"_s, FakeReply::json(threeStops()));
        // The fake is set up before start(), because the screen tries for a position while it
        // opens and the indicator already shows that first result.
        m_location->permission = LocationPermission(permission);
        if (afterRequest >= 0)
            m_location->afterRequest = LocationPermission(afterRequest);
        m_location->serviceEnabled = serviceEnabled;
        if (failure >= 0)
            m_location->failure = LocationError::Kind(failure);
        start();
        QCOMPARE(m_location->permissionRequests, permissionRequests);
        auto *indicator = requireChild<TintedIcon>(screen(), u"routes-position"_s);
        QVERIFY(!indicator->isHidden());
        QCOMPARE(indicator->iconName(), u"location_off"_s);
        QCOMPARE(indicator->toolTip(), text);

        // The failure comes from the location side and needs no server, so the notice is there as
        // soon as the click has settled.
        click(card(u"t1"_s)->checkInButton());
        QCOMPARE(latestSnackText(window()), text);
        QVERIFY(snack()->actionButton());
        QCOMPARE(snack()->actionButton()->text(), u"Повторить"_s);
        // It stays until the user acts.
        m_app.clock->advance(30s);
        QCOMPARE(latestSnackText(window()), text);
        // The failed mark has let go of its stop, so the user can also try again from the card and
        // not just from the notice.
        QVERIFY(card(u"t1"_s)->checkInButton()->isEnabled());

        // The retry asks again and, with a position now, marks the stop.
        m_location->permission = LocationPermission::Granted;
        m_location->afterRequest.reset();
        m_location->serviceEnabled = true;
        m_location->failure.reset();
        // The notice's button repeats the mark for the same stop. The one request awaited below is
        // also the first: the failed attempt sent none.
        click(snack()->actionButton());
        QVERIFY(waitUntil([this] { return marks(u"checkin"_s).size() == 1; }));
        QVERIFY(waitUntil([this] { return latestSnackText(window()) == u"Check-in выполнен"_s; }));
        QCOMPARE(
            requireChild<TintedIcon>(screen(), u"routes-position"_s)->iconName(), u"my_location"_s);
        QVERIFY(loaded());
    }

    void checkInAndCheckOut()
    {
        // One stop for each status that matters here. The fake keeps serving these same documents
        // after a mark, so t1 still counts as waiting later on and can be checked out.
        serveDay(u"2026-03-29"_s,
            FakeReply::json(routeOf({ stop(u"t1"_s, u"ORD-1"_s),
                stop(u"t2"_s, u"ORD-2"_s, { { "status", "COMPLETED" } }),
                stop(u"t3"_s, u"ORD-3"_s, { { "status", "PAUSED" } }),
                stop(u"t4"_s, QString(),
                    { { "orderNumber", nullptr }, { "status", "IN_PROGRESS" } }) })));
        start();
        // Only waiting and running stops offer the marks.
        QVERIFY(card(u"t1"_s)->checkInButton() && card(u"t1"_s)->checkOutButton());
        QVERIFY(card(u"t4"_s)->checkInButton() && card(u"t4"_s)->checkOutButton());
        // Finished and paused stops have no mark buttons at all: the card returns null for them,
        // so callers have to check before use.
        QVERIFY(!card(u"t2"_s)->checkInButton() && !card(u"t2"_s)->checkOutButton());
        QVERIFY(!card(u"t3"_s)->checkInButton() && !card(u"t3"_s)->checkOutButton());

        // A mark under way locks its stop only.
        auto gate = std::make_shared<FakeGate>();
        answerMarks(FakeReply::json(Json::object()).heldBy(gate));
        click(card(u"t1"_s)->checkInButton());
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        QVERIFY(screen()->isPointBusy(u"t1"_s));
        QVERIFY(!card(u"t1"_s)->checkInButton()->isEnabled());
        QVERIFY(!card(u"t1"_s)->checkOutButton()->isEnabled());
        QVERIFY(card(u"t4"_s)->checkInButton()->isEnabled());
        // A stop already taken can't be taken twice: acquirePoint() returns false, which keeps a
        // second mark from starting while the first is under way.
        QVERIFY(!screen()->acquirePoint(u"t1"_s));
        // Counted while the mark is still held, so the reload that follows its answer is exactly
        // the one read added below.
        const int readsBefore = int(routeReads().size());
        gate->open();
        QVERIFY(waitUntil([this] { return latestSnackText(window()) == u"Check-in выполнен"_s; }));
        QVERIFY(loaded());
        settle();
        QCOMPARE(routeReads().size(), readsBefore + 1);
        QVERIFY(!screen()->isPointBusy(u"t1"_s));
        QCOMPARE(marks(u"checkin"_s).size(), 1);
        // The notice goes after its four seconds.
        m_app.clock->advance(4s);
        settle();
        QCOMPARE(latestSnackText(window()), QString());

        // Check-out asks first; cancelling sends nothing.
        answerMarks(FakeReply::json(Json::object()));
        // This stop has no order number, so the question names it with the same dash that its card
        // has for a missing name would use; the text below expects "Точка —".
        click(card(u"t4"_s)->checkOutButton());
        // The dialog is a child of the window and not a window of its own, so it's searched for
        // there.
        InWindowDialog *dialog = window()->findChild<InWindowDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), u"Завершить выезд?"_s);
        QCOMPARE(dialog->text(),
            u"Точка — перейдёт в статус «Выполнена». Отменить это действие нельзя."_s);
        QPushButton *cancel = nullptr;
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == u"Отмена"_s)
                cancel = button;
        QVERIFY(cancel);
        click(cancel);
        // The dialog may outlive the click that closes it, so its going is awaited. The next
        // search would otherwise find the old one.
        QVERIFY(waitUntil([this] { return !window()->findChild<InWindowDialog *>(); }));
        QVERIFY(marks(u"checkout"_s).isEmpty());

        click(card(u"t1"_s)->checkOutButton());
        dialog = window()->findChild<InWindowDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->text(),
            u"Точка ORD-1 перейдёт в статус «Выполнена». Отменить это действие нельзя."_s);
        QPushButton *finish = nullptr;
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == u"Завершить"_s)
                finish = button;
        QVERIFY(finish);
        click(finish);
        QVERIFY(waitUntil([this] { return marks(u"checkout"_s).size() == 1; }));
        QCOMPARE(marks(u"checkout"_s).first().path, u"/api/production/tasks/t1/geo-checkout"_s);
        // The fake's ready position, which this test leaves unchanged.
        QCOMPARE(marks(u"checkout"_s).first().json(),
            (Json { { "latitude", 53.9023 }, { "longitude", 27.5619 } }));
        QVERIFY(waitUntil([this] { return latestSnackText(window()) == u"Check-out выполнен"_s; }));
        QVERIFY(loaded());
    }

    // A refused mark leaves the list as it was; one that ran out of time reloads it.
    void failedMarks_data()
    {
        // A status code is a definite answer, so the list still holds true. After a time-out the
        // server may have carried the mark out, so the day is read again to show what really
        // happened.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("server failure")
            << u"500"_s << u"Сервис временно недоступен, попробуйте позже"_s << false;
        QTest::newRow("refusal") << u"409"_s << u"Не удалось выполнить операцию, попробуйте позже"_s
                                 << false;
        QTest::newRow("no answer in 15 s")
            << u"time-out"_s << u"Нет связи с сервером — операция не завершена, повторите"_s
            << true;
    }
    void failedMarks()
    {
        QFETCH(QString, failure);
        QFETCH(QString, text);
        QFETCH(bool, reloads);
        serveDay(u"2026-03-29"_s, FakeReply::json(threeStops()));
        start();
        // Only the time-out row puts a reply behind this gate; in the other rows opening it
        // further down releases nothing.
        auto gate = std::make_shared<FakeGate>();
        answerMarks(failure == u"time-out"_s
                ? FakeReply::json(Json::object()).heldBy(gate)
                : FakeReply::json(Json { { "message", "no" } }, failure.toInt()));
        const int readsBefore = int(routeReads().size());
        click(card(u"t1"_s)->checkInButton());
        if (failure == u"time-out"_s) {
            QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
            // The limit's timer has to be on the virtual clock before the clock moves. If the
            // clock were advanced first, the timer would count from the later time and not fire.
            QVERIFY(waitUntil([this] {
                return m_app.clock->pendingTimers(InstallationRoutesScreen::writeLimit) == 1;
            }));
            m_app.clock->advance(InstallationRoutesScreen::writeLimit);
        }
        QVERIFY(waitUntil([&] { return latestSnackText(window()) == text; }));
        QVERIFY(!screen()->isPointBusy(u"t1"_s));
        // After a time-out this lets the late answer go once the screen has given up on it. It
        // must bring neither a second reload nor a change to the list.
        gate->open();
        QVERIFY(loaded());
        settle();
        QCOMPARE(int(routeReads().size()), readsBefore + (reloads ? 1 : 0));
        QCOMPARE(shownCards(), u"1 ORD-1, 2 ORD-2, 3 ORD-3"_s);
    }

    // The map buttons show only with a stop that has usable coordinates; the offline one only
    // when the offline map is there.
    void mapButtonsByCoordinates_data()
    {
        QTest::addColumn<Json>("coordinates"); // latitude and longitude of the one stop
        QTest::addColumn<bool>("withOfflineMap");
        QTest::addColumn<bool>("offlineShown");
        QTest::addColumn<bool>("googleShown");
        QTest::addColumn<bool>("marker");
        const Json minsk { { "latitude", 53.9 }, { "longitude", 27.56 } };
        QTest::newRow("usable") << minsk << true << true << true << true;
        QTest::newRow("usable, no offline map") << minsk << false << false << true << true;
        // Coordinates may come as text, with a comma or a point as the decimal sign: "53,9023" is
        // read as 53.9023.
        QTest::newRow("latitude as text with a comma")
            << Json { { "latitude", "53,9023" }, { "longitude", "27.56" } } << true << true << true
            << true;
        // The ranges are closed: latitude from -90 to 90 and longitude from -180 to 180, so these
        // end values still count, while 91 and -180.5 below do not.
        QTest::newRow("bounds included")
            << Json { { "latitude", -90 }, { "longitude", 180 } } << true << true << true << true;
        QTest::newRow("latitude 91") << Json { { "latitude", 91 }, { "longitude", 27.56 } } << true
                                     << false << false << false;
        QTest::newRow("longitude -180.5") << Json { { "latitude", 53.9 }, { "longitude", -180.5 } }
                                          << true << false << false << false;
        // A null coordinate makes the stop unusable; it isn't read as 0, which would put the stop
        // on the map at a wrong place.
        QTest::newRow("no longitude") << Json { { "latitude", 53.9 }, { "longitude", nullptr } }
                                      << true << false << false << false;
        QTest::newRow("unreadable") << Json { { "latitude", "north" }, { "longitude", 27.56 } }
                                    << true << false << false << false;
    }
    void mapButtonsByCoordinates()
    {
        QFETCH(Json, coordinates);
        QFETCH(bool, withOfflineMap);
        QFETCH(bool, offlineShown);
        QFETCH(bool, googleShown);
        QFETCH(bool, marker);
        // The row's coordinates replace the defaults in stop(), so this one stop decides whether
        // the day has anything for a map.
        serveDay(
            u"2026-03-29"_s, FakeReply::json(routeOf({ stop(u"t1"_s, u"ORD-1"_s, coordinates) })));
        start(true, withOfflineMap);
        QCOMPARE(!tool(u"routes-offline-map"_s)->isHidden(), offlineShown);
        QCOMPARE(!tool(u"routes-google-map"_s)->isHidden(), googleShown);
        QCOMPARE(card(u"t1"_s)->findChild<QWidget *>(u"route-stop-marker"_s) != nullptr, marker);

        if (googleShown) {
            click(tool(u"routes-google-map"_s));
            auto *map = requireChild<RoutesMapScreen>(screen(), u"routes-map-screen"_s);
            QCOMPARE(map->notice(), u"Ключ карт не настроен. Обратитесь к администратору"_s);
            Q_EMIT map->backRequested();
            // The page goes away some time after the signal, so its removal is awaited before the
            // other button is tried.
            QVERIFY(waitUntil([this] { return !screen()->findChild<RoutesMapScreen *>(); }));
        }
        if (offlineShown) {
            click(tool(u"routes-offline-map"_s));
            QCOMPARE(m_offlineMaps.size(), 1);
            // The shown stops' places, centred on the last position.
            const RoutePoint shown = card(u"t1"_s)->point();
            // The place is taken from the card's parsed point, so the row with a comma compares
            // numbers and not the text that was sent.
            const QList<MapPoint> places { MapPoint { shown.latitude, shown.longitude } };
            QVERIFY(m_offlineMaps.first().points == places);
            // The centre is the fake's position and differs from the stop's 53.9, 27.56, so a map
            // centred on the stop would fail here.
            const MapCentre lastPosition { 53.9023, 27.5619 };
            QVERIFY(m_offlineMaps.first().centre == lastPosition);
            QVERIFY(screen()->findChild<QWidget *>(u"offline-map-page"_s));
        }
    }

    // The route map's page by locale and by what it is given.
    void routesMapPage_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("notice");
        QTest::newRow("ru, key") << QLocale(QLocale::Russian) << true
                                 << u"Ключ карт не настроен. Обратитесь к администратору"_s;
        QTest::newRow("ru, nothing") << QLocale(QLocale::Russian) << false
                                     << u"Нет точек с координатами для отображения на карте"_s;
        QTest::newRow("en, key")
            << QLocale(QLocale::English) << true
            << u"The maps API key is not configured. Contact the administrator"_s;
        QTest::newRow("nl, nothing")
            << QLocale(QLocale::Dutch) << false
            << u"Geen punten met coördinaten om op de kaart weer te geven"_s;
    }
    void routesMapPage()
    {
        QFETCH(QLocale, locale);
        QFETCH(bool, usable);
        QFETCH(QString, notice);
        AppScreenFixture::Options options;
        options.locale = locale;
        options.routes = AppScreenFixture::barePages({ u"installation-routes"_s });
        m_app.start(u"/tasks/routes"_s, options);
        RoutePoint point = RoutePoint::fromJson(stop(u"t1"_s, u"ORD-1"_s));
        // 95 lies beyond the 90 degrees allowed, which leaves the page without a usable stop. No
        // key is configured in these rows either, so they also show that the missing stops are
        // reported ahead of the missing key.
        if (!usable)
            point.latitude = 95;
        // Built directly, without the routes screen. It lives on the stack and is gone when the
        // test returns, before cleanup() stops the app whose container it uses.
        RoutesMapScreen page(*m_app.container, { point });
        QCOMPARE(page.notice(), notice);
    }

    // A failed load empties the list and offers the retry; the words follow the failure.
    void failedLoads_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("text");
        QTest::newRow("403") << u"403"_s << true << u"Нет доступа к маршрутам"_s;
        QTest::newRow("402") << u"402"_s << true
                             << u"Не удалось выполнить операцию, попробуйте позже"_s;
        QTest::newRow("401") << u"401"_s << true << u"Сессия истекла — войдите заново"_s;
        QTest::newRow("429") << u"429"_s << true
                             << u"Сервис временно недоступен, попробуйте позже"_s;
        QTest::newRow("offline")
            << QString() << false
            << u"Маршруты монтажа недоступны без сети. Подключитесь к интернету и повторите."_s;
    }
    void failedLoads()
    {
        QFETCH(QString, failure);
        QFETCH(bool, online);
        QFETCH(QString, text);
        if (!failure.isEmpty())
            serveDay(
                u"2026-03-29"_s, FakeReply::json(Json { { "message", "no" } }, failure.toInt()));
        // Returns for a failed load too, since a failure also ends the loading.
        start(online);
        QCOMPARE(shownCards(), QString());
        QCOMPARE(state()->state(), StateView::State::Error);
        QCOMPARE(state()->title(), text);
        QCOMPARE(state()->retryButton()->text(), u"Повторить"_s);
        // Offline the load fails before a request is sent, so the server sees none.
        QCOMPARE(routeReads().size(), online ? 1 : 0);

        if (!online)
            return;
        serveDay(u"2026-03-29"_s, FakeReply::json(threeStops()));
        click(state()->retryButton());
        QVERIFY(loaded());
        settle();
        QCOMPARE(shownCards(), u"1 ORD-1, 2 ORD-2, 3 ORD-3"_s);
        // The next failure leaves none of them.
        serveDay(u"2026-03-29"_s, FakeReply::json(Json { { "message", "no" } }, 503));
        // Good stops are on show at this point. A refresh that fails must clear them and not leave
        // the old day standing under an error.
        click(tool(u"routes-refresh"_s));
        QVERIFY(loaded());
        settle();
        QCOMPARE(shownCards(), QString());
        QCOMPARE(state()->title(), u"Сервис временно недоступен, попробуйте позже"_s);
    }

    // The failure wording, row by row.
    void failureTable_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("text");
        const auto state
            = [](const QString &text) { return std::make_exception_ptr(StateError(text)); };
        // The body is an empty JSON object, so the wording can come from the status code alone.
        const auto status
            = [](int code) { return std::make_exception_ptr(BackendApiException(code, u"{}"_s)); };
        // The same text that failureTable() passes as the fallback; rows that expect it show that
        // the failure has no wording of its own.
        const QString fallback = u"Запасной текст"_s;
        const QString timeOut = u"Нет связи с сервером — операция не завершена, повторите"_s;
        QTest::newRow("write limit")
            << std::make_exception_ptr(KanbanTimeLimitExceeded()) << timeOut;
        QTest::newRow("request time-out")
            << std::make_exception_ptr(NetworkException(NetworkException::Kind::Timeout, u"t"_s))
            << timeOut;
        QTest::newRow("socket error")
            << std::make_exception_ptr(NetworkException(NetworkException::Kind::Socket, u"s"_s))
            << fallback;
        // The offline texts are known to the screen and pass through as they are, after blanks at
        // both ends are trimmed. State errors it doesn't know, like the one further down, give the
        // fallback, so internal wording stays off the screen.
        QTest::newRow("offline routes, blanks trimmed")
            << state(
                   u"  Маршруты монтажа недоступны без сети. Подключитесь к интернету и повторите.\n"_s)
            << u"Маршруты монтажа недоступны без сети. Подключитесь к интернету и повторите."_s;
        QTest::newRow("offline check-in")
            << state(
                   u"Отметка прибытия недоступна без сети. Подключитесь к интернету и повторите."_s)
            << u"Отметка прибытия недоступна без сети. Подключитесь к интернету и повторите."_s;
        QTest::newRow("offline check-out")
            << state(u"Отметка убытия недоступна без сети. Подключитесь к интернету и повторите."_s)
            << u"Отметка убытия недоступна без сети. Подключитесь к интернету и повторите."_s;
        // An internal English text is replaced by one for the user. "A" and "B" are no real
        // statuses, so the match can't depend on which ones are named.
        QTest::newRow("transition") << state(u"Invalid task status transition: A -> B"_s)
                                    << u"Недопустимый переход статуса задачи — обновите список"_s;
        QTest::newRow("web build") << state(u"Офлайн-режим недоступен в веб-версии: geoCheckin"_s)
                                   << u"Действие доступно только онлайн"_s;
        QTest::newRow("other state error") << state(u"Что-то иное"_s) << fallback;
        QTest::newRow("empty state error") << state(QString()) << fallback;
        QTest::newRow("401") << status(401) << u"Сессия истекла — войдите заново"_s;
        QTest::newRow("403") << status(403) << u"Нет доступа к маршрутам"_s;
        for (const int code : { 429, 500, 502, 503, 504 })
            QTest::addRow("%d", code)
                << status(code) << u"Сервис временно недоступен, попробуйте позже"_s;
        // 501 is in this group although it is a 5xx: of the server errors tested, just 500, 502,
        // 503 and 504 count as a passing outage.
        for (const int code : { 400, 402, 404, 422, 501 })
            QTest::addRow("%d", code)
                << status(code) << u"Не удалось выполнить операцию, попробуйте позже"_s;
        QTest::newRow("anything else")
            << std::make_exception_ptr(std::runtime_error("boom")) << fallback;
    }
    void failureTable()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, text);
        // Called on the class, so the wording is checked without a screen or a server.
        QCOMPARE(InstallationRoutesScreen::errorMessage(failure, u"Запасной текст"_s), text);
    }

    // Narrow windows give the cards larger touch targets.
    void narrowWindowsTakeLargerTargets()
    {
        serveDay(u"2026-03-29"_s, FakeReply::json(threeStops()));
        start();
        QVERIFY(!card(u"t1"_s)->isCompact());
        QCOMPARE(card(u"t1"_s)->checkInButton()->size(), QSize(40, 40));
        // The card switches while the screen is open, with no reload: the same day is shown, and
        // settle() lets the new width reach the cards before they are measured.
        m_app.view->resize(480, 900);
        settle();
        QVERIFY(card(u"t1"_s)->isCompact());
        QCOMPARE(card(u"t1"_s)->checkInButton()->size(), QSize(48, 48));
        QCOMPARE(card(u"t1"_s)->checkInButton()->iconSize(), QSize(28, 28));
    }
};

LAPIDOR_TEST_MAIN(TestInstallationRoutes)
} // namespace tst_installation_routes
#include "tst_installation_routes.moc"
