/*
 * Checks staff administration beneath the screens: how profiles are read and sorted, how access
 * periods are computed and worded, which requests StaffAdmin sends, and how a switch-off also
 * takes the member out of the lead rotation. Reading, sorting and date arithmetic are called
 * directly, while the rest goes through a ProviderContainer that points at a fake HTTP backend.
 * Both are rebuilt for each test function and data row, and a test registers its routes before it
 * runs a task. Expected dates are local ones, so the process time zone is fixed before the first
 * test.
 */
#include "core/utils/errors.h"
#include "features/leads/data/rotation_providers.h"
#include "features/staff/data/staff_providers.h"
#include "features/staff/domain/staff_admin.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/signed_in_overrides.h"
#include "support/test_main.h"
#include "support/time_zone_scope.h"

#include <QtTest>

#include <time.h>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_staff_admin {

namespace {

// Wraps the parsed time in an optional, so it compares directly with optional fields and fits the
// optional columns of the data tables. A caller that needs a plain DateTime dereferences the
// result.
std::optional<DateTime> at(const char *iso)
{
    return DateTime::parse(QString::fromLatin1(iso));
}

// Fields that are not given here, such as role and accessUntil, keep their defaults. The sort test
// relies on names and the active flag alone.
StaffProfile profile(const char *id, const char *name, bool active = true)
{
    StaffProfile made;
    made.id = QString::fromUtf8(id);
    made.fullName = QString::fromUtf8(name);
    made.active = active;
    return made;
}

QStringList idsOf(const QList<StaffProfile> &profiles)
{
    QStringList ids;
    for (const StaffProfile &each : profiles)
        ids.append(each.id);
    return ids;
}

// Builds the answer of the rotation endpoint from a uid-to-data object: {"u-2": {...}} becomes
// {"items": [{"uid": "u-2", "data": {...}}]}. Starting from Json::array() keeps items a list even
// when there are no members.
Json rotationOf(const Json &members)
{
    Json items = Json::array();
    for (const auto &[uid, data] : members.items())
        items.push_back(Json { { "uid", uid }, { "data", data } });
    return Json { { "items", items } };
}

} // namespace

class TestStaffAdmin : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_server;
    // Holds the base URL of m_server, so it is declared after the server and goes before it.
    std::unique_ptr<ProviderContainer> m_container;

    // Replaces the whole container, so a test may call it again after init to go on under another
    // role. The token A1 has to match the one that init makes the backend require.
    void signIn(const QString &role)
    {
        m_container = std::make_unique<ProviderContainer>(sessionOverrides(
            m_server->baseUrl(), u"A1"_s, std::make_shared<FakeClock>(), signedInAs(role)));
    }

    std::shared_ptr<StaffAdmin> admin()
    {
        auto made = m_container->read(staffAdminProvider);
        // Calls qFail itself because the QFAIL macro contains a bare return, which does not
        // compile in a function that returns a value.
        if (!made)
            QTest::qFail("no staff administration for the owner", __FILE__, __LINE__);
        return made;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Minsk is three hours ahead of UTC and does not move its clocks, so local dates come out
        // the same on any machine. tzset makes the C library take up the changed variable.
        qputenv("TZ", "Europe/Minsk");
        tzset();
    }

    // QtTest runs this before each data row as well as before each plain test, so neither routes
    // nor recorded requests carry over from one row to the next.
    void init()
    {
        m_server = std::make_unique<FakeBackend>();
        m_server->requireBearerToken(u"A1"_s);
        signIn(u"ADMIN"_s);
    }

    void cleanup()
    {
        QVERIFY(m_server->unexpectedRequests().isEmpty());
        // The container goes first, while the server it talks to still exists.
        m_container.reset();
        m_server.reset();
    }

    // A member counts as active unless the value says otherwise: false and 0 switch off, while a
    // missing key and null leave the member on.
    void readsActive_data()
    {
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<bool>("active");
        QTest::newRow("missing") << QByteArray("{}") << true;
        QTest::newRow("true") << QByteArray(R"({"active":true})") << true;
        QTest::newRow("1") << QByteArray(R"({"active":1})") << true;
        QTest::newRow("null") << QByteArray(R"({"active":null})") << true;
        QTest::newRow("false") << QByteArray(R"({"active":false})") << false;
        QTest::newRow("0") << QByteArray(R"({"active":0})") << false;
    }

    void readsActive()
    {
        QFETCH(QByteArray, map);
        QFETCH(bool, active);
        // The map is kept as raw JSON text in the table, so that true and 1 reach fromMap as
        // different types.
        QCOMPARE(StaffProfile::fromMap(u"s"_s, Json::parse(map.toStdString())).active, active);
    }

    // Names lose their outer spaces, and a date that cannot be parsed becomes nullopt instead of
    // failing the whole profile.
    void readsFields()
    {
        const StaffProfile read = StaffProfile::fromMap(u"s-1"_s,
            Json { { "fullName", "  Борис Ким " }, { "role", "MANAGER" },
                { "accessUntil", "2027-03-05T10:00:00" }, { "accessChangedAt", "nonsense" },
                { "accessChangedByName", " Анна " } });
        QCOMPARE(read.id, u"s-1"_s);
        QCOMPARE(read.fullName, u"Борис Ким"_s);
        QCOMPARE(read.role, u"MANAGER"_s);
        QCOMPARE(read.accessUntil, at("2027-03-05T10:00:00"));
        QCOMPARE(read.accessChangedAt, std::nullopt);
        QCOMPARE(read.accessChangedByName, std::optional(u"Анна"_s));

        // Keys of another type count as missing.
        const StaffProfile odd = StaffProfile::fromMap(
            u""_s, Json { { "fullName", 5 }, { "role", Json::array() }, { "accessUntil", true } });
        QCOMPARE(odd.fullName, QString());
        QCOMPARE(odd.role, QString());
        QCOMPARE(odd.accessUntil, std::nullopt);
        QCOMPARE(odd.accessChangedByName, std::nullopt);
    }

    void sortsProfiles()
    {
        // Active by name ignoring case, then the inactive ones; a later duplicate replaces the
        // earlier one where the order puts it.
        const QList<StaffProfile> sorted = sortStaffProfiles({ profile("off", "Аркадий", false),
            profile("b", "Борис"), profile("x", ""), profile("a", "анна"), profile("d", "Яна"),
            profile("off2", "", false), profile("d", "Алла") });
        // The id d is given twice, first as Яна and later as Алла. One d remains, and under its
        // second name it stands before анна rather than behind Борис. The nameless x closes the
        // active group, as off2 closes the inactive one.
        QCOMPARE(
            idsOf(sorted), (QStringList { u"d"_s, u"a"_s, u"b"_s, u"x"_s, u"off"_s, u"off2"_s }));
        QCOMPARE(sorted.first().fullName, u"Алла"_s);
    }

    // Days are counted from the later of now, 15 January 12:00, and the current end. An end on 25
    // January 09:00 plus 30 days gives 24 February 09:00, keeping its time of day. An end that
    // passed on 12 January is ignored, so 14 days lead to 29 January 12:00.
    void extendsAccess_data()
    {
        QTest::addColumn<std::optional<DateTime>>("current");
        QTest::addColumn<std::optional<int>>("days");
        QTest::addColumn<std::optional<DateTime>>("expected");
        QTest::newRow("unlimited, 30")
            << std::optional<DateTime>() << std::optional(30) << at("2026-02-14T12:00:00");
        QTest::newRow("10 days ahead, 30")
            << at("2026-01-25T09:00:00") << std::optional(30) << at("2026-02-24T09:00:00");
        QTest::newRow("3 days ago, 14")
            << at("2026-01-12T12:00:00") << std::optional(14) << at("2026-01-29T12:00:00");
        QTest::newRow("ends now, 14")
            << at("2026-01-15T12:00:00") << std::optional(14) << at("2026-01-29T12:00:00");
        // No day count means no limit, so the result is empty although an end date was set.
        QTest::newRow("no limit") << at("2026-01-25T09:00:00") << std::optional<int>()
                                  << std::optional<DateTime>();
    }

    void extendsAccess()
    {
        QFETCH(std::optional<DateTime>, current);
        QFETCH(std::optional<int>, days);
        QFETCH(std::optional<DateTime>, expected);
        QCOMPARE(extendedAccessUntil(current, days, *at("2026-01-15T12:00:00")), expected);
    }

    // Days of access are calendar days: the period ends on the day and at the time of day it
    // was given, also when the clocks moved in between.
    void extendsAccessAcrossClockChange_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("until");
        QTest::addColumn<QString>("shown");
        // New York moves its clocks on 8 March and 1 November 2026, inside the two periods, and
        // Minsk does not; both must give the same texts. Adding 30 times 24 hours in New York
        // would give 00:30 on 23 March in the first case and 23:30 on 18 November in the second.
        // The times lie close to midnight so that one lost or gained hour changes the day as well.
        for (const QByteArray &zone :
            { QByteArrayLiteral("America/New_York"), QByteArrayLiteral("Europe/Minsk") }) {
            QTest::addRow("%s: late evening before spring", zone.constData())
                << zone << u"2026-02-20T23:30:00.000"_s << u"2026-03-22T23:30:00.000"_s
                << u"22.03.2026"_s;
            QTest::addRow("%s: just after midnight before autumn", zone.constData())
                << zone << u"2026-10-20T00:30:00.000"_s << u"2026-11-19T00:30:00.000"_s
                << u"19.11.2026"_s;
        }
    }

    void extendsAccessAcrossClockChange()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, now);
        QFETCH(QString, until);
        QFETCH(QString, shown);
        // The zone is switched before the text is parsed, since the text names no zone and stands
        // for a local time.
        const TimeZoneScope scope(zone.constData());
        const std::optional<DateTime> extended
            = extendedAccessUntil(std::nullopt, 30, DateTime::parse(now));
        QVERIFY(extended);
        QCOMPARE(extended->toIso8601(), until);
        QCOMPARE(accessLabel(extended), u"до "_s + shown);
    }

    void labelsAccess()
    {
        QCOMPARE(accessLabel(std::nullopt), u"бессрочно"_s);
        QCOMPARE(accessLabel(at("2027-03-05T00:00:00")), u"до 05.03.2027"_s);
        // A time with a zone is read in local time: late on the 4th in UTC is the 5th here.
        QCOMPARE(accessLabel(at("2027-03-04T22:30:00Z")), u"до 05.03.2027"_s);
        // 20:30 in UTC is 23:30 in Minsk and still the 4th, while 22:30 above is already 01:30 on
        // the 5th.
        QCOMPARE(accessDay(*at("2027-03-04T20:30:00Z")), u"04.03.2027"_s);
    }

    void listsProfiles()
    {
        // The answer mixes two usable profiles with a bare string and an object without an id. u2
        // has active 0 and so sorts behind u1, whose missing key counts as active.
        m_server->on(u"GET"_s, u"/api/staff"_s,
            FakeReply::json(Json { { "items",
                Json::array({ Json { { "id", "u2" }, { "fullName", "Борис" }, { "active", 0 } },
                    "u9", Json { { "fullName", "Без id" } },
                    Json { { "id", "u1" }, { "fullName", "Анна" }, { "role", "ADMIN" } } }) } }));
        const QList<StaffProfile> listed = runTask(admin()->listAll());
        // The profile without an id is left out: nothing could be done with it.
        QCOMPARE(idsOf(listed), (QStringList { u"u1"_s, u"u2"_s }));

        // The first route is removed so that the same path can answer differently. Items that are
        // not a list read as no staff, without an error.
        m_server->clearRoutes();
        m_server->on(u"GET"_s, u"/api/staff"_s, FakeReply::json(Json { { "items", "none" } }));
        QVERIFY(runTask(admin()->listAll()).isEmpty());
    }

    // Bodies keep their keys in order; date-times go as held, a missing one as null; ids are
    // encoded into the path.
    void sendsChanges()
    {
        // One pattern serves both the access and the active path; the checks below tell them apart
        // by the recorded path.
        m_server->on(
            u"PUT"_s, QRegularExpression(u"^/api/staff/.+$"_s), FakeReply::json(Json::object()));
        // The fourth argument is the end known so far and the last one the new end; they reach the
        // body as previous and until.
        runTask(admin()->setAccessUntil(u"a/b"_s, u"u-1"_s, u"Анна Петрова"_s, std::nullopt,
            u"Борис"_s, at("2026-02-14T12:00:00")));
        runTask(admin()->setAccessUntil(u"u-2"_s, u"u-1"_s, u"Анна Петрова"_s,
            at("2026-01-25T09:00:00Z"), u"Вера"_s, std::nullopt));
        runTask(admin()->setActive(u"u-3"_s, false, u"u-1"_s));
        const QList<RecordedRequest> sent = m_server->requests();
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[0].path, u"/api/staff/a%2Fb/access"_s);
        // Bodies are compared byte for byte, so the key order and the .000 milliseconds, which the
        // input did not have, are part of the check.
        QCOMPARE(sent[0].body,
            QByteArray(
                R"({"until":"2026-02-14T12:00:00.000","previous":null,"staffName":"Борис","byId":"u-1","byName":"Анна Петрова"})"));
        QCOMPARE(sent[1].body,
            QByteArray(
                R"({"until":null,"previous":"2026-01-25T09:00:00.000Z","staffName":"Вера","byId":"u-1","byName":"Анна Петрова"})"));
        QCOMPARE(sent[2].path, u"/api/staff/u-3/active"_s);
        QCOMPARE(sent[2].body, QByteArray(R"({"active":false,"byId":"u-1"})"));
        // An empty id is refused with an ArgumentError; in the path it would leave an empty
        // segment.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, runTask(admin()->setActive(u""_s, true, u"u-1"_s)));
    }

    // The last two columns are the traffic expected on the rotation. It is read when a member is
    // switched off, and written if that member is in it and not inactive there already. Switching
    // on touches it not at all.
    void switchOffLeavesRotation_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<int>("rotationReads");
        QTest::addColumn<bool>("rotationWrite");
        const QByteArray inRotation = R"({"u-2":{"name":"Борис","active":true}})";
        QTest::newRow("off, active member") << false << inRotation << 1 << true;
        QTest::newRow("off, inactive member")
            << false << QByteArray(R"({"u-2":{"name":"Борис","active":false}})") << 1 << false;
        QTest::newRow("off, not a member")
            << false << QByteArray(R"({"u-7":{"name":"Глеб"}})") << 1 << false;
        QTest::newRow("on") << true << inRotation << 0 << false;
    }

    void switchOffLeavesRotation()
    {
        QFETCH(bool, active);
        QFETCH(QByteArray, members);
        QFETCH(int, rotationReads);
        QFETCH(bool, rotationWrite);
        m_server->on(u"PUT"_s, u"/api/staff/u-2/active"_s, FakeReply::json(Json::object()));
        m_server->on(u"GET"_s, u"/api/leads/rotation"_s,
            FakeReply::json(rotationOf(Json::parse(members.toStdString()))));
        // Registered for each row, even where no write is expected, so a needless write is caught
        // by the count below.
        m_server->on(u"PUT"_s, u"/api/leads/rotation/u-2"_s, FakeReply::json(Json::object()));
        runTask(setStaffActive(
            active, admin(), u"u-1"_s, m_container->read(leadRotationStoreProvider), u"u-2"_s));
        QCOMPARE(m_server->requests(u"PUT"_s, u"/api/staff/u-2/active"_s).size(), 1);
        QCOMPARE(m_server->requests(u"GET"_s, u"/api/leads/rotation"_s).size(), rotationReads);
        const QList<RecordedRequest> writes
            = m_server->requests(u"PUT"_s, u"/api/leads/rotation/u-2"_s);
        QCOMPARE(writes.size(), rotationWrite ? 1 : 0);
        if (rotationWrite) {
            // The changed field travels alone; the member's name is not sent back.
            QCOMPARE(writes[0].body, QByteArray(R"({"fields":{"active":false}})"));
            // The member is off first: the rotation is read only after the switch-off.
            QCOMPARE(m_server->requests()[0].path, u"/api/staff/u-2/active"_s);
        }
    }

    // A refused rotation save reaches the caller as its own text; the member stays off.
    void refusedRotationSaveFails()
    {
        m_server->on(u"PUT"_s, u"/api/staff/u-2/active"_s, FakeReply::json(Json::object()));
        // This member has no active key and the write is still attempted, so a missing key counts
        // as active in the rotation too.
        m_server->on(u"GET"_s, u"/api/leads/rotation"_s,
            FakeReply::json(rotationOf(Json { { "u-2", Json { { "name", "Борис" } } } })));
        m_server->on(u"PUT"_s, u"/api/leads/rotation/u-2"_s,
            FakeReply::json(Json { { "message", "Нет прав" } }, 403));
        // Written out as a try block because the text of the error is checked along with its type.
        try {
            runTask(setStaffActive(
                false, admin(), u"u-1"_s, m_container->read(leadRotationStoreProvider), u"u-2"_s));
            QFAIL("the refusal did not reach the caller");
        } catch (const StateError &error) {
            QCOMPARE(error.message(), u"Нет прав"_s);
        }
    }

    void noneForOthers_data()
    {
        QTest::addColumn<QString>("role");
        QTest::newRow("manager") << u"MANAGER"_s;
        QTest::newRow("worker") << u"WORKER"_s;
    }

    void noneForOthers()
    {
        QFETCH(QString, role);
        // Replaces the ADMIN session from init. For these roles the provider yields a null pointer
        // instead of an object that would be refused later.
        signIn(role);
        QVERIFY(!m_container->read(staffAdminProvider));
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestStaffAdmin)
} // namespace tst_staff_admin
#include "tst_staff_admin.moc"
