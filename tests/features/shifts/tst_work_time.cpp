#include "core/async/clock.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/backend_api_exception.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "features/shifts/data/backend_work_time_store.h"
#include "features/shifts/data/work_time_providers.h"
#include "features/shifts/domain/work_day.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/run_task.h"
#include "support/test_main.h"

#include <QtTest>

#include <ctime>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_work_time {

namespace {

const QString daysPath = u"/api/timesheet/days"_s;

Json span(const char *start, Json end = nullptr)
{
    return Json { { "start", start }, { "end", end }, { "breaks", Json::array() },
        { "autoClosed", false } };
}

Json day(Json userId, Json date, Json spans = Json::array())
{
    return Json { { "userId", userId }, { "userName", "Иван" }, { "date", date },
        { "month", "2024-05" }, { "spans", spans } };
}

// A container talking to baseUrl with a stored token, signed in as session says.
std::unique_ptr<ProviderContainer> containerFor(const QString &baseUrl, AuthState session)
{
    auto secrets = std::make_shared<FakeSecureStore>();
    secrets->set(storagekeys::backendAccessToken, u"A1"_s);
    return std::make_unique<ProviderContainer>(std::vector<Override> {
        backendBaseUrlProvider.overrideWithValue(baseUrl),
        secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(secrets)),
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        authProvider.overrideWith([session] { return std::make_shared<FixedAuth>(session); }),
    });
}

// A map read through the reader, or the kind of its failure.
QString readFailure(const Json &map)
{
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
        tzset();
    }

    void dayReadsWithEverySkip()
    {
        Json lunch { { "start", "2024-05-03T13:00:00.000" }, { "end", "2024-05-03T14:00:00" },
            { "kind", "LUNCH" } };
        Json meeting { { "start", "2024-05-03T15:00:00.000" }, { "end", nullptr },
            { "kind", "meeting" } };
        Json edit { { "at", "2024-05-04T10:00:00.000" }, { "byName", nullptr },
            { "reason", "забыл отметиться" }, { "prevStart", "2024-05-03T09:30:00.000" },
            { "prevEnd", "нет" }, { "breakEdit", true }, { "breakBefore", nullptr },
            { "breakAfter", lunch } };
        Json first = span("2024-05-03T09:00:00.000", "2024-05-03T18:00:00.000");
        first["breaks"]
            = Json::array({ lunch, Json { { "end", "2024-05-03T12:00:00" } }, "x", meeting });
        first["autoClosed"] = true;
        first["edits"] = Json::array({ edit, Json { { "at", "2024-05-04T10:00:00" } },
            Json { { "at", "вчера" }, { "reason", "r" } } });
        first["startLat"] = 53;
        first["startLng"] = 27.5;
        Json second = span("2024-05-03T19:00:00.000", "не дата");
        second["autoClosed"] = "true";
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
        QCOMPARE(zoned->spans[0].start.toLocal(), DateTime::local(2024, 5, 3, 9));
    }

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
        QVERIFY(!WorkDay::fromMap(map));
    }

    void mistypedOptionalKeyFailsTheRead_data()
    {
        QTest::addColumn<Json>("map");
        QTest::addColumn<QString>("failure");
        Json named = day("u1", "2024-05-03");
        named["userName"] = 5;
        QTest::newRow("user name a number") << named << u"TypeError"_s;
        named["userName"] = nullptr;
        QTest::newRow("user name null") << named << QString();
        Json located = span("2024-05-03T09:00:00");
        located["startLat"] = "53.9";
        QTest::newRow("latitude a text")
            << day("u1", "2024-05-03", Json::array({ located })) << u"TypeError"_s;
        located["startLat"] = nullptr;
        located["startLng"] = true;
        QTest::newRow("longitude a truth value")
            << day("u1", "2024-05-03", Json::array({ located })) << u"TypeError"_s;
        // Also in a span that is dropped for want of a start.
        Json startless { { "startLat", "x" } };
        QTest::newRow("latitude of a dropped span")
            << day("u1", "2024-05-03", Json::array({ startless })) << u"TypeError"_s;
        Json corrected = span("2024-05-03T09:00:00");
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
        const WorkDay read = *WorkDay::fromMap(day("u1", "2024-05-03", spans));
        if (open < 0)
            QVERIFY(!read.openSpan());
        else
            QCOMPARE(read.openSpan(), std::optional(read.spans[open]));
    }

    void dayKeyOfTheLocalDate_data()
    {
        QTest::addColumn<DateTime>("time");
        QTest::addColumn<QString>("key");
        QTest::newRow("afternoon") << DateTime::local(2024, 5, 3, 14, 7) << u"2024-05-03"_s;
        QTest::newRow("last microsecond")
            << DateTime::local(2024, 12, 31, 23, 59, 59, 999, 999) << u"2024-12-31"_s;
        QTest::newRow("utc before local midnight")
            << DateTime::utc(2024, 5, 2, 22, 30) << u"2024-05-03"_s;
        QTest::newRow("short year") << DateTime::local(987, 1, 5) << u"987-01-05"_s;
    }

    void dayKeyOfTheLocalDate()
    {
        QFETCH(DateTime, time);
        QFETCH(QString, key);
        QCOMPARE(dayKey(time), key);
    }

    void userDaysAskTheServer()
    {
        FakeBackend server;
        server.requireBearerToken(u"A1"_s);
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
        QCOMPARE(days[1].userId, u"u2"_s);
        const QList<RecordedRequest> requests = server.requests(u"GET"_s, daysPath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].rawQuery, u"userId=u1&from=2024-05-03&to=2024-05-03"_s);
        QVERIFY(server.unexpectedRequests().isEmpty());
    }

    void userDaysWithoutAList_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("failure");
        QTest::newRow("no days") << FakeReply::json(Json::object()) << QString();
        QTest::newRow("days no list")
            << FakeReply::json(Json { { "days", Json { { "u1", 1 } } } }) << QString();
        QTest::newRow("answer a list") << FakeReply::json(Json::array()) << u"500"_s;
        QTest::newRow("server error") << FakeReply::json(Json::object(), 503) << u"503"_s;
        QTest::newRow("refused") << FakeReply::json(Json { { "message", "нет" } }, 403) << u"403"_s;
        Json named = day("u1", "2024-05-03");
        named["userName"] = 1;
        QTest::newRow("mistyped name")
            << FakeReply::json(Json { { "days", Json::array({ named }) } }) << u"TypeError"_s;
    }

    void userDaysWithoutAList()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, failure);
        FakeBackend server;
        server.on(u"GET"_s, daysPath, reply);
        const auto container = containerFor(server.baseUrl(), signedInAs(u"MANAGER"_s));
        const auto store = container->read(workTimeStoreProvider);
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

    void noStoreWhileSignedOut()
    {
        const auto container = containerFor(unreachableBaseUrl(), AuthState::cleared());
        QVERIFY(!container->read(workTimeStoreProvider));
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestWorkTime)
} // namespace tst_work_time
#include "tst_work_time.moc"
