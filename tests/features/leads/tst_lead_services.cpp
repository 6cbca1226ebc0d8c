#include "core/async/clock.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/backend_api_exception.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "features/leads/data/backend_lead_rotation_store.h"
#include "features/leads/data/rotation_providers.h"
#include "features/leads/domain/rotation_shares.h"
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

namespace tst_lead_services {

namespace {

const QString rotationPath = u"/api/leads/rotation"_s;

Json memberItem(Json uid, Json data)
{
    return Json { { "uid", uid }, { "data", data } };
}

Json memberData(const char *name, Json weight = 1, Json active = true)
{
    return Json { { "name", name }, { "weight", weight }, { "active", active },
        { "pausedUntil", nullptr }, { "pauseReason", nullptr }, { "missesClearedAt", nullptr } };
}

WorkDay workDay(
    const char *userId, const char *date, QList<std::pair<DateTime, std::optional<DateTime>>> spans)
{
    WorkDay day;
    day.userId = QString::fromUtf8(userId);
    day.date = QString::fromUtf8(date);
    for (const auto &[start, end] : spans) {
        WorkSpan span;
        span.start = start;
        span.end = end;
        day.spans.append(span);
    }
    return day;
}

DateTime at(int hour, int minute = 0)
{
    return DateTime::local(2024, 5, 3, hour, minute);
}

} // namespace

class TestLeadServices : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_server;
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<ProviderContainer> m_container;

    void makeContainer(AuthState session, std::vector<Override> extra = {})
    {
        auto secrets = std::make_shared<FakeSecureStore>();
        secrets->set(storagekeys::backendAccessToken, u"A1"_s);
        std::vector<Override> overrides {
            backendBaseUrlProvider.overrideWithValue(m_server->baseUrl()),
            secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(secrets)),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            authProvider.overrideWith([session] { return std::make_shared<FixedAuth>(session); }),
        };
        overrides.insert(overrides.end(), extra.begin(), extra.end());
        m_container = std::make_unique<ProviderContainer>(std::move(overrides));
    }

    std::shared_ptr<LeadRotationStore> rotationStore()
    {
        return m_container->read(leadRotationStoreProvider);
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void init()
    {
        m_server = std::make_unique<FakeBackend>();
        m_server->requireBearerToken(u"A1"_s);
        m_clock = std::make_shared<FakeClock>(DateTime::local(2024, 5, 3, 12));
        makeContainer(signedInAs(u"ADMIN"_s));
    }

    void cleanup()
    {
        QCOMPARE(m_server->unexpectedRequests(), QStringList());
        m_container.reset();
        m_server.reset();
    }

    // ---- Rotation members and their store ----

    void memberReads_data()
    {
        QTest::addColumn<Json>("data");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("active");
        QTest::addColumn<double>("weight");
        QTest::newRow("plain") << memberData("Анна") << true << true << 1.0;
        QTest::newRow("active missing") << [] {
            Json data = memberData("Анна");
            data.erase("active");
            data.erase("weight");
            return data;
        }() << true << true << 1.0;
        QTest::newRow("active a text") << memberData("Анна", 2, "false") << true << true << 2.0;
        QTest::newRow("active false") << memberData("Анна", 0.5, false) << true << false << 0.5;
        QTest::newRow("weight 0") << memberData("Анна", 0) << true << true << 1.0;
        QTest::newRow("weight -1") << memberData("Анна", -1) << true << true << 1.0;
        QTest::newRow("weight 11") << memberData("Анна", 11) << true << true << 1.0;
        QTest::newRow("weight 10") << memberData("Анна", 10.0) << true << true << 10.0;
        QTest::newRow("weight null") << memberData("Анна", nullptr) << true << true << 1.0;
        QTest::newRow("name blank") << memberData("  ") << false << true << 1.0;
        QTest::newRow("name no text") << Json { { "name", 5 } } << false << true << 1.0;
    }

    void memberReads()
    {
        QFETCH(Json, data);
        QFETCH(bool, listed);
        QFETCH(bool, active);
        QFETCH(double, weight);
        const std::optional<RotationMember> member = RotationMember::fromMap(u"u1"_s, data);
        QCOMPARE(member.has_value(), listed);
        if (!member)
            return;
        QCOMPARE(member->active, active);
        QCOMPARE(member->weight, weight);
    }

    void rotationListsSortedAndSkips()
    {
        Json paused = memberData(" борис ");
        paused["pausedUntil"] = "2024-05-03T14:00:00.000";
        paused["pauseReason"] = " обед ";
        paused["missesClearedAt"] = "вчера";
        Json blankReason = memberData("Вера");
        blankReason["pauseReason"] = "  ";
        Json noUid = memberData("Глеб");
        m_server->on(u"GET"_s, rotationPath,
            FakeReply::json(Json { { "items",
                Json::array({ memberItem("u3", blankReason), "x", memberItem("u2", paused),
                    Json { { "data", noUid } }, memberItem("u4", "data"),
                    memberItem("u5", memberData("")), memberItem("u1", memberData("Анна")) }) } }));
        const QList<RotationMember> members = runTask(rotationStore()->list());
        QCOMPARE(members.size(), 3);
        QCOMPARE(members[0].name, u"Анна"_s);
        QCOMPARE(members[1].uid, u"u2"_s);
        QCOMPARE(members[1].name, u"борис"_s);
        QCOMPARE(members[1].pausedUntil, std::optional(DateTime::local(2024, 5, 3, 14)));
        QCOMPARE(members[1].pauseReason, std::optional(u"обед"_s));
        QVERIFY(!members[1].missesClearedAt);
        QVERIFY(members[1].pausedAt(DateTime::local(2024, 5, 3, 13, 59)));
        QVERIFY(!members[1].receivesAt(DateTime::local(2024, 5, 3, 13, 59)));
        QVERIFY(members[1].receivesAt(DateTime::local(2024, 5, 3, 14)));
        QCOMPARE(members[2].name, u"Вера"_s);
        QVERIFY(!members[2].pauseReason);
    }

    void rotationListFailsWhole_data()
    {
        QTest::addColumn<Json>("item");
        QTest::newRow("uid a number") << memberItem(7, memberData("Анна"));
        QTest::newRow("weight a text") << memberItem("u1", memberData("Анна", "2"));
    }

    void rotationListFailsWhole()
    {
        QFETCH(Json, item);
        m_server->on(u"GET"_s, rotationPath,
            FakeReply::json(
                Json { { "items", Json::array({ memberItem("u9", memberData("Яна")), item }) } }));
        QVERIFY_THROWS_EXCEPTION(TypeError, runTask(rotationStore()->list()));
    }

    void rotationSavesOnlyTheChange()
    {
        m_server->on(u"PUT"_s, QRegularExpression(u"/api/leads/rotation/.*"_s),
            FakeReply::json(Json { { "ok", true } }));
        runTask(rotationStore()->save(
            u"u/1"_s, Json { { "pausedUntil", nullptr }, { "pauseReason", nullptr } }));
        const QList<RecordedRequest> puts = m_server->requests();
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts[0].path, u"/api/leads/rotation/u%2F1"_s);
        QCOMPARE(puts[0].json(),
            Json(
                { { "fields", Json { { "pausedUntil", nullptr }, { "pauseReason", nullptr } } } }));

        // An empty uid would name the list itself.
        QVERIFY_THROWS_EXCEPTION(
            ArgumentError, runTask(rotationStore()->save(QString(), Json { { "active", false } })));
        QCOMPARE(m_server->requestCount(), 1);
    }

    void rotationRefusalIsAStateError()
    {
        m_server->on(u"PUT"_s, QRegularExpression(u"/api/leads/rotation/.*"_s),
            FakeReply::json(Json { { "message", "Только руководитель" } }, 403));
        try {
            runTask(rotationStore()->save(u"u2"_s, Json { { "weight", 2 } }));
            QFAIL("no refusal");
        } catch (const StateError &error) {
            QCOMPARE(error.message(), u"Только руководитель"_s);
        }
        m_server->clearRoutes();
        m_server->on(u"PUT"_s, QRegularExpression(u"/api/leads/rotation/.*"_s),
            FakeReply::json(Json::object(), 500));
        QVERIFY_THROWS_EXCEPTION(
            BackendApiException, runTask(rotationStore()->save(u"u2"_s, Json { { "weight", 2 } })));
    }

    void noRotationWhileSignedOut()
    {
        makeContainer(AuthState::cleared());
        QVERIFY(!rotationStore());
        QCOMPARE(runTask(m_container->read(leadRotationProvider.future())).size(), 0);
        QCOMPARE(m_server->requestCount(), 0);
    }

    // ---- Shift shares ----

    void shiftShare_data()
    {
        QTest::addColumn<WorkDay>("day");
        QTest::addColumn<int>("startHour");
        QTest::addColumn<int>("endHour");
        QTest::addColumn<double>("share");
        QTest::newRow("open from noon")
            << workDay("u1", "2024-05-03", { { at(12), std::nullopt } }) << 9 << 18 << 360.0 / 540;
        QTest::newRow("08 to 10") << workDay("u1", "2024-05-03", { { at(8), at(10) } }) << 9 << 18
                                  << 60.0 / 540;
        QTest::newRow("after hours")
            << workDay("u1", "2024-05-03", { { at(19), at(20) } }) << 9 << 18 << 0.05;
        QTest::newRow("whole day")
            << workDay("u1", "2024-05-03", { { at(8, 30), at(18, 30) } }) << 9 << 18 << 1.0;
        QTest::newRow("gaps not subtracted")
            << workDay("u1", "2024-05-03", { { at(9), at(10) }, { at(17), at(18) } }) << 9 << 18
            << 1.0;
        QTest::newRow("no spans") << workDay("u1", "2024-05-03", {}) << 9 << 18 << 1.0;
        QTest::newRow("end not after start")
            << workDay("u1", "2024-05-03", { { at(12), at(13) } }) << 20 << 18 << 1.0;
    }

    void shiftShare()
    {
        QFETCH(WorkDay, day);
        QFETCH(int, startHour);
        QFETCH(int, endHour);
        QFETCH(double, share);
        QCOMPARE(shiftShareOf(day, endHour, startHour), share);
    }

    void sharesOfTheDayOnly()
    {
        const ShiftShares shares
            = shiftSharesOf({ workDay("u1", "2024-05-03", { { at(12), std::nullopt } }),
                                workDay("u2", "2024-05-02", { { at(12), std::nullopt } }),
                                workDay("u1", "2024-05-03", { { at(9), at(18) } }) },
                DateTime::local(2024, 5, 3, 23, 30), 18, 9);
        QCOMPARE(shares.size(), 1);
        QCOMPARE(shares.value(u"u1"_s), 1.0);
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestLeadServices)
} // namespace tst_lead_services
#include "tst_lead_services.moc"
