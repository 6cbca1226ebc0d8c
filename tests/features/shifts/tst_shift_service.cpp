/*
 * Runs the shift data layer against an HTTP server inside the test and checks both what goes over
 * the wire and what comes back as domain values. A test first registers replies on the fake
 * server, then builds a provider container over its address and a chosen session, reads a store or
 * service from it, and runs the returned coroutine to its end. The recorded requests then show
 * which queries and bodies were sent, in which order, and that a refused action posted nothing.
 * Dates are fixed around May 2024 and passed in as the current time, so results don't depend on
 * the day of the run. Local times assume the Berlin time zone, which is set before the first test.
 */
#include "core/async/clock.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/backend_api_exception.h"
#include "core/platform/location_service_provider.h"
#include "core/utils/errors.h"
#include "features/shifts/data/shift_service.h"
#include "features/shifts/data/work_place_stores.h"
#include "features/shifts/data/work_time_providers.h"
#include "features/shifts/domain/shift_corrections.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_location_service.h"
#include "support/fixed_auth.h"
#include "support/run_task.h"
#include "support/signed_in_overrides.h"
#include "support/test_main.h"

#include <QtTest>

#include <ctime>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_shift_service {

namespace {

const QString daysPath = u"/api/timesheet/days"_s;
const QString approvalsPath = u"/api/timesheet/approvals"_s;
// Compared word for word with the message of the StateError, so a change of wording in the service
// has to be repeated here.
const QString approvedText = u"Табель за месяц утверждён — смену не изменить"_s;

// Local time, like the times without an offset in the stored days. With the defaults may(15) is
// 10:00 on 15 May 2024.
DateTime may(int date, int hour = 10, int minute = 0)
{
    return DateTime::local(2024, 5, date, hour, minute);
}

// A stored day with one span still running, since its end is null. The date and the start are
// independent arguments and nothing here checks that they agree. The user id is the one the
// signed-in session sends in its queries.
Json openDay(const QString &date, const char *start)
{
    return Json { { "userId", "u-1" }, { "userName", "Анна Петрова" },
        { "date", date.toStdString() },
        { "spans",
            Json::array({ Json { { "start", start }, { "end", nullptr },
                { "breaks", Json::array() }, { "autoClosed", false } } }) } };
}

// An approved month is a list with one entry, an open month an empty list. The entry names 2024-05
// whatever month was asked for, which is enough where only the presence of an entry counts.
Json approvalsReply(bool approved)
{
    return approved ? Json { { "approvals",
               Json::array({ Json { { "userId", "u-1" }, { "ym", "2024-05" }, { "minutes", 9600 },
                   { "approvedByName", "Босс" } } }) } }
                    : Json { { "approvals", Json::array() } };
}

// A container of the session over the server, with the location service given.
std::unique_ptr<ProviderContainer> containerFor(const QString &baseUrl, AuthState session,
    std::shared_ptr<FakeLocationService> location = std::make_shared<FakeLocationService>())
{
    // The session overrides come first and the location override is added to them. The caller
    // keeps its own pointer to the fake, so it can still change the permission or count the
    // requests after the container is built.
    std::vector<Override> overrides
        = sessionOverrides(baseUrl, u"A1"_s, std::make_shared<FakeClock>(), std::move(session));
    overrides.push_back(
        locationServiceProvider.overrideWithValue(std::shared_ptr<LocationService>(location)));
    return std::make_unique<ProviderContainer>(std::move(overrides));
}

// The text of the failure of a task, "" when it succeeded.
template <typename T> QString failureOf(QCoro::Task<T> task)
{
    // Turns the three expected kinds of failure into text that a test can compare in one line. Any
    // other exception passes through and fails the test. A StateError with an empty message would
    // look the same as success, so an expected failure must have a text.
    try {
        runTask(std::move(task));
    } catch (const StateError &error) {
        return error.message();
    } catch (const BackendApiException &error) {
        return u"HTTP "_s + QString::number(error.statusCode());
    } catch (const TypeError &) {
        return u"TypeError"_s;
    }
    return QString();
}

QList<Json> postedBodies(const FakeBackend &server, const QString &path)
{
    // Keeps the order in which the server recorded the requests; tests that check the order of
    // saving or pick a body by index depend on it.
    QList<Json> bodies;
    for (const RecordedRequest &request : server.requests(u"POST"_s, path))
        bodies.append(jsonParse(request.body));
    return bodies;
}

} // namespace

// Qt Test runs the private slots in order of declaration and calls a slot once for each row of the
// slot with the same name and the ending _data. Tests build their own containers and fakes, so
// nothing recorded in one is seen by the next.
class TestShiftService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot by its name once, before the first test.
    void initTestCase()
    {
        // Expected values depend on the zone: 16:00 UTC on 3 May has to read as 18:00, and one
        // range crosses the spring change of 31 March 2024. tzset makes the C library take up the
        // new value.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void approvalsAskAndRead()
    {
        FakeBackend server;
        // The token is the one containerFor puts into the session, so a request sent without it
        // doesn't count as authorised here.
        server.requireBearerToken(u"A1"_s);
        // Three entries of different quality: a full one without a month, a bare string and an
        // empty object. The string is dropped, the other two survive. 480.7 minutes become 480, so
        // the fraction is cut off; rounding would give 481.
        server.on(u"GET"_s, approvalsPath,
            FakeReply::json(Json { { "approvals",
                Json::array({ Json { { "minutes", 480.7 }, { "userId", "u2" },
                                  { "approvedByName", "Босс" } },
                    "x", Json::object() }) } }));
        const auto container = containerFor(server.baseUrl(), signedInAs(u"ADMIN"_s));
        const auto store = container->read(workTimeStoreProvider);

        const QList<WorkTimeApproval> approvals = runTask(store->approvals(u"2024-05"_s));
        // The empty object is an approval still, of the month asked for: asked with a user's id,
        // a list that is not empty means that user's month is approved.
        QCOMPARE(approvals,
            (QList<WorkTimeApproval> { { u"Босс"_s, 480, u"u2"_s, u"2024-05"_s },
                { QString(), 0, QString(), u"2024-05"_s } }));
        // A user id narrows the query, while an empty id must leave the parameter out altogether.
        // An empty userId= in the query would fail the comparison below.
        runTask(store->approvals(u"2024-05"_s, u"u2"_s));
        runTask(store->approvals(u"2024-05"_s, QString()));
        QStringList queries;
        for (const RecordedRequest &request : server.requests(u"GET"_s, approvalsPath))
            queries.append(request.rawQuery);
        QCOMPARE(
            queries, (QStringList { u"ym=2024-05"_s, u"ym=2024-05&userId=u2"_s, u"ym=2024-05"_s }));

        // A mistyped approval is left out.
        server.on(u"GET"_s, approvalsPath,
            FakeReply::json(Json { { "approvals",
                Json::array({ Json { { "userId", "u1" }, { "minutes", "480" } } }) } }));
        // The minutes are the text "480" here, not a number, and the whole entry goes, unlike the
        // empty object above, whose missing minutes became 0.
        QVERIFY(runTask(store->approvals(u"2024-05"_s)).isEmpty());

        server.on(u"GET"_s, u"/api/timesheet/month"_s,
            FakeReply::json(Json {
                { "days", Json::array({ openDay(u"2024-05-03"_s, "2024-05-03T09:00:00"), 1 }) } }));
        // The bare number 1 in the list is skipped, so one of the two entries is left.
        QCOMPARE(runTask(store->monthDays(u"2024-05"_s)).size(), 1);
        QCOMPARE(server.requests(u"GET"_s, u"/api/timesheet/month"_s).constFirst().rawQuery,
            u"ym=2024-05"_s);
        QVERIFY(server.unexpectedRequests().isEmpty());
    }

    void saveAndApproveSendTheirBodies()
    {
        FakeBackend server;
        server.on(u"POST"_s, daysPath, FakeReply::json(Json { { "ok", true } }));
        server.on(u"POST"_s, u"/api/timesheet/approve"_s, FakeReply::json(Json::object()));
        const auto container = containerFor(server.baseUrl(), signedInAs(u"ADMIN"_s));
        const auto store = container->read(workTimeStoreProvider);

        // The start carries microseconds on purpose: they must reach the server as .123456, while
        // a time with no fraction is written with three digits, as .000.
        WorkDay day = startShift(std::nullopt, {}, {},
            DateTime::local(2024, 5, 3, 9, 12, 30, 123, 456), u"u1"_s, u"Иван"_s);
        // The end is given in UTC and must be stored as local time: 16:00 UTC is 18:00 in Berlin
        // in May.
        day = endShift(day, DateTime::utc(2024, 5, 3, 16));
        runTask(store->save(day));
        runTask(store->approve(WorkTimeApproval { u"Босс"_s, 480, u"u1"_s, u"2024-05"_s }));

        // The day travels twice, as outer fields the server can look up by and as the full day
        // under "data". The id is the user id and the date joined by an underscore. The comparison
        // is of text, so the order of the keys counts too.
        QCOMPARE(jsonDumpString(postedBodies(server, daysPath).constFirst()),
            uR"({"id":"u1_2024-05-03","userId":"u1","date":"2024-05-03","month":"2024-05","userName":"Иван",)"
            uR"("data":{"userId":"u1","userName":"Иван","date":"2024-05-03","month":"2024-05","spans":[)"
            uR"({"start":"2024-05-03T09:12:30.123456","end":"2024-05-03T18:00:00.000","breaks":[],)"
            uR"("autoClosed":false}]}})"_s);
        QCOMPARE(jsonDumpString(postedBodies(server, u"/api/timesheet/approve"_s).constFirst()),
            uR"({"userId":"u1","ym":"2024-05","minutes":480,"approvedByName":"Босс"})"_s);
    }

    void refusedWritesAreStateErrors_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("failure");
        // An empty 409 gets the service's own sentence about a colleague's change, but a message
        // sent by the server takes its place. 403 is translated too. 500 stays a
        // BackendApiException, which failureOf shows as its status code.
        QTest::newRow("conflict") << FakeReply::json(Json::object(), 409)
                                  << u"Данные изменены коллегой — обновите и повторите."_s;
        QTest::newRow("server's words")
            << FakeReply::json(Json { { "message", "Табель утверждён" } }, 409)
            << u"Табель утверждён"_s;
        QTest::newRow("forbidden")
            << FakeReply::json(Json::object(), 403) << u"Нет прав для этого действия."_s;
        QTest::newRow("server failure passes")
            << FakeReply::json(Json::object(), 500) << u"HTTP 500"_s;
    }

    void refusedWritesAreStateErrors()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, failure);
        FakeBackend server;
        // Saving a day and approving a month get the same reply, because both must translate
        // refusals in the same way.
        server.on(u"POST"_s, daysPath, reply);
        server.on(u"POST"_s, u"/api/timesheet/approve"_s, reply);
        const auto container = containerFor(server.baseUrl(), signedInAs(u"ADMIN"_s));
        const auto store = container->read(workTimeStoreProvider);
        QCOMPARE(failureOf(store->save(WorkDay { u"u1"_s, {}, u"2024-05-03"_s, {} })), failure);
        QCOMPARE(
            failureOf(store->approve(WorkTimeApproval { {}, 1, u"u1"_s, u"2024-05"_s })), failure);
    }

    void officeAndScheduleSettings()
    {
        FakeBackend server;
        // The replies are handed out one per load, in this order. The integer 53 is accepted as a
        // latitude, the text "53" is not, and a null value means that no office is set. The last
        // two load as an empty optional, not as an error.
        server.onSequence(u"GET"_s, u"/api/settings/officeLocation"_s,
            { FakeReply::json(Json { { "value", Json { { "lat", 53 }, { "lng", 27.55 } } } }),
                FakeReply::json(Json { { "value", Json { { "lat", "53" }, { "lng", 27.55 } } } }),
                FakeReply::json(Json { { "value", nullptr } }) });
        server.on(u"PUT"_s, u"/api/settings/officeLocation"_s, FakeReply::json(Json::object()));
        // The slash in the user id u/7 has to arrive as %2F; unescaped it would split the key into
        // two path segments. The second reply has a space after the pattern, and "5/2 " is not
        // taken for "5/2".
        server.onSequence(u"GET"_s, u"/api/settings/workSchedule_u%2F7"_s,
            { FakeReply::json(Json { { "value", Json { { "pattern", "5/2" } } } }),
                FakeReply::json(Json { { "value", Json { { "pattern", "5/2 " } } } }) });
        server.on(u"PUT"_s, u"/api/settings/workSchedule_u%2F7"_s, FakeReply::json(Json::object()));
        const auto container = containerFor(server.baseUrl(), signedInAs(u"ADMIN"_s));

        const auto offices = container->read(officeLocationStoreProvider);
        QCOMPARE(runTask(offices->load()), std::optional(OfficeLocation { 53, 27.55 }));
        QVERIFY(!runTask(offices->load()));
        QVERIFY(!runTask(offices->load()));
        runTask(offices->save(OfficeLocation { 53.9, 27.5 }));
        // Compared as raw bytes, so the value wrapper, the order of the keys and the number format
        // are all fixed by this line.
        QCOMPARE(server.requests(u"PUT"_s, u"/api/settings/officeLocation"_s).constFirst().body,
            R"({"value":{"lat":53.9,"lng":27.5}})"_ba);

        const auto schedules = container->read(workScheduleStoreProvider);
        QCOMPARE(BackendWorkScheduleStore::keyFor(u"u7"_s), u"workSchedule_u7"_s);
        // The stored schedule has no anchor, and it loads with an empty one instead of being
        // rejected.
        QCOMPARE(runTask(schedules->load(u"u/7"_s)),
            std::optional(WorkSchedule { SchedulePattern::fiveTwo, {} }));
        QVERIFY(!runTask(schedules->load(u"u/7"_s)));
        runTask(schedules->save(
            u"u/7"_s, WorkSchedule { SchedulePattern::twoTwo, DateTime::local(2024, 5, 6) }));
        // The anchor is written as local time without an offset, so midnight stays midnight in the
        // stored text.
        QCOMPARE(server.requests(u"PUT"_s, u"/api/settings/workSchedule_u%2F7"_s).constFirst().body,
            R"({"value":{"pattern":"2/2","anchor":"2024-05-06T00:00:00.000"}})"_ba);
        QVERIFY(server.unexpectedRequests().isEmpty());
    }

    void devicePosition_data()
    {
        QTest::addColumn<int>("permission");
        QTest::addColumn<int>("afterRequest"); // -1 leaves it
        QTest::addColumn<int>("failure"); // -1 for none
        QTest::addColumn<bool>("located");
        QTest::addColumn<int>("requests");
        const int granted = int(LocationPermission::Granted);
        const int denied = int(LocationPermission::Denied);
        const int forever = int(LocationPermission::DeniedForever);
        // The last column counts how often the user is asked for permission: once when it is
        // denied but may still be granted, and not at all when it is granted already or denied for
        // good.
        QTest::newRow("granted") << granted << -1 << -1 << true << 0;
        QTest::newRow("granted on asking") << denied << granted << -1 << true << 1;
        QTest::newRow("declined on asking") << denied << denied << -1 << false << 1;
        QTest::newRow("denied for good on asking") << denied << forever << -1 << false << 1;
        QTest::newRow("denied for good is not asked") << forever << -1 << -1 << false << 0;
        QTest::newRow("no fix in time")
            << granted << -1 << int(LocationError::Kind::Timeout) << false << 0;
        QTest::newRow("service off")
            << granted << -1 << int(LocationError::Kind::ServiceDisabled) << false << 0;
    }

    void devicePosition()
    {
        QFETCH(int, permission);
        QFETCH(int, afterRequest);
        QFETCH(int, failure);
        QFETCH(bool, located);
        QFETCH(int, requests);
        auto service = std::make_shared<FakeLocationService>();
        service->permission = LocationPermission(permission);
        // -1 leaves the fake's own default in place. This works as long as the enumerators used in
        // the rows are not negative.
        if (afterRequest >= 0)
            service->afterRequest = LocationPermission(afterRequest);
        if (failure >= 0)
            service->failure = LocationError::Kind(failure);
        // Finding the position needs no server, so the address is one that can't be reached.
        const auto container
            = containerFor(unreachableBaseUrl(), signedInAs(u"MANAGER"_s), service);
        const auto location = container->read(deviceLocationProvider);
        QVERIFY(location);
        // A refused permission, a timeout and a switched-off service all end as an empty optional.
        // None of them may throw, since starting a shift has to work without a position.
        const std::optional<DevicePosition> position = runTask(location->current());
        QCOMPARE(position.has_value(), located);
        if (located)
            QCOMPARE(*position, (DevicePosition { 53.9023, 27.5619 }));
        QCOMPARE(service->permissionRequests, requests);
        // Checks that a fix is asked for with a limit of five seconds. When no fix was requested
        // the list is empty and the loop checks nothing.
        for (const Milliseconds limit : std::as_const(service->fixLimits))
            QCOMPARE(limit, Milliseconds(5000));
    }

    void loadRange_data()
    {
        QTest::addColumn<DateTime>("now");
        QTest::addColumn<QString>("query");
        // The range starts 31 days before now: 15 May less 31 days is 14 April. That reaches past
        // the first of the month on any date; on 31 May it still gives 30 April. It also brings in
        // late days of the month before, where a shift may have been left open.
        QTest::newRow("mid-month") << may(15) << u"userId=u-1&from=2024-04-14&to=2024-05-15"_s;
        QTest::newRow("month's end") << may(31) << u"userId=u-1&from=2024-04-30&to=2024-05-31"_s;
        QTest::newRow("first of the month")
            << DateTime::local(2024, 3, 1, 9) << u"userId=u-1&from=2024-01-30&to=2024-03-01"_s;
        // 31 × 24 hours back over the spring change reach the evening before.
        QTest::newRow("over daylight saving")
            << DateTime::local(2024, 4, 1, 0, 30) << u"userId=u-1&from=2024-02-29&to=2024-04-01"_s;
    }

    void loadRange()
    {
        QFETCH(DateTime, now);
        QFETCH(QString, query);
        FakeBackend server;
        server.on(u"GET"_s, daysPath, FakeReply::json(Json { { "days", Json::array() } }));
        server.on(u"GET"_s, approvalsPath, FakeReply::json(approvalsReply(false)));
        const auto container = containerFor(server.baseUrl(), signedInAs(u"MANAGER"_s));
        const ShiftLoad load = runTask(container->read(shiftServiceProvider)->load(now));
        QVERIFY(load.month.isEmpty() && !load.today && !load.monthApproved);
        QCOMPARE(server.requests(u"GET"_s, daysPath).constFirst().rawQuery, query);
        // Only the month of now is checked for approval, although the days asked for reach into
        // the month before.
        QCOMPARE(server.requests(u"GET"_s, approvalsPath).constFirst().rawQuery,
            u"ym=%1&userId=u-1"_s.arg(monthKey(now)));
    }

    void loadClosesForgottenShiftsInDateOrder()
    {
        FakeBackend server;
        // Stored newest first, so that saving in date order can't come from the order of the
        // reply. The shift of 15 May is from the day of the load and must stay open.
        std::vector<Json> stored { openDay(u"2024-05-15"_s, "2024-05-15T08:00:00"),
            openDay(u"2024-05-12"_s, "2024-05-12T09:12:00"),
            openDay(u"2024-04-30"_s, "2024-04-30T19:30:00") };
        server.on(u"GET"_s, daysPath, [&stored](const RecordedRequest &) {
            return FakeReply::json(Json { { "days", Json(stored) } });
        });
        // Acts as a small database: a saved day replaces the stored one with the same date, taken
        // from "data", where the full day is. The second load below relies on this to see the
        // closed shifts.
        server.on(u"POST"_s, daysPath, [&stored](const RecordedRequest &request) {
            const Json body = jsonParse(request.body);
            for (Json &day : stored) {
                if (day["date"] == body["date"])
                    day = body["data"];
            }
            return FakeReply::json(Json { { "ok", true } });
        });
        // Approved: closing a forgotten shift is let through all the same.
        server.on(u"GET"_s, approvalsPath, FakeReply::json(approvalsReply(true)));
        const auto container = containerFor(server.baseUrl(), signedInAs(u"MANAGER"_s));
        const auto service = container->read(shiftServiceProvider);

        const ShiftLoad load = runTask(service->load(may(15)));
        QCOMPARE(load.autoClosed.size(), 2);
        QCOMPARE(load.autoClosed[0].date, u"2024-04-30"_s);
        // The closing time depends on the start. The shift begun at 09:12 ends at 18:00 of its
        // day; the one begun at 19:30 is already past that hour and ends at 23:59:59.
        QCOMPARE(load.autoClosed[0].spans[0].end,
            std::optional(DateTime::local(2024, 4, 30, 23, 59, 59)));
        QCOMPARE(load.autoClosed[1].spans[0].end, std::optional(may(12, 18)));
        QVERIFY(load.autoClosed[1].spans[0].autoClosed);
        QStringList saved;
        for (const Json &body : postedBodies(server, daysPath))
            saved.append(asString(body["date"]));
        QCOMPARE(saved, (QStringList { u"2024-04-30"_s, u"2024-05-12"_s }));
        // 30 April was loaded and closed but belongs to another month, so only 12 and 15 May are
        // left. The month holds the closed version of 12 May, not the one first read.
        QCOMPARE(load.month.size(), 2);
        QCOMPARE(load.month[0], load.autoClosed[1]);
        QCOMPARE(load.today->date, u"2024-05-15"_s);
        QVERIFY(load.today->openSpan());
        QVERIFY(load.monthApproved);

        // The next load finds them closed.
        const ShiftLoad again = runTask(service->load(may(15, 11)));
        QVERIFY(again.autoClosed.isEmpty());
        // Still the two saves of the first load: closing must not repeat on every load.
        QCOMPARE(server.requests(u"POST"_s, daysPath).size(), 2);
    }

    void actionsInAnApprovedMonthAreRefusedFirst()
    {
        FakeBackend server;
        server.on(u"GET"_s, approvalsPath, FakeReply::json(approvalsReply(true)));
        auto location = std::make_shared<FakeLocationService>();
        const auto container = containerFor(server.baseUrl(), signedInAs(u"MANAGER"_s), location);
        const auto service = container->read(shiftServiceProvider);
        const WorkDay today = *WorkDay::fromMap(openDay(u"2024-05-15"_s, "2024-05-15T08:00:00"));

        QCOMPARE(failureOf(service->start(std::nullopt, may(15))), approvedText);
        QCOMPARE(location->fixLimits.size(), 1); // the position was asked before the refusal
        // There is no day to pause, yet the answer is the approved month and not a shift that was
        // never started: approval is checked before the state of the day.
        QCOMPARE(failureOf(service->pause(std::nullopt, may(15), u"lunch"_s)), approvedText);
        QCOMPARE(failureOf(service->resume(today, may(15))), approvedText);
        QCOMPARE(failureOf(service->finish(today, may(15))), approvedText);
        QCOMPARE(server.requests(u"POST"_s, daysPath).size(), 0);
    }

    void actionsSaveTheWholeDay()
    {
        FakeBackend server;
        server.on(u"GET"_s, approvalsPath, FakeReply::json(approvalsReply(false)));
        server.on(u"POST"_s, daysPath, FakeReply::json(Json::object()));
        auto location = std::make_shared<FakeLocationService>();
        // Denied before and after asking, so the service asks, is refused and goes on without
        // coordinates.
        location->permission = LocationPermission::Denied;
        location->afterRequest = LocationPermission::Denied;
        const auto container = containerFor(server.baseUrl(), signedInAs(u"MANAGER"_s), location);
        const auto service = container->read(shiftServiceProvider);

        // Without the permission the span starts without a position.
        const WorkDay started = runTask(service->start(std::nullopt, may(15, 9)));
        // No day was passed in and the name is on the new one all the same; it comes from the
        // session.
        QCOMPARE(started.userName, u"Анна Петрова"_s);
        QVERIFY(!started.spans[0].startLat);
        // Starting again saves the day unchanged.
        QCOMPARE(runTask(service->start(started, may(15, 9, 30))), started);
        const WorkDay meeting = runTask(service->pause(started, may(15, 11), u"meeting"_s));
        QCOMPARE(meeting.spans[0].breaks[0].kind, u"meeting"_s);
        const WorkDay back = runTask(service->resume(meeting, may(15, 12)));
        const WorkDay done = runTask(service->finish(back, may(15, 18)));
        QCOMPARE(done.spans[0].end, std::optional(may(15, 18)));
        QVERIFY(!done.spans[0].autoClosed);
        const QList<Json> bodies = postedBodies(server, daysPath);
        // Start, repeated start, pause, resume and finish each post once. The first two bodies are
        // equal because the repeated start changes nothing.
        QCOMPARE(bodies.size(), 5);
        QCOMPARE(bodies[1], bodies[0]);
        // Reading the last body back gives exactly the day that finish returned, so the caller can
        // show the result without loading again.
        QCOMPARE(WorkDay::fromMap(bodies[4]["data"]), std::optional(done));

        QCOMPARE(
            failureOf(service->pause(std::nullopt, may(15), u"lunch"_s)), u"Смена не начата"_s);
        // The day exists but its only span has ended, which counts the same as no shift. Neither
        // refusal may post, so the count stays at five.
        QCOMPARE(failureOf(service->finish(done, may(15, 19))), u"Смена не начата"_s);
        QCOMPARE(server.requests(u"POST"_s, daysPath).size(), 5);
    }

    // The day an action gets is the page's last load; after midnight only a shift that still
    // runs keeps it, anything else works on the day stored for the date of now.
    void actionsAfterMidnightWorkOnTheCurrentDay()
    {
        FakeBackend server;
        Json closed14 = openDay(u"2024-05-14"_s, "2024-05-14T09:00:00");
        closed14["spans"][0]["end"] = "2024-05-14T18:00:00";
        // Begun and ended on another device after midnight.
        Json other15 = openDay(u"2024-05-15"_s, "2024-05-15T00:01:00");
        other15["spans"][0]["end"] = "2024-05-15T00:05:00";
        // The reply holds both days whatever range is asked for, so the service has to pick the
        // right one by its date.
        server.on(u"GET"_s, daysPath,
            FakeReply::json(Json { { "days", Json::array({ closed14, other15 }) } }));
        server.on(u"GET"_s, approvalsPath, FakeReply::json(approvalsReply(false)));
        server.on(u"POST"_s, daysPath, FakeReply::json(Json::object()));
        const auto container = containerFor(server.baseUrl(), signedInAs(u"MANAGER"_s));
        const auto service = container->read(shiftServiceProvider);

        // Loaded at 23:50, started at 00:10: on the 15th, after the span stored there.
        const WorkDay started
            = runTask(service->start(*WorkDay::fromMap(closed14), may(15, 0, 10)));
        QCOMPARE(started.date, u"2024-05-15"_s);
        // One span is the stored one that ended at 00:05, the other is new. Building on the day
        // passed in, or on an empty one, would have lost the stored span when the whole day was
        // saved.
        QCOMPARE(started.spans.size(), 2);
        QCOMPARE(started.spans[1].start, may(15, 0, 10));
        QVERIFY(!started.spans[1].end);
        // The reading covers yesterday as well as today.
        QCOMPARE(server.requests(u"GET"_s, daysPath).constFirst().rawQuery,
            u"userId=u-1&from=2024-05-14&to=2024-05-15"_s);

        // A shift begun at 22:30 ends at 01:00 on its own date, without reading again.
        const WorkDay running = *WorkDay::fromMap(openDay(u"2024-05-14"_s, "2024-05-14T22:30:00"));
        const WorkDay finished = runTask(service->finish(running, may(15, 1)));
        QCOMPARE(finished.date, u"2024-05-14"_s);
        QCOMPARE(finished.spans[0].end, std::optional(may(15, 1)));
        QVERIFY(!finished.spans[0].autoClosed);
        // Still the one reading made by start. A shift of two and a half hours that still runs is
        // used as it was passed in.
        QCOMPARE(server.requests(u"GET"_s, daysPath).size(), 1);

        // One open since 09:00 the day before is past a shift's reach: no shift to pause.
        const WorkDay forgotten
            = *WorkDay::fromMap(openDay(u"2024-05-14"_s, "2024-05-14T09:00:00"));
        // From 09:00 to 01:00 is 16 hours, so the day passed in is dropped and the stored 15 May
        // is used. Its span has ended, hence the refusal.
        QCOMPARE(
            failureOf(service->pause(forgotten, may(15, 1), u"lunch"_s)), u"Смена не начата"_s);
        QCOMPARE(postedBodies(server, daysPath).size(), 2);
    }

    void correctionsReadTheDayAgain()
    {
        FakeBackend server;
        // April is approved and May is not, decided by the query alone. The reply for April still
        // names May in its entry, so the presence of an entry is what makes the month approved.
        server.on(u"GET"_s, approvalsPath, [](const RecordedRequest &request) {
            return FakeReply::json(approvalsReply(request.rawQuery.contains(u"2024-04"_s)));
        });
        server.on(u"GET"_s, daysPath,
            FakeReply::json(Json { { "days",
                Json::array({ openDay(u"2024-05-02"_s, "2024-05-02T09:00:00"),
                    openDay(u"2024-05-03"_s, "2024-05-03T09:00:00") }) } }));
        server.on(u"POST"_s, daysPath, FakeReply::json(Json::object()));
        const auto container = containerFor(server.baseUrl(), signedInAs(u"ADMIN"_s));
        const auto correction = container->read(shiftCorrectionProvider);
        QVERIFY(correction);
        const CorrectionNote note { u"Анна Петрова"_s, may(4), u"забыла"_s };
        // Works on the day the service has just read, not on one held by the caller. It keeps the
        // start of the first span and moves the end to 18:00. It relies on the day being there,
        // which holds for the stored 3 May.
        const auto closeAtSix = [&note](const std::optional<WorkDay> &day) {
            return editSpan(*day, 0, day->spans[0].start, DateTime::local(2024, 5, 3, 18), note);
        };

        // An approved month is refused before the day is read.
        QCOMPARE(
            failureOf(correction->correct(u"u-1"_s, u"2024-04-30"_s, closeAtSix)), approvedText);
        QCOMPARE(server.requests(u"GET"_s, daysPath).size(), 0);
        QVERIFY(runTask(correction->isApproved(u"u-1"_s, u"2024-04"_s)));
        QVERIFY(!runTask(correction->isApproved(u"u-1"_s, u"2024-05"_s)));

        const WorkDay corrected
            = runTask(correction->correct(u"u-1"_s, u"2024-05-03"_s, closeAtSix));
        QCOMPARE(corrected.date, u"2024-05-03"_s);
        // The correction leaves one record on the span, so a changed time can be told from one
        // that was clocked.
        QCOMPARE(corrected.spans[0].edits.size(), 1);
        // A correction asks for a single date, yet the reply also holds 2 May, listed first. The
        // service must match the date rather than take the first entry.
        QCOMPARE(server.requests(u"GET"_s, daysPath).constLast().rawQuery,
            u"userId=u-1&from=2024-05-03&to=2024-05-03"_s);
        QCOMPARE(WorkDay::fromMap(postedBodies(server, daysPath).constFirst()["data"]),
            std::optional(corrected));

        // A refused rule saves nothing.
        QCOMPARE(failureOf(correction->correct(u"u-1"_s, u"2024-05-03"_s,
                     [&note](const std::optional<WorkDay> &day) {
                         return editSpan(*day, 4, may(3, 9), may(3, 10), note);
                     })),
            u"Смена не найдена"_s);
        // There is no span with index 4, so the rule throws before anything is sent. The one post
        // is from the accepted correction above.
        QCOMPARE(server.requests(u"POST"_s, daysPath).size(), 1);
    }

    void monthOfAsksUpToTheRealLastDay_data()
    {
        QTest::addColumn<QString>("ym");
        QTest::addColumn<QString>("to");
        // The end of the range is the true last day of the month, so a fixed 31 won't do: February
        // has 29 days in 2024 and 28 in 2023.
        QTest::newRow("leap February") << u"2024-02"_s << u"2024-02-29"_s;
        QTest::newRow("February") << u"2023-02"_s << u"2023-02-28"_s;
        QTest::newRow("April") << u"2024-04"_s << u"2024-04-30"_s;
        QTest::newRow("May") << u"2024-05"_s << u"2024-05-31"_s;
    }

    void monthOfAsksUpToTheRealLastDay()
    {
        QFETCH(QString, ym);
        QFETCH(QString, to);
        FakeBackend server;
        // The 9th is sent before the 2nd, so the list must come back sorted. The starts stay in
        // May for every row, which shows that the date field alone places a day.
        server.on(u"GET"_s, daysPath,
            FakeReply::json(Json { { "days",
                Json::array({ openDay(ym + u"-09"_s, "2024-05-09T09:00:00"),
                    openDay(ym + u"-02"_s, "2024-05-02T09:00:00") }) } }));
        const auto container = containerFor(server.baseUrl(), signedInAs(u"ADMIN"_s));
        const QList<WorkDay> days
            = runTask(container->read(shiftCorrectionProvider)->monthOf(u"u7"_s, ym));
        QCOMPARE(days[0].date, ym + u"-02"_s);
        QCOMPARE(server.requests(u"GET"_s, daysPath).constFirst().rawQuery,
            u"userId=u7&from=%1-01&to=%2"_s.arg(ym, to));
    }

    void servicesFollowTheSession()
    {
        // Without a session there is no shift service at all, so a caller has to test the pointer
        // it reads. Corrections need more than being signed in: of the two roles tried here,
        // MANAGER gets none and ADMIN does.
        QVERIFY(
            !containerFor(unreachableBaseUrl(), AuthState::cleared())->read(shiftServiceProvider));
        QVERIFY(!containerFor(unreachableBaseUrl(), signedInAs(u"MANAGER"_s))
                     ->read(shiftCorrectionProvider));
        QVERIFY(containerFor(unreachableBaseUrl(), signedInAs(u"MANAGER"_s))
                    ->read(shiftServiceProvider));
        QVERIFY(containerFor(unreachableBaseUrl(), signedInAs(u"ADMIN"_s))
                    ->read(shiftCorrectionProvider));
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestShiftService)
} // namespace tst_shift_service
#include "tst_shift_service.moc"
