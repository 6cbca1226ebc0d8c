/*
 * Tests the work-time model end to end: reading days from JSON and writing them back, starting and
 * ending shifts, closing forgotten ones, summing a month's timesheet, correcting past spans and
 * planning days. Expected values are local wall-clock times, so initTestCase fixes the zone before
 * the other slots run, and shiftsAcrossMidnight puts its own zone over that. Small builders supply
 * days as JSON or as values, mostly on 3 May 2024. Tests of the store go through a provider
 * container to a fake HTTP server; the rest call the domain functions directly and pass the
 * current time in as an argument.
 */
#include "core/async/clock.h"
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/backend_api_exception.h"
#include "core/utils/errors.h"
#include "features/shifts/data/backend_work_time_store.h"
#include "features/shifts/data/work_time_providers.h"
#include "features/shifts/domain/shift_corrections.h"
#include "features/shifts/domain/timesheet.h"
#include "features/shifts/domain/work_day.h"
#include "features/shifts/domain/work_place.h"
#include "features/shifts/domain/work_schedule.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fixed_auth.h"
#include "support/run_task.h"
#include "support/signed_in_overrides.h"
#include "support/test_main.h"
#include "support/time_zone_scope.h"

#include <QtTest>

#include <cmath>
#include <ctime>
#include <functional>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_work_time {

namespace {

// Used both to register the fake reply and to look up recorded requests, so the two cannot drift
// apart.
const QString daysPath = u"/api/timesheet/days"_s;

// Leaving out end gives a JSON null, which reads as an open span. No edits or start coordinates
// are written, so tests that need those keys add them to the returned object.
Json span(const char *start, Json end = nullptr)
{
    return Json { { "start", start }, { "end", end }, { "breaks", Json::array() },
        { "autoClosed", false } };
}

// The parameters are Json and not strings so that rows can pass a wrong type, such as the number
// 42 as a user id. The month is fixed text and does not follow date, so a caller with another
// month has to set it.
Json day(Json userId, Json date, Json spans = Json::array())
{
    return Json { { "userId", userId }, { "userName", "Иван" }, { "date", date },
        { "month", "2024-05" }, { "spans", spans } };
}

// 3 May 2024 at the local wall-clock time.
DateTime at(int hour, int minute = 0)
{
    return DateTime::local(2024, 5, 3, hour, minute);
}

// Sets just times and breaks; autoClosed, edits and the start position keep the defaults of
// WorkSpan, which tests change afterwards where they matter.
WorkSpan spanOf(DateTime start, std::optional<DateTime> end, QList<WorkBreak> breaks)
{
    WorkSpan span;
    span.start = start;
    span.end = end;
    span.breaks = std::move(breaks);
    return span;
}

// The stamp of 20:00 is also the "now" of a correction: a break added to a span that is still open
// may not reach past it, which is why 15:00–21:00 is refused in correctionRefusals.
CorrectionNote noteFor(const QString &reason)
{
    return CorrectionNote { u"Иван"_s, at(20), reason };
}

using CorrectionCall = std::function<WorkDay(const WorkDay &)>;

// 09:00–12:00 with a lunch 10:00–11:00 and a meeting 11:00–11:30, closed as forgotten and
// started in the office; then 14:00 still open.
WorkDay correctedDay()
{
    // The correction tests address this day by index: span 0 is the closed morning with lunch as
    // break 0 and the meeting as break 1, span 1 is the open afternoon. The two breaks touch at
    // 11:00, so the fixture itself depends on touching breaks not counting as an overlap.
    WorkSpan morning = spanOf(at(9), at(12),
        { WorkBreak { at(10), at(11), u"lunch"_s },
            WorkBreak { at(11), at(11, 30), u"meeting"_s } });
    morning.autoClosed = true;
    morning.startLat = 53.9;
    morning.startLng = 27.5;
    return WorkDay { u"u1"_s, u"Иван"_s, u"2024-05-03"_s, { morning, spanOf(at(14), {}, {}) } };
}

// A container talking to baseUrl with a stored token, signed in as session says.
std::unique_ptr<ProviderContainer> containerFor(const QString &baseUrl, AuthState session)
{
    // The token A1 has to match the one userDaysAskTheServer makes the server require. Each
    // container gets its own FakeClock, so no time is shared between tests.
    return std::make_unique<ProviderContainer>(
        sessionOverrides(baseUrl, u"A1"_s, std::make_shared<FakeClock>(), std::move(session)));
}

// A map read through the reader, or the kind of its failure.
QString readFailure(const Json &map)
{
    // The value read is dropped, so an empty result means only that no TypeError came: both a day
    // and a nullopt end there. An exception of another type passes through and fails the calling
    // test.
    try {
        (void)WorkDay::fromMap(map);
    } catch (const TypeError &) {
        return u"TypeError"_s;
    }
    return QString();
}

} // namespace

class TestWorkTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Day keys are local dates: a zone east of UTC with daylight saving.
        qputenv("TZ", "Europe/Berlin");
        // Changing TZ alone need not reach the C library once it has loaded a zone; tzset makes it
        // read the variable again. In May this zone is two hours ahead of UTC, the offset behind
        // the UTC rows further down.
        tzset();
    }

    // Puts readable and unreadable entries side by side in the same lists and checks that the bad
    // ones are dropped singly while their neighbours survive in order. Five span entries leave
    // two, four breaks leave two, three edits leave one.
    void dayReadsWithEverySkip()
    {
        // The kind is in capitals on purpose: the read is expected to give the plain "lunch". The
        // end has no fraction of a second, so both ways of writing a time are covered.
        Json lunch { { "start", "2024-05-03T13:00:00.000" }, { "end", "2024-05-03T14:00:00" },
            { "kind", "LUNCH" } };
        Json meeting { { "start", "2024-05-03T15:00:00.000" }, { "end", nullptr },
            { "kind", "meeting" } };
        // An edit needs a readable "at" and a reason to survive. The rest may be missing in
        // substance: the null byName becomes an empty string, and the unreadable prevEnd becomes
        // no value without costing the whole edit.
        Json edit { { "at", "2024-05-04T10:00:00.000" }, { "byName", nullptr },
            { "reason", "забыл отметиться" }, { "prevStart", "2024-05-03T09:30:00.000" },
            { "prevEnd", "нет" }, { "breakEdit", true }, { "breakBefore", nullptr },
            { "breakAfter", lunch } };
        Json first = span("2024-05-03T09:00:00.000", "2024-05-03T18:00:00.000");
        // Two of these four go: the object without a start and the bare text "x". The meeting
        // stays, since a null end just means the break is still running.
        first["breaks"]
            = Json::array({ lunch, Json { { "end", "2024-05-03T12:00:00" } }, "x", meeting });
        first["autoClosed"] = true;
        // The second entry has no reason and the third has a time that does not parse, so edits
        // ends up with one element.
        first["edits"] = Json::array({ edit, Json { { "at", "2024-05-04T10:00:00" } },
            Json { { "at", "вчера" }, { "reason", "r" } } });
        // A whole number on purpose: JSON integers must be accepted for a coordinate and come out
        // as 53.0.
        first["startLat"] = 53;
        first["startLng"] = 27.5;
        // An end that does not parse leaves the span open instead of dropping it, unlike an
        // unreadable start. Likewise the text "true" is not a truth value and reads as false,
        // without a TypeError.
        Json second = span("2024-05-03T19:00:00.000", "не дата");
        second["autoClosed"] = "true";
        // Dropped here are the object without a start, the number 7 and the span whose start is "3
        // мая". What remains is first and second, at indexes 0 and 1.
        Json map = day("u42", "2024-05-03",
            Json::array(
                { first, Json { { "end", "2024-05-03T10:00:00" } }, 7, second, span("3 мая") }));
        map.erase("userName");

        const std::optional<WorkDay> read = WorkDay::fromMap(map);
        QVERIFY(read);
        QCOMPARE(read->userId, u"u42"_s);
        QCOMPARE(read->userName, QString());
        QCOMPARE(read->date, u"2024-05-03"_s);
        QCOMPARE(read->spans.size(), 2);

        const WorkSpan &worked = read->spans[0];
        QCOMPARE(worked.start, DateTime::local(2024, 5, 3, 9));
        QCOMPARE(worked.end, std::optional(DateTime::local(2024, 5, 3, 18)));
        QVERIFY(worked.autoClosed);
        QCOMPARE(worked.startLat, std::optional(53.0));
        QCOMPARE(worked.startLng, std::optional(27.5));
        QCOMPARE(worked.breaks.size(), 2);
        QCOMPARE(worked.breaks[0].kind, u"lunch"_s);
        QCOMPARE(worked.breaks[0].end, std::optional(DateTime::local(2024, 5, 3, 14)));
        QCOMPARE(worked.breaks[1].kind, u"meeting"_s);
        QVERIFY(!worked.breaks[1].end);
        QCOMPARE(worked.edits.size(), 1);
        const WorkSpanEdit &correction = worked.edits[0];
        QCOMPARE(correction.at, DateTime::local(2024, 5, 4, 10));
        QCOMPARE(correction.byName, QString());
        QCOMPARE(correction.reason, u"забыл отметиться"_s);
        QCOMPARE(correction.prevStart, std::optional(DateTime::local(2024, 5, 3, 9, 30)));
        QVERIFY(!correction.prevEnd);
        QVERIFY(correction.breakEdit);
        QVERIFY(!correction.breakBefore);
        // Both sides come from the same lunch object, so a break inside an edit has to be read by
        // the same rules as a break of the span, including its kind.
        QCOMPARE(correction.breakAfter, std::optional(worked.breaks[0]));

        const WorkSpan &evening = read->spans[1];
        QCOMPARE(evening.start, DateTime::local(2024, 5, 3, 19));
        QVERIFY(!evening.end);
        QVERIFY(!evening.autoClosed);
        QVERIFY(!evening.startLat && !evening.startLng);
        QVERIFY(evening.edits.isEmpty());

        // A zone in the text is read as that instant.
        const std::optional<WorkDay> zoned = WorkDay::fromMap(
            day("u1", "2024-05-03", Json::array({ span("2024-05-03T07:00:00Z") })));
        // 07:00Z is 09:00 in Berlin in May, so the comparison shows the offset was applied and not
        // cut off.
        QCOMPARE(zoned->spans[0].start.toLocal(), DateTime::local(2024, 5, 3, 9));
    }

    // The two required keys: a user id and a date that are both text, with date texts of 8 and 11
    // characters refused. Failing these gives an empty result, whereas a mistyped optional key
    // throws; the next pair of slots covers that other outcome.
    void dayThatDoesNotRead_data()
    {
        QTest::addColumn<Json>("map");
        QTest::newRow("date of 8 characters") << day("u1", "2024-5-3");
        QTest::newRow("date of 11 characters") << day("u1", "2024-05-031");
        QTest::newRow("date no text") << day("u1", 20240503);
        QTest::newRow("user id no text") << day(42, "2024-05-03");
        QTest::newRow("user id null") << day(nullptr, "2024-05-03");
        Json noUser = day("u1", "2024-05-03");
        noUser.erase("userId");
        QTest::newRow("user id missing") << noUser;
        QTest::newRow("no object") << Json::array({ day("u1", "2024-05-03") });
    }

    void dayThatDoesNotRead()
    {
        QFETCH(Json, map);
        // The refusal must be a returned nullopt. An exception here would fail the row, which
        // keeps the two kinds of failure apart.
        QVERIFY(!WorkDay::fromMap(map));
    }

    // For optional keys null counts as absent, while a value of the wrong type throws TypeError.
    // The failure column is empty where the read goes through.
    void mistypedOptionalKeyFailsTheRead_data()
    {
        QTest::addColumn<Json>("map");
        QTest::addColumn<QString>("failure");
        // The same object is altered and reused for the next row; that works because the row
        // stores its own copy when the value is streamed in.
        Json named = day("u1", "2024-05-03");
        named["userName"] = 5;
        QTest::newRow("user name a number") << named << u"TypeError"_s;
        named["userName"] = nullptr;
        QTest::newRow("user name null") << named << QString();
        Json located = span("2024-05-03T09:00:00");
        located["startLat"] = "53.9";
        QTest::newRow("latitude a text")
            << day("u1", "2024-05-03", Json::array({ located })) << u"TypeError"_s;
        // The bad latitude is cleared first, so the longitude alone can be what makes this row
        // fail.
        located["startLat"] = nullptr;
        located["startLng"] = true;
        QTest::newRow("longitude a truth value")
            << day("u1", "2024-05-03", Json::array({ located })) << u"TypeError"_s;
        // Also in a span that is dropped for want of a start.
        Json startless { { "startLat", "x" } };
        QTest::newRow("latitude of a dropped span")
            << day("u1", "2024-05-03", Json::array({ startless })) << u"TypeError"_s;
        Json corrected = span("2024-05-03T09:00:00");
        // The time and the reason are valid here, so the edit would be kept, and the numeric
        // byName is the one thing left to fail on.
        corrected["edits"] = Json::array(
            { Json { { "at", "2024-05-04T10:00:00" }, { "reason", "r" }, { "byName", 1 } } });
        QTest::newRow("edit by a number")
            << day("u1", "2024-05-03", Json::array({ corrected })) << u"TypeError"_s;
        // The reader of an unreadable day still checks the name.
        Json undated = day("u1", "2024-5-3");
        undated["userName"] = Json::array();
        QTest::newRow("name of an unreadable day") << undated << u"TypeError"_s;
    }

    void mistypedOptionalKeyFailsTheRead()
    {
        QFETCH(Json, map);
        QFETCH(QString, failure);
        QCOMPARE(readFailure(map), failure);
    }

    // openSpan looks at the last span alone. An earlier span without an end does not make the day
    // open once a closed one follows it.
    void openSpanIsOnlyTheLast_data()
    {
        QTest::addColumn<Json>("spans");
        QTest::addColumn<int>("open"); // index of the open span, -1 for none
        QTest::newRow("closed then open") << Json::array(
            { span("2024-05-03T09:00:00", "2024-05-03T13:00:00"), span("2024-05-03T14:00:00") })
                                          << 1;
        QTest::newRow("open then closed") << Json::array(
            { span("2024-05-03T09:00:00"), span("2024-05-03T14:00:00", "2024-05-03T18:00:00") })
                                          << -1;
        QTest::newRow("one open") << Json::array({ span("2024-05-03T09:00:00") }) << 0;
        QTest::newRow("no spans") << Json::array() << -1;
    }

    void openSpanIsOnlyTheLast()
    {
        QFETCH(Json, spans);
        QFETCH(int, open);
        // The optional is dereferenced without a check, which needs spans in the rows that leave a
        // readable day; even the empty list does.
        const WorkDay read = *WorkDay::fromMap(day("u1", "2024-05-03", spans));
        if (open < 0)
            QVERIFY(!read.openSpan());
        else
            QCOMPARE(read.openSpan(), std::optional(read.spans[open]));
    }

    // The key is taken from the local date and not from the date of the stored instant, so the
    // time is converted to the local zone before the date is cut out.
    void dayKeyOfTheLocalDate_data()
    {
        QTest::addColumn<DateTime>("time");
        QTest::addColumn<QString>("key");
        QTest::newRow("afternoon") << DateTime::local(2024, 5, 3, 14, 7) << u"2024-05-03"_s;
        QTest::newRow("last microsecond")
            << DateTime::local(2024, 12, 31, 23, 59, 59, 999, 999) << u"2024-12-31"_s;
        // 22:30 UTC on 2 May is 00:30 on 3 May in Berlin, so the key is one day later than the UTC
        // date.
        QTest::newRow("utc before local midnight")
            << DateTime::utc(2024, 5, 2, 22, 30) << u"2024-05-03"_s;
        // Month and day are padded to two digits, the year is not padded to four: 987 stays three
        // characters long.
        QTest::newRow("short year") << DateTime::local(987, 1, 5) << u"987-01-05"_s;
    }

    void dayKeyOfTheLocalDate()
    {
        QFETCH(DateTime, time);
        QFETCH(QString, key);
        QCOMPARE(dayKey(time), key);
    }

    // Follows one request all the way: the container builds the store for a signed-in manager, the
    // store asks the server, and the answer is turned into days. The reply has to be registered
    // before the task runs.
    void userDaysAskTheServer()
    {
        FakeBackend server;
        server.requireBearerToken(u"A1"_s);
        // Five entries come back and two are kept. The text, the null and the day dated
        // "2024-05-3", which is one character short, are skipped.
        Json open = day("u1", "2024-05-03", Json::array({ span("2024-05-03T12:00:00") }));
        server.on(u"GET"_s, daysPath,
            FakeReply::json(Json { { "days",
                Json::array({ open, "день", day("u1", "2024-05-3"), nullptr,
                    day("u2", "2024-05-03") }) } }));
        const auto container = containerFor(server.baseUrl(), signedInAs(u"MANAGER"_s));
        const std::shared_ptr<WorkTimeStore> store = container->read(workTimeStoreProvider);
        QVERIFY(store);

        const QList<WorkDay> days
            = runTask(store->userDays(u"u1"_s, u"2024-05-03"_s, u"2024-05-03"_s));
        QCOMPARE(days.size(), 2);
        QCOMPARE(days[0].openSpan()->start, DateTime::local(2024, 5, 3, 12));
        // The request asked for u1, yet the day of u2 is kept: the store passes on what the server
        // chose and does not filter by user itself.
        QCOMPARE(days[1].userId, u"u2"_s);
        const QList<RecordedRequest> requests = server.requests(u"GET"_s, daysPath);
        QCOMPARE(requests.size(), 1);
        // Compared as raw text, so the names, their order and the unchanged date strings are all
        // fixed. Equal bounds ask for a single day.
        QCOMPARE(requests[0].rawQuery, u"userId=u1&from=2024-05-03&to=2024-05-03"_s);
        QVERIFY(server.unexpectedRequests().isEmpty());
    }

    // The failure column holds the HTTP status as text, or nothing when the call must return an
    // empty list. A missing or mistyped "days" counts as no days, not as an error.
    void userDaysWithoutAList_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("failure");
        QTest::newRow("no days") << FakeReply::json(Json::object()) << QString();
        QTest::newRow("days no list")
            << FakeReply::json(Json { { "days", Json { { "u1", 1 } } } }) << QString();
        // An answer that is not an object cannot be read for days at all. It surfaces as a
        // BackendApiException with status 500, though the row sets no error status.
        QTest::newRow("answer a list") << FakeReply::json(Json::array()) << u"500"_s;
        QTest::newRow("server error") << FakeReply::json(Json::object(), 503) << u"503"_s;
        QTest::newRow("refused") << FakeReply::json(Json { { "message", "нет" } }, 403) << u"403"_s;
        Json named = day("u1", "2024-05-03");
        named["userName"] = 1;
        // A mistyped day is skipped, not the whole answer.
        QTest::newRow("mistyped name")
            << FakeReply::json(Json { { "days", Json::array({ named }) } }) << QString();
    }

    void userDaysWithoutAList()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, failure);
        FakeBackend server;
        server.on(u"GET"_s, daysPath, reply);
        const auto container = containerFor(server.baseUrl(), signedInAs(u"MANAGER"_s));
        const auto store = container->read(workTimeStoreProvider);
        // Stays empty when the call returns normally, so one comparison at the end serves both
        // outcomes. No row expects "TypeError"; catching it still turns such a failure into a
        // readable mismatch instead of an escaping exception.
        QString seen;
        try {
            QVERIFY(runTask(store->userDays(u"u1"_s, u"2024-05-01"_s, u"2024-05-31"_s)).isEmpty());
        } catch (const BackendApiException &error) {
            seen = QString::number(error.statusCode());
        } catch (const TypeError &) {
            seen = u"TypeError"_s;
        }
        QCOMPARE(seen, failure);
    }

    // Worked time is the length of the span less its lunches, in whole minutes and never below
    // zero. Meetings are working time: they appear in neither the deduction nor breakMinutes.
    void minutesOfASpan_data()
    {
        QTest::addColumn<WorkSpan>("span");
        QTest::addColumn<DateTime>("now");
        QTest::addColumn<int>("worked");
        QTest::addColumn<int>("breaks");
        const WorkBreak lunch { at(13), at(14), u"lunch"_s };
        const WorkBreak meeting { at(15), at(16), u"meeting"_s };
        // 09:00–18:00 is 540 minutes; less the lunch of 60 that leaves 480. The meeting hour
        // changes nothing.
        QTest::newRow("lunch and meeting")
            << spanOf(at(9), at(18), { lunch, meeting }) << at(20) << 480 << 60;
        // The break is not clipped to the span: 08:00–11:00 counts its full 180 minutes against a
        // span of 60, and the negative remainder is raised to 0.
        QTest::newRow("lunch outside the span is never negative")
            << spanOf(at(9), at(10), { WorkBreak { at(8), at(11), u"lunch"_s } }) << at(20) << 0
            << 180;
        // Both open ends are taken as now: 09:00–12:30 is 210 minutes, less 30 of lunch so far,
        // gives 180.
        QTest::newRow("open span with an open lunch up to now")
            << spanOf(at(9), std::nullopt, { WorkBreak { at(12), std::nullopt, u"lunch"_s } })
            << at(12, 30) << 180 << 30;
        QTest::newRow("119 seconds are one minute")
            << spanOf(at(9), at(9).addSeconds(119), {}) << at(20) << 1 << 0;
        // Here the span's own end closes the lunch, not now. 240 less 60 gives 180; measured up to
        // 20:00 the lunch alone would be 480.
        QTest::newRow("open lunch of a closed span ends with it")
            << spanOf(at(9), at(13), { WorkBreak { at(12), std::nullopt, u"lunch"_s } }) << at(20)
            << 180 << 60;
    }

    void minutesOfASpan()
    {
        QFETCH(WorkSpan, span);
        QFETCH(DateTime, now);
        QFETCH(int, worked);
        QFETCH(int, breaks);
        QCOMPARE(span.workedMinutes(now), worked);
        QCOMPARE(span.breakMinutes(now), breaks);
    }

    // The limit is strict and applies to lunches: exactly 120 minutes passes, 121 is long. A
    // meeting of five hours does not count.
    void longBreakIsMoreThanTwoHoursInOneSpan()
    {
        const auto dayWith = [](QList<WorkSpan> spans) {
            return WorkDay { u"u1"_s, u"Иван"_s, u"2024-05-03"_s, std::move(spans) };
        };
        const WorkDay exactly
            = dayWith({ spanOf(at(9), at(18), { { at(12), at(14), u"lunch"_s } }) });
        QVERIFY(!exactly.longBreak(at(20)));
        const WorkDay longer
            = dayWith({ spanOf(at(9), at(18), { { at(12), at(14, 1), u"lunch"_s } }) });
        QVERIFY(longer.longBreak(at(20)));
        // Two lunches of 90 minutes make 180 for the day, but neither span goes over the limit
        // alone, so the day has no long break. Worked time still loses both: 240 + 300 - 180 =
        // 360.
        const WorkDay split
            = dayWith({ spanOf(at(8), at(12), { { at(9), at(10, 30), u"lunch"_s } }),
                spanOf(at(13), at(18), { { at(14), at(15, 30), u"lunch"_s } }) });
        QVERIFY(!split.longBreak(at(20)));
        QCOMPARE(split.workedMinutes(at(20)), 9 * 60 - 180);
        const WorkDay meeting
            = dayWith({ spanOf(at(9), at(18), { { at(10), at(15), u"meeting"_s } }) });
        QVERIFY(!meeting.longBreak(at(20)));
    }

    void keys()
    {
        QCOMPARE(dayKey(at(14, 7)), u"2024-05-03"_s);
        QCOMPARE(monthKey(at(14, 7)), u"2024-05"_s);
        // 23:00 UTC on 30 April is already 01:00 on 1 May in Berlin, so the month changes together
        // with the local date.
        QCOMPARE(monthKey(DateTime::utc(2024, 4, 30, 23)), u"2024-05"_s);
        QCOMPARE(workDayId(u"u42"_s, u"2024-05-03"_s), u"u42_2024-05-03"_s);
        // Built without a name or spans, because id and month depend on nothing but the user id
        // and the date text.
        const WorkDay day { u"u42"_s, {}, u"2024-05-03"_s, {} };
        QCOMPARE(day.id(), u"u42_2024-05-03"_s);
        QCOMPARE(day.month(), u"2024-05"_s);
    }

    // Walks one day through its states: off, working, on a break, working again, ended, and
    // started a second time. The operations return a new WorkDay and leave their argument as it
    // was, so earlier steps can still be compared with later ones.
    void shiftOperations()
    {
        // A new day of the user, on now's date, with the position.
        const WorkDay started
            = startShift(std::nullopt, 53.9, std::nullopt, at(9), u"u1"_s, u"Иван"_s);
        QCOMPARE(started.userId, u"u1"_s);
        QCOMPARE(started.userName, u"Иван"_s);
        QCOMPARE(started.date, u"2024-05-03"_s);
        QCOMPARE(started.spans.size(), 1);
        QCOMPARE(started.spans[0].startLat, std::optional(53.9));
        QVERIFY(!started.spans[0].startLng);
        QCOMPARE(shiftStateOf(started), ShiftState::working);
        QCOMPARE(shiftStateOf(std::nullopt), ShiftState::off);
        // Starting twice keeps the open span; a given day keeps its own user.
        QCOMPARE(startShift(started, 1, 2, at(10), u"u2"_s, u"Пётр"_s), started);

        const WorkDay meeting = startBreak(started, at(11), u"meeting"_s);
        // The extra parentheses are needed: the preprocessor would otherwise split the macro's
        // arguments at the commas inside the braces.
        QCOMPARE(meeting.spans[0].breaks, (QList<WorkBreak> { { at(11), {}, u"meeting"_s } }));
        QCOMPARE(shiftStateOf(meeting), ShiftState::onBreak);
        // Starting a break during a break changes nothing, not even the kind, so the meeting is
        // not turned into a lunch. Ending a break when none is running is equally without effect,
        // as checked a few lines below.
        QCOMPARE(startBreak(meeting, at(11, 30), u"lunch"_s), meeting);
        const WorkDay back = endBreak(meeting, at(12));
        QCOMPARE(back.spans[0].breaks[0].end, std::optional(at(12)));
        QCOMPARE(back.spans[0].breaks[0].kind, u"meeting"_s);
        QCOMPARE(endBreak(back, at(12, 30)), back);
        // A kind that is not known is stored as lunch, and so it is deducted from the worked time.
        QCOMPARE(startBreak(back, at(13), u"обед"_s).spans[0].breaks[1].kind, u"lunch"_s);

        // Ending during a break closes the break at the same instant.
        const WorkDay ended = endShift(startBreak(back, at(13), u"lunch"_s), at(14));
        QCOMPARE(ended.spans[0].end, std::optional(at(14)));
        QCOMPARE(ended.spans[0].breaks[1].end, std::optional(at(14)));
        QVERIFY(!ended.spans[0].autoClosed);
        // Of the two breaks the meeting 11:00–12:00 is left out and the lunch 13:00–14:00 gives
        // the 60. The late now has no influence because everything has an end.
        QCOMPARE(ended.spans[0].breakMinutes(at(23)), 60);
        QCOMPARE(shiftStateOf(ended), ShiftState::off);

        // A closed day gains a second span.
        const WorkDay again = startShift(ended, std::nullopt, std::nullopt, at(15), {}, {});
        QCOMPARE(again.spans.size(), 2);
        QCOMPARE(again.openSpan()->start, at(15));

        // With no span open, these three refuse, whereas startShift on the same day is allowed and
        // adds a span. Each operation is run twice: once to check the exception type, once to read
        // its message.
        for (const auto &operation :
            QList<std::function<void()>> { [&] { (void)startBreak(ended, at(15), u"lunch"_s); },
                [&] { (void)endBreak(ended, at(15)); }, [&] { (void)endShift(ended, at(15)); } }) {
            QVERIFY_THROWS_EXCEPTION(StateError, operation());
            try {
                operation();
            } catch (const StateError &error) {
                QCOMPARE(error.message(), u"Смена не начата"_s);
            }
        }
    }

    // The closing time depends on the start: before 18:00 it is 18:00 of the day's date, from
    // 18:00 on it is 23:59:59, and a start later than that closes the span at its own start so
    // that the end never comes before it. An empty closedAt means the day must be left alone.
    void closeForgotten_data()
    {
        QTest::addColumn<WorkDay>("day");
        QTest::addColumn<DateTime>("now");
        QTest::addColumn<std::optional<DateTime>>("closedAt");
        // Past the 16 hours a shift may run for every start below.
        const DateTime may4 = DateTime::local(2024, 5, 4, 12);
        const auto openAt = [](DateTime start) {
            return startShift(std::nullopt, {}, {}, start, u"u1"_s, u"Иван"_s);
        };
        // The latest start in these rows is 19:30, and from there to noon on 4 May is 16 h 30 min,
        // so the length of the shift does not keep any of them open.
        QTest::newRow("morning start closes at six")
            << openAt(at(9, 12)) << may4 << std::optional(at(18));
        QTest::newRow("start at six closes before midnight")
            << openAt(at(18)) << may4 << std::optional(DateTime::local(2024, 5, 3, 23, 59, 59));
        QTest::newRow("evening start closes before midnight")
            << openAt(at(19, 30)) << may4 << std::optional(DateTime::local(2024, 5, 3, 23, 59, 59));
        // Just the start is moved, to 01:00 on 4 May, while the date stays 3 May. Both possible
        // closing times of 3 May then lie before the start.
        WorkDay late = openAt(at(9));
        late.spans[0].start = DateTime::local(2024, 5, 4, 1);
        QTest::newRow("start after the date's end closes at its start")
            << late << DateTime::local(2024, 5, 5) << std::optional(DateTime::local(2024, 5, 4, 1));
        QTest::newRow("today stays open") << openAt(at(9)) << at(23) << std::optional<DateTime>();
        QTest::newRow("nothing open")
            << endShift(openAt(at(9)), at(17)) << may4 << std::optional<DateTime>();
    }

    // A lunch is opened at the moment the span starts, so that closing the span also has to close
    // a running break at the same instant. For the late start this gives a break of zero length.
    void closeForgotten()
    {
        QFETCH(WorkDay, day);
        QFETCH(DateTime, now);
        QFETCH(std::optional<DateTime>, closedAt);
        // startBreak throws StateError on a day without an open span, so the "nothing open" row
        // has to go in as it is.
        const WorkDay lunching
            = day.openSpan() ? startBreak(day, day.spans[0].start, u"lunch"_s) : day;
        // The lapidor:: prefix is required: inside the class the plain name finds this test slot
        // and not the function under test.
        const std::optional<WorkDay> closed = lapidor::closeForgotten(lunching, now);
        QCOMPARE(closed.has_value(), closedAt.has_value());
        if (!closed)
            return;
        QCOMPARE(closed->spans[0].end, closedAt);
        QCOMPARE(closed->spans[0].breaks[0].end, closedAt);
        QVERIFY(closed->spans[0].autoClosed);
        QVERIFY(closed->hasAutoClosed());
    }

    // A shift may run past midnight: only one open longer than a working day's reach is
    // forgotten. Local wall times in each zone; the reach is elapsed time.
    void shiftsAcrossMidnight_data()
    {
        // Two conditions together make a shift forgotten: its date is past, and at least 16 hours
        // have gone by since the start. The rows sit on both sides of each condition, and the zone
        // rows show that the hours are real time and not a difference of clock readings.
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("closedAt"); // empty: still open
        QTest::addColumn<QString>("current"); // the date the actions work on; empty: none
        QTest::addColumn<int>("minutes"); // on the start date, ended by hand at now or closed
        for (const QByteArray &zone :
            { QByteArray("Europe/Minsk"), QByteArray("America/New_York") }) {
            // Streams the zone as the first column, so the rows below supply the remaining five.
            // The zone is part of the row name because the same cases run in both zones.
            const auto row = [&zone](const char *name) -> QTestData & {
                return QTest::addRow("%s, %s", zone.constData(), name) << zone;
            };
            row("evening shift past midnight") << u"2024-05-14T22:30"_s << u"2024-05-15T01:00"_s
                                               << QString() << u"2024-05-14"_s << 150;
            // 09:00 to 00:59 is 15 h 59 min, or 959 minutes: one minute short of the limit, so the
            // shift still runs. The next row, at exactly 16 hours, is closed at 18:00 and keeps
            // 540 minutes.
            row("morning shift within reach") << u"2024-05-14T09:00"_s << u"2024-05-15T00:59"_s
                                              << QString() << u"2024-05-14"_s << 959;
            row("morning shift at the reach") << u"2024-05-14T09:00"_s << u"2024-05-15T01:00"_s
                                              << u"2024-05-14T18:00"_s << QString() << 540;
            // Also exactly 16 hours. The closing second is 23:59:59, so 4 h 29 min 59 s are
            // worked, and whole minutes make that 269 and not 270.
            row("evening shift past the reach") << u"2024-05-14T19:30"_s << u"2024-05-15T11:30"_s
                                                << u"2024-05-14T23:59:59"_s << QString() << 269;
            // 23 h 40 min is far over 16 hours, yet the date is still today, so the shift stays
            // open and counts 1420 minutes.
            row("shift begun after midnight") << u"2024-05-15T00:10"_s << u"2024-05-15T23:50"_s
                                              << QString() << u"2024-05-15"_s << 1420;
            row("into the next month") << u"2024-05-31T22:00"_s << u"2024-06-01T01:00"_s
                                       << QString() << u"2024-05-31"_s << 180;
        }
        // New York moves its clocks on at 02:00 of 10 March: 16 h 45 min on the wall are
        // 15 h 45 min of work there.
        QTest::newRow("America/New_York, over the spring change")
            << QByteArray("America/New_York") << u"2024-03-09T10:30"_s << u"2024-03-10T03:15"_s
            << QString() << u"2024-03-09"_s << 945;
        // Without a clock change the same wall times are 16 h 45 min apart, so the shift is closed
        // at 18:00 with 7 h 30 min, or 450 minutes.
        QTest::newRow("Europe/Minsk, same wall times")
            << QByteArray("Europe/Minsk") << u"2024-03-09T10:30"_s << u"2024-03-10T03:15"_s
            << u"2024-03-09T18:00"_s << QString() << 450;
    }

    void shiftsAcrossMidnight()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, start);
        QFETCH(QString, now);
        QFETCH(QString, closedAt);
        QFETCH(QString, current);
        QFETCH(int, minutes);
        // Must stand before the parsing: the row's texts carry no offset and are read in the zone
        // then in force. Berlin has to be back afterwards, since mapFormInKeyOrderAndBack counts
        // on its two hours.
        const TimeZoneScope scope(zone.constData());
        const DateTime startAt = DateTime::parse(start);
        const DateTime nowAt = DateTime::parse(now);
        const WorkDay day = startShift(std::nullopt, {}, {}, startAt, u"u1"_s, u"Иван"_s);
        QCOMPARE(day.date, start.left(10));

        const std::optional<WorkDay> closed = lapidor::closeForgotten(day, nowAt);
        QCOMPARE(closed ? closed->spans[0].end : std::nullopt,
            closedAt.isEmpty() ? std::nullopt : std::optional(DateTime::parse(closedAt)));
        // closeForgotten returns nothing when there is nothing to close, so the original day is
        // carried on in that case. currentWorkDay therefore gets the day after the rule was
        // applied, and a shift just closed on an earlier date is no longer current.
        const WorkDay kept = closed.value_or(day);
        const std::optional<WorkDay> acted = currentWorkDay({ kept }, nowAt);
        QCOMPARE(acted ? acted->date : QString(), current);

        // The whole shift stays on its start date, ended by hand or by the rule.
        const WorkDay ended = closed ? *closed : endShift(day, nowAt);
        const QList<TimesheetRow> month = buildTimesheet({ ended }, monthKey(startAt), nowAt);
        QCOMPARE(month.size(), 1);
        QCOMPARE(month[0].minutesByDate, (QMap<QString, int> { { day.date, minutes } }));
        // The month of now has no row exactly when it differs from the month of the start. For the
        // shift from 31 May to 1 June that means an empty June: its 180 minutes belong wholly to
        // May.
        QCOMPARE(buildTimesheet({ ended }, monthKey(nowAt), nowAt).isEmpty(),
            monthKey(nowAt) != monthKey(startAt));
    }

    // At 00:30 the evening shift has run for two and a half hours, well within reach, so it is
    // still the one to act on. Once it is ended, yesterday's day is no longer offered, even if
    // there is no other.
    void currentDayPrefersARunningShift()
    {
        const DateTime now = DateTime::local(2024, 5, 4, 0, 30);
        const WorkDay evening = startShift(std::nullopt, {}, {}, at(22), u"u1"_s, u"Иван"_s);
        const WorkDay ended = endShift(evening, at(23));
        WorkDay today = startShift(std::nullopt, {}, {}, now, u"u1"_s, u"Иван"_s);
        today = endShift(today, now.addSeconds(60));
        // A shift still running wins over today's closed one; without it, today's day.
        QCOMPARE(currentWorkDay({ today, evening }, now), std::optional(evening));
        QCOMPARE(currentWorkDay({ ended, today }, now), std::optional(today));
        QCOMPARE(currentWorkDay({ ended }, now), std::optional<WorkDay>());
    }

    // Hours are written as they are and minutes are padded to two digits: 125 is 2 · 60 + 5 and
    // becomes "2 ч 05 мин".
    void formatWorked_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << u"0 ч 00 мин"_s;
        QTest::newRow("under an hour") << 59 << u"0 ч 59 мин"_s;
        QTest::newRow("hours and minutes") << 125 << u"2 ч 05 мин"_s;
        QTest::newRow("whole hours") << 600 << u"10 ч 00 мин"_s;
    }

    void formatWorked()
    {
        QFETCH(int, minutes);
        QFETCH(QString, text);
        QCOMPARE(lapidor::formatWorked(minutes), text);
    }

    // Compares the written text in full, because key order and number format are part of what is
    // checked, then reads it back to show that nothing is lost.
    void mapFormInKeyOrderAndBack()
    {
        WorkSpan span = spanOf(at(9), at(18), { { at(13), at(14), u"meeting"_s } });
        span.startLat = 53.9;
        // A whole value, to show that a coordinate is still written as a decimal number, 27.0.
        span.startLng = 27;
        // The stamp has microseconds and is written with six decimals, while times without them
        // get three. As breakEdit is false, the map of this edit leaves out the three break keys.
        span.edits.append(WorkSpanEdit { DateTime::local(2024, 5, 4, 10, 0, 0, 123, 456), u"Иван"_s,
            u"забыл"_s, at(9, 30), std::nullopt, false, {}, {} });
        // With breakEdit set, both break keys are written, the missing one as an explicit null. An
        // empty name is likewise written as "" and not left out.
        span.edits.append(WorkSpanEdit { DateTime::local(2024, 5, 4, 11), {}, u"r"_s, at(9), at(18),
            true, std::nullopt, WorkBreak { at(13), at(14), u"meeting"_s } });
        // Shows what a bare span looks like: the end is written as null, while edits and the start
        // coordinates do not appear.
        const WorkSpan open = spanOf(at(19), std::nullopt, {});
        const WorkDay day { u"u1"_s, u"Иван"_s, u"2024-05-03"_s, { span, open } };

        const Json map = day.toMap();
        // Adjacent literals are joined before the suffix applies, so the single _s at the end
        // makes one QString of the whole text.
        QCOMPARE(jsonDumpString(map),
            uR"({"userId":"u1","userName":"Иван","date":"2024-05-03","month":"2024-05","spans":[)"
            uR"({"start":"2024-05-03T09:00:00.000","end":"2024-05-03T18:00:00.000","breaks":[)"
            uR"({"start":"2024-05-03T13:00:00.000","end":"2024-05-03T14:00:00.000","kind":"meeting"}],)"
            uR"("autoClosed":false,"edits":[{"at":"2024-05-04T10:00:00.123456","byName":"Иван",)"
            uR"("reason":"забыл","prevStart":"2024-05-03T09:30:00.000","prevEnd":null},)"
            uR"({"at":"2024-05-04T11:00:00.000","byName":"","reason":"r","prevStart":"2024-05-03T09:00:00.000",)"
            uR"("prevEnd":"2024-05-03T18:00:00.000","breakEdit":true,"breakBefore":null,"breakAfter":)"
            uR"({"start":"2024-05-03T13:00:00.000","end":"2024-05-03T14:00:00.000","kind":"meeting"}}],)"
            uR"("startLat":53.9,"startLng":27.0},)"
            uR"({"start":"2024-05-03T19:00:00.000","end":null,"breaks":[],"autoClosed":false}]})"_s);
        QCOMPARE(WorkDay::fromMap(map), std::optional(day));
        // A UTC time is written as the local wall clock.
        const WorkBreak utc { DateTime::utc(2024, 5, 3, 7), std::nullopt, u"lunch"_s };
        QCOMPARE(jsonDumpString(utc.toMap()),
            uR"({"start":"2024-05-03T09:00:00.000","end":null,"kind":"lunch"})"_s);
    }

    // Mixes three users, an unsorted input, a day of another month and a repeated date, so that
    // grouping, order and counting are tested against each other.
    void timesheetRows()
    {
        const auto dayOf = [](QString user, QString name, int date, QList<WorkSpan> spans) {
            return WorkDay { user, name, u"2024-05-%1"_s.arg(date, 2, 10, QLatin1Char('0')),
                spans };
        };
        const auto worked = [](int date, int hours) {
            const DateTime start = DateTime::local(2024, 5, date, 9);
            return spanOf(start, start.addSeconds(hours * 3600), {});
        };
        // On 6 May user a1 has this span, 09:00–17:00, and the edited one, 18:00–19:00. Together
        // they give 9 hours, and the one day counts both as auto-closed and as edited.
        WorkSpan autoClosed = worked(6, 8);
        autoClosed.autoClosed = true;
        WorkSpan edited = worked(6, 1);
        edited.start = DateTime::local(2024, 5, 6, 18);
        edited.end = DateTime::local(2024, 5, 6, 19);
        edited.edits.append(WorkSpanEdit { at(20), u"Иван"_s, u"r"_s, {}, {}, false, {}, {} });
        // The lunch lasts 121 minutes, one over the limit, so the day is flagged as a long break
        // and has 480 - 121 = 359 minutes left.
        WorkSpan lunching = worked(7, 8);
        lunching.breaks.append(WorkBreak {
            DateTime::local(2024, 5, 7, 10), DateTime::local(2024, 5, 7, 12, 1), u"lunch"_s });
        const DateTime now = DateTime::local(2024, 5, 20, 12);
        // The day dated 30 April holds a span from May on purpose: the month is chosen by the
        // day's date, not by its spans, so it must not add to the sheet.
        const QList<WorkDay> days {
            dayOf(u"b"_s, u"Boris"_s, 3, { worked(3, 8) }),
            dayOf(u"a2"_s, u"anna"_s, 4, { worked(4, 1) }),
            dayOf(u"a1"_s, {}, 6, { autoClosed, edited }),
            dayOf(u"a1"_s, u"Anna"_s, 2,
                { spanOf(
                    DateTime::local(2024, 5, 2, 9), DateTime::local(2024, 5, 2, 9, 0, 50), {}) }),
            WorkDay { u"b"_s, u"Boris"_s, u"2024-04-30"_s, { worked(3, 8) } },
            dayOf(u"a1"_s, u"Anna"_s, 7, { lunching }),
            dayOf(u"b"_s, u"Boris"_s, 3, { worked(3, 2) }),
        };

        const QList<TimesheetRow> rows = buildTimesheet(days, u"2024-05"_s, now);
        QCOMPARE(rows.size(), 3);
        // The first day in the input names the row, even with an empty name; names in code order.
        QCOMPARE(rows[0].userName, QString());
        // Capital letters come before small ones in code order, so "Boris" stands above "anna",
        // and the empty name above both.
        QCOMPARE(rows[1].userName, u"Boris"_s);
        QCOMPARE(rows[2].userName, u"anna"_s);

        const TimesheetRow &a1 = rows[0];
        QCOMPARE(a1.userId, u"a1"_s);
        QCOMPARE(a1.minutesByDate.keys(),
            (QList<QString> { u"2024-05-02"_s, u"2024-05-06"_s, u"2024-05-07"_s }));
        // A span of 50 seconds rounds down to 0 minutes. The date still has its entry, but days()
        // leaves it out, hence two days against three dates.
        QCOMPARE(a1.minutesByDate.value(u"2024-05-02"_s), 0);
        QCOMPARE(a1.minutesByDate.value(u"2024-05-06"_s), 9 * 60);
        QCOMPARE(a1.minutesByDate.value(u"2024-05-07"_s), 8 * 60 - 121);
        QCOMPARE(a1.days(), 2);
        QCOMPARE(a1.totalMinutes(), 9 * 60 + 8 * 60 - 121);
        QCOMPARE(a1.autoClosedDays, 1);
        QCOMPARE(a1.editedDays, 1);
        QCOMPARE(a1.longBreakDays, 1);
        // Two days of one date: the later in sort order sets the minutes, both are counted.
        QCOMPARE(rows[1].minutesByDate, (QMap<QString, int> { { u"2024-05-03"_s, 120 } }));

        // Without days in the month asked for there are no rows, not rows of zeros.
        QVERIFY(buildTimesheet(days, u"2024-06"_s, now).isEmpty());
    }

    // Unknown means that a position is missing on either side. Once both are there, up to 300
    // metres from the office counts as being in it.
    void placeAgainstTheOffice_data()
    {
        QTest::addColumn<std::optional<double>>("lat");
        QTest::addColumn<std::optional<double>>("lng");
        QTest::addColumn<std::optional<double>>("officeLat");
        QTest::addColumn<int>("place");
        const std::optional<double> none;
        // 300 m of latitude on this sphere.
        const double metre = 180.0 / (3.141592653589793 * 6'371'000);
        QTest::newRow("same point") << std::optional(53.9) << std::optional(27.5)
                                    << std::optional(53.9) << int(WorkPlace::office);
        // metre is the number of degrees of latitude in one metre, about 0.000009, so this point
        // lies some 0.0027 degrees north of the office. The limit itself still belongs to the
        // office; half a metre more, in the next row, does not.
        QTest::newRow("300 m") << std::optional(53.9 + 300 * metre) << std::optional(27.5)
                               << std::optional(53.9) << int(WorkPlace::office);
        QTest::newRow("300.5 m") << std::optional(53.9 + 300.5 * metre) << std::optional(27.5)
                                 << std::optional(53.9) << int(WorkPlace::elsewhere);
        QTest::newRow("no start position")
            << none << std::optional(27.5) << std::optional(53.9) << int(WorkPlace::unknown);
        QTest::newRow("no office")
            << std::optional(53.9) << std::optional(27.5) << none << int(WorkPlace::unknown);
        // Comparisons with NaN are false, so such a distance is never within the limit. The row
        // fixes that as elsewhere, not as unknown.
        QTest::newRow("not a number") << std::optional(std::nan("")) << std::optional(27.5)
                                      << std::optional(53.9) << int(WorkPlace::elsewhere);
    }

    void placeAgainstTheOffice()
    {
        QFETCH(std::optional<double>, lat);
        QFETCH(std::optional<double>, lng);
        QFETCH(std::optional<double>, officeLat);
        QFETCH(int, place);
        // The office longitude follows the latitude, so "no office" lacks both. It equals the
        // start's 27.5, which keeps the distance purely north to south, as the conversion to
        // degrees assumes.
        const std::optional<double> officeLng = officeLat ? std::optional(27.5) : std::nullopt;
        QCOMPARE(int(classifyPlace(lat, lng, officeLat, officeLng)), place);
    }

    void distancesAndLabels()
    {
        QCOMPARE(distanceMeters(53.9, 27.5, 53.9, 27.5), 0.0);
        // 0.001 degree of latitude on a sphere with a radius of 6371 km is about 111.19 m.
        QVERIFY(qAbs(distanceMeters(53.9, 27.5, 53.901, 27.5) - 111.19) < 0.01);
        QCOMPARE(workPlaceLabel(WorkPlace::office), u"в офисе"_s);
        QCOMPARE(workPlaceLabel(WorkPlace::elsewhere), u"вне офиса"_s);
        QCOMPARE(workPlaceLabel(WorkPlace::unknown), u"место не определено"_s);
        // A whole number is accepted as a coordinate, but a number written as text is not, and
        // both coordinates are needed. The refusals are empty results and not exceptions.
        QCOMPARE(OfficeLocation::fromMap(Json { { "lat", 53 }, { "lng", 27.5 } }),
            std::optional(OfficeLocation { 53, 27.5 }));
        QVERIFY(!OfficeLocation::fromMap(Json { { "lat", "53" }, { "lng", 27.5 } }));
        QVERIFY(!OfficeLocation::fromMap(Json { { "lat", 53 } }));
        QVERIFY(!OfficeLocation::fromMap(nullptr));
    }

    // 2 May 2024 is a Thursday, so the ten letters cover one weekend, 4 and 5 May, and end on the
    // next Saturday.
    void plannedDays_data()
    {
        QTest::addColumn<Json>("stored");
        QTest::addColumn<QString>("planned"); // one letter per day from 2 to 11 May 2024
        const Json twoTwo { { "pattern", "2/2" }, { "anchor", "2024-05-06T08:30:00.000" } };
        // The cycle of two days on and two off starts at the anchor and runs backwards too: 6 and
        // 7 May are on, 4 and 5 off, 2 and 3 on again.
        QTest::newRow("2/2 both ways") << twoTwo << u"yynnyynnyy"_s;
        // The time of day of the anchor must not matter. Counting by elapsed 24-hour periods from
        // 23:30 would move the pattern, since noon on 6 May lies before the anchor.
        QTest::newRow("2/2 anchor late in the day")
            << Json { { "pattern", "2/2" }, { "anchor", "2024-05-06T23:30:00.000" } }
            << u"yynnyynnyy"_s;
        // An unreadable anchor does not make the schedule unreadable. With nothing to count from,
        // every day in the range is planned.
        QTest::newRow("2/2 without anchor")
            << Json { { "pattern", "2/2" }, { "anchor", "вторник" } } << u"yyyyyyyyyy"_s;
        QTest::newRow("5/2") << Json { { "pattern", "5/2" } } << u"yynnyyyyyn"_s;
        QTest::newRow("daily") << Json { { "pattern", "daily" } } << u"yyyyyyyyyy"_s;
    }

    void plannedDays()
    {
        QFETCH(Json, stored);
        QFETCH(QString, planned);
        const std::optional<WorkSchedule> schedule = WorkSchedule::fromMap(stored);
        QVERIFY(schedule);
        QString seen;
        for (int date = 2; date <= 11; ++date) {
            // Midday, and the day's last minute, give the same answer.
            const bool midday = schedule->isPlannedDay(DateTime::local(2024, 5, date, 12));
            QCOMPARE(schedule->isPlannedDay(DateTime::local(2024, 5, date, 23, 59)), midday);
            seen += midday ? u'y' : u'n';
        }
        QCOMPARE(seen, planned);
    }

    void scheduleMapForm()
    {
        // The pattern has to match exactly; even one trailing space makes the schedule unreadable.
        QVERIFY(!WorkSchedule::fromMap(Json { { "pattern", "5/2 " } }));
        QVERIFY(!WorkSchedule::fromMap(Json { { "pattern", "weekly" } }));
        QVERIFY(!WorkSchedule::fromMap(Json::array()));
        const WorkSchedule twoTwo { SchedulePattern::twoTwo, DateTime::local(2024, 5, 6, 8, 30) };
        QCOMPARE(jsonDumpString(twoTwo.toMap()),
            uR"({"pattern":"2/2","anchor":"2024-05-06T08:30:00.000"})"_s);
        QCOMPARE(WorkSchedule::fromMap(twoTwo.toMap()), std::optional(twoTwo));
        // The anchor key is left out when there is no anchor, not written as null.
        QCOMPARE(jsonDumpString(WorkSchedule { SchedulePattern::daily, {} }.toMap()),
            uR"({"pattern":"daily"})"_s);
        QCOMPARE(jsonDumpString(WorkSchedule { SchedulePattern::fiveTwo, {} }.toMap()),
            uR"({"pattern":"5/2"})"_s);
    }
    // Each row carries a correction to apply to correctedDay and the refusal it must give. The
    // field names the argument at fault; a span or break that does not exist is a StateError and
    // has no field.
    void correctionRefusals_data()
    {
        QTest::addColumn<CorrectionCall>("call");
        QTest::addColumn<QString>("field"); // empty for a StateError
        QTest::addColumn<QString>("message");
        const CorrectionNote note = noteFor(u"забыл"_s);
        const QString long301(301, u'я');
        QTest::newRow("reason blank") << CorrectionCall([](const WorkDay &d) {
            return editSpan(d, 0, at(8), at(12), noteFor(u"   "_s));
        }) << u"reason"_s << u"Напишите причину правки"_s;
        // The lambdas capture by value because the rows are run after this function has returned.
        // The spaces around the text are trimmed before counting, and the 301 characters left are
        // still one too many.
        QTest::newRow("reason 301") << CorrectionCall([long301](const WorkDay &d) {
            return editSpan(d, 0, at(8), at(12), noteFor(u"  "_s + long301 + u" "_s));
        }) << u"reason"_s << u"Причина не длиннее 300 знаков"_s;
        QTest::newRow("no span") << CorrectionCall([note](const WorkDay &d) {
            return editSpan(d, 2, at(8), at(12), note);
        }) << QString() << u"Смена не найдена"_s;
        QTest::newRow("no break") << CorrectionCall([note](const WorkDay &d) {
            return removeBreak(d, 0, 3, note);
        }) << QString() << u"Перерыв не найден"_s;
        QTest::newRow("no span for a break") << CorrectionCall([note](const WorkDay &d) {
            return addBreak(d, -1, at(10), at(11), note);
        }) << QString() << u"Смена не найдена"_s;
        QTest::newRow("closed span loses its end") << CorrectionCall([note](const WorkDay &d) {
            return editSpan(d, 0, at(8), std::nullopt, note);
        }) << u"end"_s << u"Укажите окончание"_s;
        // These are the times the span already has. Such a correction is refused, so no edit is
        // recorded for a change that is none.
        QTest::newRow("same times") << CorrectionCall([note](const WorkDay &d) {
            return editSpan(d, 0, at(9), at(12), note);
        }) << u"start"_s << u"Время не изменилось"_s;
        QTest::newRow("start the evening before") << CorrectionCall([note](const WorkDay &d) {
            return editSpan(d, 0, DateTime::local(2024, 5, 2, 23, 30), at(12), note);
        }) << u"start"_s << u"Начало — в день смены"_s;
        // Equal times are refused as well, so a span cannot have zero length. The same holds for a
        // break, in the row with 10:00 for both ends.
        QTest::newRow("end before start") << CorrectionCall([note](const WorkDay &d) {
            return editSpan(d, 0, at(9), at(9), note);
        }) << u"end"_s << u"Окончание должно быть позже начала"_s;
        // Ending at 10:30 cuts off the end of the lunch and the whole meeting; the message names
        // the lunch, the earlier of the two.
        QTest::newRow("lunch outside the shortened span")
            << CorrectionCall(
                   [note](const WorkDay &d) { return editSpan(d, 0, at(9), at(10, 30), note); })
            << u"start"_s << u"Перерыв 10:00–11:00 выходит за смену"_s;
        // The new span touches the morning at 12:00, which is allowed, so the refusal comes from
        // the afternoon. An open span takes up all the time after its start and is shown with "…"
        // for its end.
        QTest::newRow("overlaps the open span") << CorrectionCall([note](const WorkDay &d) {
            return addSpan(d, d.date, at(12), at(15), note, {}, {});
        }) << u"start"_s << u"Пересекается со сменой 14:00–…"_s;
        QTest::newRow("overlaps a closed span") << CorrectionCall([note](const WorkDay &d) {
            return addSpan(d, d.date, at(7), at(9, 30), note, {}, {});
        }) << u"start"_s << u"Пересекается со сменой 09:00–12:00"_s;
        QTest::newRow("open break in a closed span") << CorrectionCall([note](const WorkDay &d) {
            return addBreak(d, 0, at(11, 30), std::nullopt, note);
        }) << u"end"_s << u"Укажите конец перерыва"_s;
        QTest::newRow("break ends before it starts") << CorrectionCall([note](const WorkDay &d) {
            return editBreak(d, 0, 0, at(10), at(10), note);
        }) << u"end"_s << u"Конец перерыва должен быть позже начала"_s;
        QTest::newRow("break after the span") << CorrectionCall([note](const WorkDay &d) {
            return addBreak(d, 0, at(11, 30), at(12, 30), note);
        }) << u"start"_s << u"Перерыв 11:30–12:30 выходит за смену"_s;
        // An open span has no end to check against, so the time of the note, 20:00, is the limit,
        // and a break until 21:00 goes past it.
        QTest::newRow("break of an open span after now")
            << CorrectionCall(
                   [note](const WorkDay &d) { return addBreak(d, 1, at(15), at(21), note); })
            << u"start"_s << u"Перерыв 15:00–21:00 выходит за смену"_s;
        QTest::newRow("overlapping breaks") << CorrectionCall([note](const WorkDay &d) {
            return addBreak(d, 0, at(10, 30), at(11, 30), note);
        }) << u"start"_s << u"Перерыв 10:30–11:30 пересекается"_s;
    }

    // The day is built anew for each row. The exception type is checked through the field: an
    // argument error must name it, and a StateError passes only where the row left it empty.
    void correctionRefusals()
    {
        QFETCH(CorrectionCall, call);
        QFETCH(QString, field);
        QFETCH(QString, message);
        try {
            (void)call(correctedDay());
            QFAIL("accepted");
        } catch (const NamedArgumentError &error) {
            QCOMPARE(error.name(), field);
            QCOMPARE(error.message(), message);
        } catch (const StateError &error) {
            QVERIFY(field.isEmpty());
            QCOMPARE(error.message(), message);
        }
    }

    // The counterpart of the refusals: changes just inside the limits, checked for what they
    // alter, what they must leave alone and what they record in edits.
    void correctionsAccepted()
    {
        const WorkDay day = correctedDay();
        // A reason of 300 characters after trimming, kept trimmed.
        const QString reason300(300, u'я');
        const WorkDay moved
            = editSpan(day, 0, at(8), at(12), noteFor(u" "_s + reason300 + u"\n"_s));
        const WorkSpan &span = moved.spans[0];
        QCOMPARE(span.start, at(8));
        QCOMPARE(span.edits.size(), 1);
        // The record keeps the times from before the change, 09:00–12:00, with the name and the
        // stamp taken from the note. The new times are found on the span itself.
        QCOMPARE(span.edits[0],
            (WorkSpanEdit { at(20), u"Иван"_s, reason300, at(9), at(12), false, {}, {} }));
        QVERIFY(!span.autoClosed); // the correction clears the forgotten-shift mark
        QCOMPARE(span.startLat, std::optional(53.9)); // and keeps where the span began
        QCOMPARE(span.breaks, day.spans[0].breaks);

        // Touching spans do not overlap; the added span sorts in by start.
        const WorkDay added = addSpan(day, day.date, at(12), at(14), noteFor(u"забыл"_s), {}, {});
        QCOMPARE(added.spans.size(), 3);
        QCOMPARE(added.spans[1].start, at(12));
        // An edit without a previous start marks a span that was added by hand; describeSpanEdit
        // words it differently for that reason.
        QVERIFY(!added.spans[1].edits[0].prevStart);
        QVERIFY(!added.spans[1].startLat);
        // Without a day the user id and name passed in are used for a new one, while the call
        // above passes them empty because the existing day has its own. Leaving out the end adds a
        // running shift.
        const WorkDay fresh = addSpan(std::nullopt, u"2024-05-03"_s, at(9), std::nullopt,
            noteFor(u"забыл"_s), u"u7"_s, u"Пётр"_s);
        QCOMPARE(fresh.userId, u"u7"_s);
        QCOMPARE(fresh.userName, u"Пётр"_s);
        QVERIFY(fresh.openSpan());

        // Break corrections keep the span's times, its mark and an edited break's kind.
        const WorkDay rebroken = editBreak(day, 0, 1, at(11), at(11, 45), noteFor(u"r"_s));
        const WorkSpan &first = rebroken.spans[0];
        QVERIFY(first.autoClosed);
        QCOMPARE(first.startLat, std::optional(53.9));
        QCOMPARE(first.breaks[1], (WorkBreak { at(11), at(11, 45), u"meeting"_s }));
        // An edit of a break still records the span's own times, which have not changed, and sets
        // breakEdit so that the two breaks are read as the before and after.
        QCOMPARE(first.edits.constLast(),
            (WorkSpanEdit { at(20), u"Иван"_s, u"r"_s, at(9), at(12), true,
                WorkBreak { at(11), at(11, 30), u"meeting"_s },
                WorkBreak { at(11), at(11, 45), u"meeting"_s } }));
        // Touching breaks, sorted by start.
        const WorkDay touching = addBreak(day, 0, at(9, 30), at(10), noteFor(u"r"_s));
        QCOMPARE(touching.spans[0].breaks[0].start, at(9, 30));
        // addBreak takes no kind, so an added break is a lunch and reduces the worked time.
        QCOMPARE(touching.spans[0].breaks[0].kind, u"lunch"_s);
        const WorkDay removed = removeBreak(day, 0, 0, noteFor(u"r"_s));
        QCOMPARE(removed.spans[0].breaks.size(), 1);
        // A removal is recorded by leaving out the break after it, as an addition is by leaving
        // out the one before.
        QVERIFY(!removed.spans[0].edits.constLast().breakAfter);
        // An open last break of an open span is allowed.
        const WorkDay pausing = addBreak(day, 1, at(15), std::nullopt, noteFor(u"r"_s));
        QVERIFY(pausing.spans[1].openBreak());
    }

    // The wording is chosen from what the edit holds. For a span, no previous start means added,
    // otherwise corrected. For a break, a missing before means added, a missing after means
    // removed, and both present means corrected with the old and new times.
    void describeSpanEdit_data()
    {
        QTest::addColumn<WorkSpanEdit>("edit");
        QTest::addColumn<QString>("line");
        const DateTime stamp = DateTime::local(2024, 5, 3, 18, 40);
        const WorkBreak before { at(13), at(14), u"lunch"_s };
        const WorkBreak after { at(13), std::nullopt, u"lunch"_s };
        QTest::newRow("added span") << WorkSpanEdit { stamp, u"Иван"_s, u"забыл"_s, {}, {}, false,
            {}, {} } << u"добавил Иван 03.05 18:40: забыл"_s;
        QTest::newRow("edited span") << WorkSpanEdit { stamp, u"Иван"_s, u"забыл"_s, at(9), at(18),
            false, {}, {} } << u"исправил Иван 03.05 18:40: забыл (было 09:00–18:00)"_s;
        // The empty name leaves two spaces in a row in the expected line, and the missing previous
        // end is written as "…".
        QTest::newRow("edited open span") << WorkSpanEdit { stamp, {}, u"r"_s, at(9), {}, false, {},
            {} } << u"исправил  03.05 18:40: r (было 09:00–…)"_s;
        QTest::newRow("added break") << WorkSpanEdit { stamp, u"Иван"_s, u"r"_s, at(9), at(18),
            true, {}, after } << u"добавил перерыв 13:00–… Иван 03.05 18:40: r"_s;
        QTest::newRow("removed break") << WorkSpanEdit { stamp, u"Иван"_s, u"r"_s, at(9), at(18),
            true, before, {} } << u"убрал перерыв 13:00–14:00 Иван 03.05 18:40: r"_s;
        QTest::newRow("edited break")
            << WorkSpanEdit { stamp, u"Иван"_s, u"r"_s, at(9), at(18), true, before, after }
            << u"исправил перерыв Иван 03.05 18:40: r (было 13:00–14:00, стало 13:00–…)"_s;
    }

    void describeSpanEdit()
    {
        QFETCH(WorkSpanEdit, edit);
        QFETCH(QString, line);
        QCOMPARE(lapidor::describeSpanEdit(edit), line);
    }

    // The container still has a stored token, so it is the cleared session that makes the provider
    // give no store. No server is needed, since no request is made.
    void noStoreWhileSignedOut()
    {
        const auto container = containerFor(unreachableBaseUrl(), AuthState::cleared());
        QVERIFY(!container->read(workTimeStoreProvider));
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestWorkTime)
} // namespace tst_work_time
#include "tst_work_time.moc"
