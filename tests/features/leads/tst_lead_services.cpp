/*
 * Runs the lead services as real code against a fake backend, a test clock and an in-memory world
 * of leads, customers and orders. The first tests check pure rules: how rotation members are read,
 * shift shares, the choice of an owner and the hand-off deadline. Later ones drive the distributor
 * and the lead-to-order conversion through their stores, then look at the recorded requests and at
 * what the world holds. Before each run init() resets the shared world and rebuilds the provider
 * container, so a test adds its documents and routes first and only then runs a coroutine through
 * runTask(). Afterwards cleanup() fails a test that sent a request no route expected.
 */
#include "core/async/clock.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/backend_api_exception.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "features/customers/data/customers_providers.h"
#include "features/leads/data/backend_lead_rotation_store.h"
#include "features/leads/data/backend_leads_store.h"
#include "features/leads/data/distribution_providers.h"
#include "features/leads/data/lead_distributor.h"
#include "features/leads/data/lead_sla_store.h"
#include "features/leads/data/lead_to_order.h"
#include "features/leads/data/rotation_providers.h"
#include "features/leads/data/rotation_shares_providers.h"
#include "features/leads/domain/lead_distribution.h"
#include "features/leads/domain/rotation_shares.h"
#include "features/leads/lead_services_world.h"
#include "features/orders/data/orders_providers.h"
#include "features/shifts/data/backend_work_time_store.h"
#include "support/backend_database_fixture.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/no_retry.h"
#include "support/run_task.h"
#include "support/test_main.h"
#include "support/time_zone_scope.h"

#include <QtTest>

#include <ctime>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_lead_services {

namespace {

// Serves the member list. A save goes one level deeper, to this path plus the encoded uid, so the
// save tests register their own pattern.
const QString rotationPath = u"/api/leads/rotation"_s;

// The uid is Json and not a string, so that a row can send a number where the store expects text.
Json memberItem(Json uid, Json data)
{
    return Json { { "uid", uid }, { "data", data } };
}

// Weight and active are Json for the same purpose: rows pass a text or null to see how a mistyped
// value reads. The three pause fields are present with null, which is a different case from an
// absent key.
Json memberData(const char *name, Json weight = 1, Json active = true)
{
    return Json { { "name", name }, { "weight", weight }, { "active", active },
        { "pausedUntil", nullptr }, { "pauseReason", nullptr }, { "missesClearedAt", nullptr } };
}

// An end of std::nullopt makes an open span, a shift that is still running.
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

// A wall-clock time on the date the test clock stands at, read in the zone that initTestCase()
// sets.
DateTime at(int hour, int minute = 0)
{
    return DateTime::local(2024, 5, 3, hour, minute);
}

// The name is the uid in capitals, so an expected value shows which of the two was used: "A" is
// the name of member "a".
RotationMember member(const char *uid, double weight = 1)
{
    RotationMember result;
    result.uid = QString::fromUtf8(uid);
    result.name = result.uid.toUpper();
    result.weight = weight;
    return result;
}

// With from set to "a" and the reason "sla" the entry counts as a miss of a. With the reason
// "auto" it counts as an automatic assignment to the new owner.
LeadLogEntry ownerChange(const QString &to, const DateTime &at,
    std::optional<QString> reason = std::nullopt, std::optional<QString> from = std::nullopt)
{
    LeadLogEntry entry;
    entry.kind = LeadLogKind::owner;
    entry.at = at;
    entry.from = std::move(from);
    entry.to = to;
    entry.reason = std::move(reason);
    return entry;
}

// A closed lead that only carries assignments.
Lead assignments(QList<LeadLogEntry> history)
{
    Lead lead;
    lead.id = u"h"_s;
    lead.contactName = u"Клиент"_s;
    lead.stage = LeadStage::won;
    lead.receivedAt = DateTime::local(2024, 5, 1, 9);
    lead.history = std::move(history);
    return lead;
}

// Leads owned by uid that wait for their first touch.
QList<Lead> unanswered(const QString &uid, int count)
{
    QList<Lead> leads;
    for (int i = 0; i < count; ++i) {
        Lead lead;
        // The uid is part of the id, so lists for two owners can be joined without two leads
        // sharing one: a0 to a4, then b0 to b4.
        lead.id = uid + QString::number(i);
        lead.contactName = u"Клиент"_s;
        lead.ownerId = uid;
        // Five minutes before the test clock's noon, so under the default settings these leads
        // still wait within their deadline.
        lead.receivedAt = DateTime::local(2024, 5, 3, 11, 55);
        leads.append(lead);
    }
    return leads;
}

DateTime today(int hour, int minute = 0)
{
    return DateTime::local(2024, 5, 3, hour, minute);
}

// Turns a pick into text such as "b/queue", so that one string column covers member and reason. No
// pick gives an empty string.
QString pickText(const std::optional<LeadPick> &pick)
{
    if (!pick)
        return QString();
    return pick->member.uid + u'/'
        + (pick->reason == PickReason::queue           ? u"queue"_s
                : pick->reason == PickReason::fallback ? u"fallback"_s
                                                       : u"creator"_s);
}

// Builds the server's reply from member objects. Just name, weight, active and pausedUntil are
// carried over; a pauseReason or missesClearedAt set on a member does not reach the reply.
Json rotationItems(const QList<RotationMember> &members)
{
    // Starting from an array keeps the reply's items an array even when there are no members.
    Json items = Json::array();
    for (const RotationMember &m : members) {
        Json data = memberData(m.name.toUtf8().constData(), m.weight, m.active);
        if (m.pausedUntil)
            data["pausedUntil"] = m.pausedUntil->toIso8601();
        items.push_back(memberItem(m.uid.toStdString(), data));
    }
    return Json { { "items", items } };
}

} // namespace

// The flag is a parameter, so the coroutine keeps its own copy in its frame and needs nothing from
// the lambda that started it.
QCoro::Task<bool> fixedOnline(bool online)
{
    co_return online;
}

// Qt Test calls the private slots and runs a slot once for each row of its _data partner, with
// init() and cleanup() around each row. Rows therefore share nothing through the backend, the
// world or the memo.
class TestLeadServices : public QObject, private BackendDatabaseFixture
{
    Q_OBJECT

    std::unique_ptr<ProviderContainer> m_container;
    // The server's side of the tests. Its routes answer from these maps, and a test reads them
    // afterwards to see what was really stored, not just what was sent.
    LeadsWorld m_world;
    // The online flag a conversion reads; counts down to offline when set.
    bool m_online = true;
    // At -1 there is no countdown and m_online decides. A value n lets n checks pass and makes the
    // later ones answer offline.
    int m_onlineChecksLeft = -1;

    // The signed-in session over the fixture's client, database and clock.
    void makeContainer(AuthState session = signedInAs(u"MANAGER"_s))
    {
        // A test may call this again to replace the container from init(), for instance with a
        // signed-out session. The online provider is fixed to true here; the offline tests work
        // through the callback that leadToOrder() passes in.
        m_container = std::make_unique<ProviderContainer>(
            std::vector<Override> {
                clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
                backendApiClientProvider.overrideWithValue(m_client),
                appDatabaseProvider.overrideWithValue(m_database),
                currentTenantIdProvider.overrideWithValue(u"t-1"_s),
                isOnlineProvider.overrideWith([](Ref &) { return fixedOnline(true); }),
                authProvider.overrideWith(
                    [session] { return std::make_shared<FixedAuth>(session); }),
            },
            noRetry);
    }

    std::shared_ptr<LeadRotationStore> rotationStore()
    {
        return std::make_shared<BackendLeadRotationStore>(m_client);
    }

    // Built directly and not read from the container. The actor is fixed, and the store shares the
    // test clock, so setting m_clock governs its time as well.
    std::shared_ptr<LeadsStore> leadsStore()
    {
        return std::make_shared<BackendLeadsStore>(
            m_client, LeadActor { u"u-1"_s, u"Анна Петрова"_s }, m_clock);
    }

    // Lives outside the conversion because leadToOrder() builds a new object for each call. A
    // retry thus shares the memo with the failed attempt, while init() replaces it so that nothing
    // passes on to the next test.
    std::shared_ptr<LeadToOrderMemo> m_memo = std::make_shared<LeadToOrderMemo>();

    // The conversion over the real customers and orders repositories.
    LeadToOrder leadToOrder()
    {
        // Read once because the same repository fills two of the constructor's parameters.
        auto customers = m_container->read(customersRepositoryProvider);
        return LeadToOrder(
            leadsStore(), customers, m_container->read(ordersRepositoryProvider), customers,
            [this] {
                // Zero is tested first and left at zero, so the line stays down until a test sets
                // the counter again. Starting at 1, the first check lowers it to 0 and answers
                // m_online, and the second answers false.
                if (m_onlineChecksLeft == 0)
                    return false;
                if (m_onlineChecksLeft > 0)
                    --m_onlineChecksLeft;
                return m_online;
            },
            m_memo);
    }

    // Takes the lead straight from the world, so the copy handed to the conversion is current and
    // costs no recorded request. An unknown id throws std::logic_error, which the tests that catch
    // StateError cannot mistake for a refusal.
    LeadOrderResult convert(const QString &leadId)
    {
        const std::optional<Lead> lead = Lead::fromMap(leadId, m_world.lead(leadId));
        if (!lead)
            throw std::logic_error("no such lead in the world");
        return runTask(leadToOrder().convert(*lead));
    }

    // The id the client chose for the one order made.
    QString madeOrderId()
    {
        // The lock is held over both the count and the read. With no order or with several the
        // result is empty, so a duplicate order shows up as a failed comparison.
        std::lock_guard lock(m_world.mutex);
        return m_world.orders.size() == 1 ? m_world.orders.firstKey() : QString();
    }

    // Counts requests since the test began, also those of an earlier failed attempt, which is how
    // the retry tests prove that nothing was posted twice. Narrowed to int to compare with the int
    // columns.
    int count(const QString &method, const QString &path) const
    {
        return int(m_backend->requests(method, path).size());
    }

    // The reply is built at the time of this call, so a member changed afterwards is not seen by
    // the distributor.
    void serveRotation(const QList<RotationMember> &members)
    {
        m_backend->on(u"GET"_s, rotationPath, FakeReply::json(rotationItems(members)));
    }

    // There is no settings store, so the distributor works with the default hours and deadlines.
    // Tests about the settings have to build their own distributor.
    LeadDistributor distributor(RotationSharesFunction shares = nullptr)
    {
        return LeadDistributor(leadsStore(), rotationStore(), nullptr, std::move(shares), m_clock);
    }

    // The owner entries written, as "to/reason".
    QStringList ownerEntries(const QString &leadId)
    {
        QStringList entries;
        const Json document = m_world.lead(leadId);
        // A lead without a history reads as an empty array, and an entry without a kind compares
        // unequal below, so neither needs a case of its own.
        const Json history = document.value("history", Json::array());
        for (const Json &entry : history) {
            // An entry without a reason is shown as "-", as in "b/-" when the creator keeps the
            // lead. That keeps it apart from "b/auto".
            if (entry.value("kind", Json()) == Json("OWNER"))
                entries.append(asString(entry["to"]) + u'/'
                    + (entry.contains("reason") ? asString(entry["reason"]) : u"-"_s));
        }
        return entries;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Local times would otherwise depend on the machine that runs the tests. tzset() has to
        // follow, as it makes the C library take up the changed variable.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void init()
    {
        QVERIFY(openBackendAndDatabase(u"A1"_s));
        // Noon on a Friday within working hours; the expected times in the rows below are worked
        // out from this moment.
        m_clock->setNow(DateTime::local(2024, 5, 3, 12));
        // The world is a member that outlives a single test, so each field is reset by hand. A
        // field added to LeadsWorld needs its reset here too, or one test's state leaks into the
        // next.
        m_world.leads.clear();
        m_world.leadOrder.clear();
        m_world.customers.clear();
        m_world.orders.clear();
        m_world.nextCustomer = 1;
        m_world.nextOrder = 1;
        m_world.failNextOrderLink = false;
        m_world.leadPuts = 0;
        m_world.afterLeadPut = nullptr;
        m_online = true;
        m_onlineChecksLeft = -1;
        m_memo = std::make_shared<LeadToOrderMemo>();
        // The order matters: the routes need the backend opened above, and the container takes the
        // client, database and clock as they are when it is built.
        m_world.install(*m_backend);
        makeContainer();
    }

    void cleanup()
    {
        // A call that no route answered may have been swallowed as an ordinary failure by the code
        // under test. Checking here makes it fail the test all the same.
        QCOMPARE(m_backend->unexpectedRequests(), QStringList());
        // The container goes first because its providers still hold the client and the database
        // that are closed next.
        m_container.reset();
        closeBackendAndDatabase();
    }

    // ---- Rotation members and their store ----

    void memberReads_data()
    {
        // When listed is false the last two columns are not compared, as memberReads() returns
        // before it reaches them.
        QTest::addColumn<Json>("data");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("active");
        QTest::addColumn<double>("weight");
        QTest::newRow("plain") << memberData("Анна") << true << true << 1.0;
        // A member that lacks both keys still takes part, with weight 1.
        QTest::newRow("active missing") << [] {
            Json data = memberData("Анна");
            data.erase("active");
            data.erase("weight");
            return data;
        }() << true << true << 1.0;
        // Only a real false switches a member off. The text "false" is not a boolean, so the
        // member stays active.
        QTest::newRow("active a text") << memberData("Анна", 2, "false") << true << true << 2.0;
        QTest::newRow("active false") << memberData("Анна", 0.5, false) << true << false << 0.5;
        // Zero, negative and above ten are out of range and read as 1, while 0.5, 2 and 10 itself
        // are kept. A weight divides the load in the pick, so zero must not get through.
        QTest::newRow("weight 0") << memberData("Анна", 0) << true << true << 1.0;
        QTest::newRow("weight -1") << memberData("Анна", -1) << true << true << 1.0;
        QTest::newRow("weight 11") << memberData("Анна", 11) << true << true << 1.0;
        QTest::newRow("weight 10") << memberData("Анна", 10.0) << true << true << 10.0;
        QTest::newRow("weight null") << memberData("Анна", nullptr) << true << true << 1.0;
        // A name is required: blank text or a number in its place gives no member at all.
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
        // Bad optional values do not cost a member its place. The unreadable date and the blank
        // reason just read as unset.
        Json paused = memberData(" борис ");
        paused["pausedUntil"] = "2024-05-03T14:00:00.000";
        paused["pauseReason"] = " обед ";
        paused["missesClearedAt"] = "вчера";
        Json blankReason = memberData("Вера");
        blankReason["pauseReason"] = "  ";
        Json noUid = memberData("Глеб");
        // Of the seven entries three survive. The text "x", the entry without a uid, the one whose
        // data is a text and the one with an empty name are dropped.
        m_backend->on(u"GET"_s, rotationPath,
            FakeReply::json(Json { { "items",
                Json::array({ memberItem("u3", blankReason), "x", memberItem("u2", paused),
                    Json { { "data", noUid } }, memberItem("u4", "data"),
                    memberItem("u5", memberData("")), memberItem("u1", memberData("Анна")) }) } }));
        const QList<RotationMember> members = runTask(rotationStore()->list());
        QCOMPARE(members.size(), 3);
        // Sorting ignores case. By code point the lower-case "борис" would come after "Вера", but
        // here it stands between the two capitalised names. Its surrounding spaces are trimmed as
        // well.
        QCOMPARE(members[0].name, u"Анна"_s);
        QCOMPARE(members[1].uid, u"u2"_s);
        QCOMPARE(members[1].name, u"борис"_s);
        // The stored text has no offset, so it is read as local time.
        QCOMPARE(members[1].pausedUntil, std::optional(DateTime::local(2024, 5, 3, 14)));
        QCOMPARE(members[1].pauseReason, std::optional(u"обед"_s));
        QVERIFY(!members[1].missesClearedAt);
        // The end of a pause is exclusive: at 13:59 the member is still paused, at 14:00 sharp
        // leads come in again.
        QVERIFY(members[1].pausedAt(DateTime::local(2024, 5, 3, 13, 59)));
        QVERIFY(!members[1].receivesAt(DateTime::local(2024, 5, 3, 13, 59)));
        QVERIFY(members[1].receivesAt(DateTime::local(2024, 5, 3, 14)));
        QCOMPARE(members[2].name, u"Вера"_s);
        QVERIFY(!members[2].pauseReason);
    }

    // A mistyped member is left out; the others stay.
    void rotationListSkipsAMistypedMember_data()
    {
        QTest::addColumn<Json>("item");
        QTest::newRow("uid a number") << memberItem(7, memberData("Анна"));
        // Unlike a null or an out-of-range number, which read as weight 1, a text weight takes the
        // whole member out of the list.
        QTest::newRow("weight a text") << memberItem("u1", memberData("Анна", "2"));
    }

    void rotationListSkipsAMistypedMember()
    {
        QFETCH(Json, item);
        m_backend->on(u"GET"_s, rotationPath,
            FakeReply::json(
                Json { { "items", Json::array({ memberItem("u9", memberData("Яна")), item }) } }));
        const QList<RotationMember> members = runTask(rotationStore()->list());
        QCOMPARE(members.size(), 1);
        QCOMPARE(members[0].uid, u"u9"_s);
    }

    void rotationSavesOnlyTheChange()
    {
        m_backend->on(u"PUT"_s, QRegularExpression(u"/api/leads/rotation/.*"_s),
            FakeReply::json(Json { { "ok", true } }));
        // The slash in the uid is there to test the path encoding. The nulls are what lifts a
        // pause, so they must reach the server and not be dropped as empty.
        runTask(rotationStore()->save(
            u"u/1"_s, Json { { "pausedUntil", nullptr }, { "pauseReason", nullptr } }));
        const QList<RecordedRequest> puts = m_backend->requests();
        QCOMPARE(puts.size(), 1);
        // Left as it is, the slash would split the uid into two path segments and address
        // something else.
        QCOMPARE(puts[0].path, u"/api/leads/rotation/u%2F1"_s);
        QCOMPARE(puts[0].json(),
            Json(
                { { "fields", Json { { "pausedUntil", nullptr }, { "pauseReason", nullptr } } } }));

        // An empty uid would name the list itself.
        QVERIFY_THROWS_EXCEPTION(
            ArgumentError, runTask(rotationStore()->save(QString(), Json { { "active", false } })));
        // Still the one request from the first save, so the empty uid was refused before anything
        // was sent.
        QCOMPARE(m_backend->requestCount(), 1);
    }

    void rotationRefusalIsAStateError()
    {
        // A 403 carries a message meant for the user and becomes a StateError with that text.
        // Other failures, such as the 500 below, stay a BackendApiException.
        m_backend->on(u"PUT"_s, QRegularExpression(u"/api/leads/rotation/.*"_s),
            FakeReply::json(Json { { "message", "Только руководитель" } }, 403));
        try {
            runTask(rotationStore()->save(u"u2"_s, Json { { "weight", 2 } }));
            QFAIL("no refusal");
        } catch (const StateError &error) {
            QCOMPARE(error.message(), u"Только руководитель"_s);
        }
        // Removes the 403 answer, so that the second save meets the 500 on the same path.
        m_backend->clearRoutes();
        m_backend->on(u"PUT"_s, QRegularExpression(u"/api/leads/rotation/.*"_s),
            FakeReply::json(Json::object(), 500));
        QVERIFY_THROWS_EXCEPTION(
            BackendApiException, runTask(rotationStore()->save(u"u2"_s, Json { { "weight", 2 } })));
    }

    void noRotationWhileSignedOut()
    {
        // Replaces the signed-in container from init(). Signed out, the store is null and the list
        // is empty without an error, and no request goes out.
        makeContainer(AuthState::cleared());
        QVERIFY(!m_container->read(leadRotationStoreProvider));
        QCOMPARE(runTask(m_container->read(leadRotationProvider.future())).size(), 0);
        QCOMPARE(m_backend->requestCount(), 0);
    }

    // ---- Shift shares ----

    void shiftShare_data()
    {
        QTest::addColumn<WorkDay>("day");
        QTest::addColumn<int>("startHour");
        QTest::addColumn<int>("endHour");
        QTest::addColumn<double>("share");
        // The share is the worked part of the working hours, in minutes. An open shift counts to
        // the end hour: 12 to 18 is 360 of the 540 minutes between 9 and 18.
        QTest::newRow("open from noon")
            << workDay("u1", "2024-05-03", { { at(12), std::nullopt } }) << 9 << 18 << 360.0 / 540;
        // The hour before nine lies outside the working hours, so 08 to 10 gives 60 minutes and
        // not 120.
        QTest::newRow("08 to 10") << workDay("u1", "2024-05-03", { { at(8), at(10) } }) << 9 << 18
                                  << 60.0 / 540;
        // No overlap gives the floor of 0.05 and not zero. The share is part of the divisor in the
        // pick, so it has to stay above zero.
        QTest::newRow("after hours")
            << workDay("u1", "2024-05-03", { { at(19), at(20) } }) << 9 << 18 << 0.05;
        QTest::newRow("whole day")
            << workDay("u1", "2024-05-03", { { at(8, 30), at(18, 30) } }) << 9 << 18 << 1.0;
        // Only the first start and the last end count: 9 to 18 gives a whole share although the
        // member was away from 10 to 17.
        QTest::newRow("gaps not subtracted")
            << workDay("u1", "2024-05-03", { { at(9), at(10) }, { at(17), at(18) } }) << 9 << 18
            << 1.0;
        // A shift ended after midnight worked to the end of its own day.
        QTest::newRow("ended after midnight")
            << workDay("u1", "2024-05-03", { { at(12), DateTime::local(2024, 5, 4, 1) } }) << 9
            << 18 << 360.0 / 540;
        // A day without spans says nothing about the shift, so the member counts as whole and not
        // as absent.
        QTest::newRow("no spans") << workDay("u1", "2024-05-03", {}) << 9 << 18 << 1.0;
        // Hours that end at 18 and start at 20 leave no length to divide by, and the share falls
        // back to whole.
        QTest::newRow("end not after start")
            << workDay("u1", "2024-05-03", { { at(12), at(13) } }) << 20 << 18 << 1.0;
    }

    void shiftShare()
    {
        QFETCH(WorkDay, day);
        QFETCH(int, startHour);
        QFETCH(int, endHour);
        QFETCH(double, share);
        // The end hour comes before the start hour in this call, the other way round than in the
        // columns. Both are int, so a swap would compile.
        QCOMPARE(shiftShareOf(day, endHour, startHour), share);
    }

    void sharesOfTheDayOnly()
    {
        // Three days go in and one share comes out. The day of u2 is dated 2 May and is dropped,
        // and the two days of u1 end in 1.0, not in the 360/540 of the first. The time 23:30 shows
        // that only the date of the moment counts.
        const ShiftShares shares
            = shiftSharesOf({ workDay("u1", "2024-05-03", { { at(12), std::nullopt } }),
                                workDay("u2", "2024-05-02", { { at(12), std::nullopt } }),
                                workDay("u1", "2024-05-03", { { at(9), at(18) } }) },
                DateTime::local(2024, 5, 3, 23, 30), 18, 9);
        QCOMPARE(shares.size(), 1);
        QCOMPARE(shares.value(u"u1"_s), 1.0);
    }

    void sharesAskEachActiveMember()
    {
        // Echoes the user asked for, so one route serves all members. For u3 it answers with a day
        // of the wrong date, which must not turn into a share.
        m_backend->on(u"GET"_s, u"/api/timesheet/days"_s, [](const RecordedRequest &request) {
            const QString user = request.queryValue(u"userId"_s).value_or(QString());
            Json span { { "start", "2024-05-03T12:00:00.000" }, { "end", nullptr } };
            Json day { { "userId", user.toStdString() }, { "userName", "" },
                { "date", user == u"u3"_s ? "2024-05-02" : "2024-05-03" },
                { "spans", Json::array({ span }) } };
            return FakeReply::json(Json { { "days", Json::array({ day }) } });
        });
        RotationMember off = member("u2");
        off.active = false;
        const ShiftShares shares
            = runTask(loadRotationShares(std::make_shared<BackendWorkTimeStore>(m_client),
                { member("u1"), off, member("u3") }, today(12), LeadSlaSettings {}));
        // Just u1 is left: 12:00 to 18:00 is 360 of 540 minutes. A member missing from the map
        // counts as whole, so dropping u3 does not hold it back.
        QCOMPARE(shares, (ShiftShares { { u"u1"_s, 360.0 / 540 } }));
        QStringList asked;
        for (const RecordedRequest &request :
            m_backend->requests(u"GET"_s, u"/api/timesheet/days"_s))
            asked.append(request.rawQuery);
        // One request per active member, in the order of the list and for a single day. The
        // inactive u2 is not asked about.
        QCOMPARE(asked,
            QStringList({ u"userId=u1&from=2024-05-03&to=2024-05-03"_s,
                u"userId=u3&from=2024-05-03&to=2024-05-03"_s }));
    }

    void daySharesFallBackToNone()
    {
        serveRotation({ member("u1") });
        m_backend->on(u"GET"_s, u"/api/settings/leadSla"_s,
            FakeReply::json(
                Json { { "value", Json { { "workStartHour", 12 }, { "workEndHour", 18 } } } }));
        // The first read gets a proper day and the second a server error, in that order.
        m_backend->onSequence(u"GET"_s, u"/api/timesheet/days"_s,
            { FakeReply::json(Json { { "days",
                  Json::array({ Json { { "userId", "u1" }, { "date", "2024-05-03" },
                      { "spans",
                          Json::array({ Json { { "start", "2024-05-03T15:00:00" },
                              { "end", nullptr } } }) } } }) } }),
                FakeReply::json(Json::object(), 500) });
        // Hours 12 to 18 from the settings: open since 15:00 is half the day.
        QCOMPARE(runTask(m_container->read(rotationDaySharesProvider(u"2024-05-03"_s).future())),
            (ShiftShares { { u"u1"_s, 0.5 } }));
        // Without this the second read could return the value already computed and would not meet
        // the error.
        m_container->invalidate(rotationDaySharesProvider);
        // Has to be announced before the read. Qt Test also fails the test if the warning does not
        // come, so this proves that the failure is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"shares of .* not read"_s));
        QCOMPARE(runTask(m_container->read(rotationDaySharesProvider(u"2024-05-03"_s).future())),
            ShiftShares {});
    }

    // ---- Distribution rules ----

    void periodStart_data()
    {
        QTest::addColumn<DateTime>("now");
        QTest::addColumn<int>("endHour");
        QTest::addColumn<DateTime>("start");
        // The period starts at the latest end hour that has passed. At 17:59 that is yesterday's
        // 18:00; at 18:00 sharp a new period begins.
        QTest::newRow("17:59") << today(17, 59) << 18 << DateTime::local(2024, 5, 2, 18);
        QTest::newRow("18:00") << today(18) << 18 << today(18);
        // An end hour of 24 is midnight, so at 10:00 the period has run since 00:00 of the same
        // day.
        QTest::newRow("end 24") << today(10) << 24 << today(0);
    }

    void periodStart()
    {
        QFETCH(DateTime, now);
        QFETCH(int, endHour);
        QFETCH(DateTime, start);
        QCOMPARE(distributionPeriodStart(now, endHour), start);
    }

    // The period runs from yesterday's end hour on the calendar, also when the clocks moved
    // overnight; the hand-off deadline of a lead of that night is the start plus an hour.
    void periodAndHandOffAcrossClockChange_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("start");
        // New York changes its clocks in both of these nights, Minsk in neither, and both must
        // give the same wall-clock result. Going back 24 hours from 18:00 on 8 March would land on
        // 17:00 in New York, since that day has only 23 hours.
        for (const QByteArray &zone :
            { QByteArrayLiteral("America/New_York"), QByteArrayLiteral("Europe/Minsk") }) {
            QTest::addRow("%s: spring", zone.constData())
                << zone << u"2026-03-08T10:00:00"_s << u"2026-03-07T18:00:00"_s;
            QTest::addRow("%s: autumn", zone.constData())
                << zone << u"2026-11-01T10:00:00"_s << u"2026-10-31T18:00:00"_s;
            QTest::addRow("%s: after midnight", zone.constData())
                << zone << u"2026-03-08T00:30:00"_s << u"2026-03-07T18:00:00"_s;
        }
    }
    void periodAndHandOffAcrossClockChange()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, now);
        QFETCH(QString, start);
        // Must stand before the first DateTime, because the texts below are wall-clock times in
        // the zone set here.
        const lapidor::test::TimeZoneScope scope(zone.constData());
        const DateTime at = DateTime::parse(now);
        const DateTime periodStart = distributionPeriodStart(at, 18);
        QCOMPARE(periodStart.toIso8601(), DateTime::parse(start).toIso8601());

        Lead lead = unanswered(u"a"_s, 1).constFirst();
        lead.receivedAt = periodStart.addSeconds(90 * 60); // 19:30
        lead.history.clear();
        const LeadSlaSettings settings;
        // Used for its date only. Sixteen hours after 18:00 is 11:00 in the New York spring night
        // and 09:00 in the autumn one, so the hour is set from the calendar in the next line.
        const DateTime day = DateTime::parse(start).addSeconds(16 * 3600); // the next morning
        const DateTime ten = DateTime::local(day.year(), day.month(), day.day(), 10);
        // Ten o'clock is the deadline itself and still in time; one second later the lead is due.
        QVERIFY(!slaHandoffDue(lead, ten, settings));
        QVERIFY(slaHandoffDue(lead, ten.addSeconds(1), settings));
    }

    void pick_data()
    {
        QTest::addColumn<QList<RotationMember>>("members");
        QTest::addColumn<QList<Lead>>("leads");
        QTest::addColumn<ShiftShares>("shares");
        QTest::addColumn<QString>("picked");
        // An hour after the period began at 18:00 on 2 May, so assignments at this time count
        // towards the load at noon on 3 May.
        const DateTime evening = DateTime::local(2024, 5, 2, 19);

        // Two ways not to receive: switched off, and paused until an hour after the moment of the
        // pick. There is no fallback to such members, unlike the automatic pauses further down.
        RotationMember off = member("a");
        off.active = false;
        RotationMember paused = member("b");
        paused.pausedUntil = today(13);
        QTest::newRow("nobody receives") << QList<RotationMember> { off, paused } << QList<Lead> {}
                                         << ShiftShares {} << QString();
        // Both have one lead. The last one of b came at 19:00 and that of a at 20:00, so b has
        // waited longer.
        QTest::newRow("equal load, older last assignment")
            << QList<RotationMember> { member("b"), member("a") }
            << QList<Lead> { assignments({ ownerChange(u"a"_s, evening.addSeconds(3600)),
                   ownerChange(u"b"_s, evening) }) }
            << ShiftShares {} << u"b/queue"_s;
        // The lead from 1 May lies before the period and adds no load, but it still counts as a
        // last assignment. So b, who has none, goes first although "a" is the smaller uid.
        QTest::newRow("never assigned beats an earlier period")
            << QList<RotationMember> { member("a"), member("b") }
            << QList<Lead> { assignments({ ownerChange(u"a"_s, DateTime::local(2024, 5, 1, 10)) }) }
            << ShiftShares {} << u"b/queue"_s;
        // The members are listed in reverse, which shows that the uid breaks the tie and not the
        // position in the list.
        QTest::newRow("equal times, smaller uid")
            << QList<RotationMember> { member("b"), member("a") } << QList<Lead> {}
            << ShiftShares {} << u"a/queue"_s;
        // Four leads at weight 2 and two at weight 1 both give a load of 2. The tie falls to b,
        // whose last lead came at 19:01, before that of a at 19:13.
        QList<LeadLogEntry> weighted;
        for (int i = 0; i < 4; ++i)
            weighted.append(ownerChange(u"a"_s, evening.addSeconds(60 * (i + 10))));
        weighted += { ownerChange(u"b"_s, evening), ownerChange(u"b"_s, evening.addSeconds(60)) };
        QTest::newRow("weight 2 with 4 ties weight 1 with 2")
            << QList<RotationMember> { member("a", 2), member("b") }
            << QList<Lead> { assignments(weighted) } << ShiftShares {} << u"b/queue"_s;
        // One lead each, with a served a minute earlier. At equal shares the tie goes to a.
        const QList<Lead> oneEach { assignments(
            { ownerChange(u"a"_s, evening), ownerChange(u"b"_s, evening.addSeconds(60)) }) };
        QTest::newRow("whole shares") << QList<RotationMember> { member("a"), member("b") }
                                      << oneEach << ShiftShares {} << u"a/queue"_s;
        // With half a share the one lead of a weighs 1 / (1 × 0.5) = 2 against 1 for b, which
        // turns the result round.
        QTest::newRow("half a share halves the divisor")
            << QList<RotationMember> { member("a"), member("b") } << oneEach
            << ShiftShares { { u"a"_s, 0.5 } } << u"b/queue"_s;

        // Two hand-offs away from each at 10:00 and 11:00: both paused until 14:00.
        const QList<Lead> missed { assignments({ ownerChange(u"x"_s, today(10), u"sla"_s, u"a"_s),
            ownerChange(u"x"_s, today(11), u"sla"_s, u"a"_s),
            ownerChange(u"x"_s, today(10), u"sla"_s, u"b"_s),
            ownerChange(u"x"_s, today(11), u"sla"_s, u"b"_s) }) };
        // When everyone who could receive is paused for misses, the lead is still given out,
        // marked as a fallback. Between equals the smaller uid gets it.
        QTest::newRow("all auto-paused") << QList<RotationMember> { member("a"), member("b") }
                                         << missed << ShiftShares {} << u"a/fallback"_s;
        // One member without misses is enough to avoid the fallback.
        QTest::newRow("the one not paused")
            << QList<RotationMember> { member("a"), member("b"), member("c") } << missed
            << ShiftShares {} << u"c/queue"_s;
        // Five leads waiting for a first touch take a member out of the queue. Here that hits
        // both, so the fallback decides.
        QTest::newRow("five unanswered each")
            << QList<RotationMember> { member("a"), member("b") }
            << unanswered(u"a"_s, 5) + unanswered(u"b"_s, 5) << ShiftShares {} << u"a/fallback"_s;
        // Four is still below the limit, so a stays in the queue while b with five is out.
        QTest::newRow("four unanswered still takes part")
            << QList<RotationMember> { member("a"), member("b") }
            << unanswered(u"a"_s, 4) + unanswered(u"b"_s, 5) << ShiftShares {} << u"a/queue"_s;

        // a is back from a pause of this period and got the two latest automatic leads.
        RotationMember returner = member("a");
        // The pause ended at 20:00 on 2 May, after the period had begun at 18:00. During the pause
        // the others took leads, so the returner's load is low through no fault of theirs.
        returner.pausedUntil = DateTime::local(2024, 5, 2, 20);
        // By load alone a would be next, with two leads against three. Having had the latest two
        // automatic ones in a row, a lets b go first, so that a returner does not get all new
        // leads at once.
        QTest::newRow("returner yields while below")
            << QList<RotationMember> { returner, member("b") }
            << QList<Lead> { assignments({ ownerChange(u"a"_s, today(11), u"auto"_s),
                   ownerChange(u"a"_s, today(11, 30), u"auto"_s), ownerChange(u"b"_s, evening),
                   ownerChange(u"b"_s, evening), ownerChange(u"b"_s, evening) }) }
            << ShiftShares {} << u"b/queue"_s;
        // With two leads each, a is no longer behind and the usual tie rule applies: its last lead
        // at 11:30 is older than that of b at 11:45.
        QTest::newRow("returner caught up: normal order")
            << QList<RotationMember> { returner, member("b") }
            << QList<Lead> { assignments({ ownerChange(u"a"_s, today(11), u"auto"_s),
                   ownerChange(u"a"_s, today(11, 30), u"auto"_s), ownerChange(u"b"_s, evening),
                   ownerChange(u"b"_s, today(11, 45)) }) }
            << ShiftShares {} << u"a/queue"_s;
    }

    void pick()
    {
        QFETCH(QList<RotationMember>, members);
        QFETCH(QList<Lead>, leads);
        QFETCH(ShiftShares, shares);
        QFETCH(QString, picked);
        QCOMPARE(pickText(pickLeadOwner(members, leads, today(12), 18, shares)), picked);
    }

    void autoPause_data()
    {
        QTest::addColumn<bool>("touched");
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<std::optional<DateTime>>("until");
        // The pause runs three hours from the second miss: 11:00 gives 14:00.
        QTest::newRow("two misses") << false << false << std::optional(today(14));
        // A first touch at 10:30 falls between the misses at 10:00 and 11:00 and breaks the run,
        // so there are no longer two in a row.
        QTest::newRow("a touch between") << true << false << std::optional<DateTime>();
        // Misses up to missesClearedAt no longer count. Both lie before noon, so no pause is left.
        QTest::newRow("lifted at noon") << false << true << std::optional<DateTime>();
    }

    void autoPause()
    {
        QFETCH(bool, touched);
        QFETCH(bool, cleared);
        QFETCH(std::optional<DateTime>, until);
        QList<Lead> leads { assignments({ ownerChange(u"x"_s, today(10), u"sla"_s, u"a"_s),
            ownerChange(u"y"_s, today(11), u"sla"_s, u"a"_s) }) };
        if (touched) {
            Lead answered = unanswered(u"a"_s, 1).constFirst();
            answered.firstTouchAt = today(10, 30);
            leads.append(answered);
        }
        RotationMember a = member("a");
        if (cleared)
            a.missesClearedAt = today(12);
        QCOMPARE(autoPausedUntil(leads, a, DateTime::local(2024, 5, 2, 18)), until);
    }

    void slaHandOffRule()
    {
        const LeadSlaSettings settings;
        // One lead in four states, all received at 10:00: untouched, handed off once, handed off
        // twice, and answered.
        Lead fresh = unanswered(u"a"_s, 1).constFirst();
        fresh.receivedAt = today(10);
        Lead once = fresh;
        once.history = { ownerChange(u"a"_s, today(11), u"sla"_s, u"b"_s) };
        Lead twice = fresh;
        twice.history = { ownerChange(u"b"_s, today(11), u"sla"_s, u"c"_s),
            ownerChange(u"a"_s, today(11, 50), u"sla"_s, u"b"_s) };
        Lead touched = fresh;
        touched.firstTouchAt = today(10, 5);
        QVERIFY(slaHandoffDue(fresh, today(12), settings));
        QVERIFY(!slaHandoffDue(fresh, today(10, 15), settings)); // the deadline itself
        // A hand-off restarts the deadline. Moved at 11:00, this lead is due again after 11:15 and
        // may be moved a second time.
        QVERIFY(slaHandoffDue(once, today(12), settings));
        QVERIFY(!slaHandoffDue(twice, today(12), settings)); // the clock restarted at 11:50
        // The deadline of 12:05 has passed, but two hand-offs are the limit, so the lead stays
        // with its owner.
        QVERIFY(!slaHandoffDue(twice, today(12, 6), settings)); // stuck now
        // Only the lead with both hand-offs used up is stuck. The fresh one is overdue but can
        // still be moved, and the touched one has been answered.
        QCOMPARE(slaStuckLeads({ fresh, twice, touched }, today(12, 6), settings).size(), 1);
        QVERIFY(!slaHandoffDue(touched, today(12), settings));
        // Nobody but its owner to take it.
        QCOMPARE(nohandoffLeads({ member("a") }, { fresh }, today(12), {}, settings).size(), 1);
        // As soon as b can take over, the same lead is no longer reported.
        QCOMPARE(
            nohandoffLeads({ member("a"), member("b") }, { fresh }, today(12), {}, settings).size(),
            0);
    }

    // ---- The distributor on the server ----

    void assignNewPicksOne_data()
    {
        QTest::addColumn<QString>("creator");
        QTest::addColumn<bool>("creatorPaused");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("written");
        // A creator who is in the rotation and not paused keeps the lead. Its history entry
        // carries no reason, while picks from the queue are written as "auto".
        QTest::newRow("creator takes it") << u"b"_s << false << u"b/creator"_s << u"b/-"_s;
        QTest::newRow("paused creator") << u"b"_s << true << u"a/queue"_s << u"a/auto"_s;
        QTest::newRow("creator not a member") << u"z"_s << false << u"a/queue"_s << u"a/auto"_s;
        QTest::newRow("from a conversation") << QString() << false << u"a/queue"_s << u"a/auto"_s;
    }

    void assignNewPicksOne()
    {
        QFETCH(QString, creator);
        QFETCH(bool, creatorPaused);
        QFETCH(QString, picked);
        QFETCH(QString, written);
        RotationMember b = member("b");
        if (creatorPaused)
            b.pausedUntil = today(13);
        serveRotation({ member("a"), b });
        m_world.addLead(leadDocument(u"l1"_s, u"Иван"_s));
        int sharesAsked = 0;
        // The distributor is a temporary that lives to the end of this statement. Keep creating it
        // and running its task in one expression, or the task may outlive the object it works on.
        const std::optional<LeadPick> pick
            = runTask(distributor([&sharesAsked](QList<RotationMember>, DateTime day,
                                      LeadSlaSettings settings) -> QCoro::Task<ShiftShares> {
                  ++sharesAsked;
                  if (day != today(12) || settings.workEndHour != 18)
                      throw std::logic_error("wrong day or settings");
                  co_return ShiftShares {};
              }).assignNew(u"l1"_s, creator.isEmpty() ? std::nullopt : std::optional(creator)));
        QCOMPARE(pickText(pick), picked);
        QCOMPARE(ownerEntries(u"l1"_s), QStringList { written });
        // The name is stored beside the owner's id, so it has to come from the same picked member.
        QCOMPARE(m_world.lead(u"l1"_s)["ownerName"], Json(pick->member.name.toStdString()));
        // A creator's own lead needs no comparison of loads, so the shares are not loaded for it.
        QCOMPARE(sharesAsked, pick->reason == PickReason::creator ? 0 : 1);
    }

    void assignNewLeavesAlone()
    {
        serveRotation({ member("a") });
        // No request names an empty id.
        QCOMPARE(runTask(distributor().assignNew(QString())), std::nullopt);
        // Not even the member list was fetched for the empty id.
        QCOMPARE(m_backend->requestCount(), 0);

        // Three reasons to leave a lead alone: it has an owner, it is closed, or it does not
        // exist. Each gives no pick and no error.
        Json owned = leadDocument(u"l1"_s, u"Иван"_s);
        owned["ownerId"] = "c";
        m_world.addLead(owned);
        m_world.addLead(leadDocument(u"l2"_s, u"Пётр"_s, nullptr, "LOST"));
        QCOMPARE(runTask(distributor().assignNew(u"l1"_s)), std::nullopt);
        QCOMPARE(runTask(distributor().assignNew(u"l2"_s)), std::nullopt);
        QCOMPARE(runTask(distributor().assignNew(u"gone"_s)), std::nullopt);

        // The list still shows it free; the fresh document has the colleague's take.
        Json stale = leadDocument(u"l3"_s, u"Вера"_s);
        Json taken = stale;
        taken["ownerId"] = "c";
        m_world.addLead(taken);
        // Takes the place of the world's list route, so that list and single document disagree.
        // The distributor has to trust the document it reads just before writing.
        m_backend->on(
            u"GET"_s, "/api/leads", FakeReply::json(Json { { "items", Json::array({ stale }) } }));
        QCOMPARE(runTask(distributor().assignNew(u"l3"_s)), std::nullopt);
        // Covers all the cases above at once: none of them wrote a lead.
        QCOMPARE(m_world.leadPuts, 0);
        QCOMPARE(m_world.lead(u"l3"_s)["ownerId"], Json("c"));
    }

    void assignUnownedOldestFirstSkippingTaken()
    {
        serveRotation({ member("a") });
        // Added from newest to oldest and expected to be served the other way round, so l1 must be
        // written first. The closed l0 must not be written at all.
        m_world.addLead(leadDocument(u"l3"_s, u"Новый"_s));
        m_world.addLead(leadDocument(u"l2"_s, u"Средний"_s));
        m_world.addLead(leadDocument(u"l1"_s, u"Старый"_s));
        m_world.addLead(leadDocument(u"l0"_s, u"Закрытый"_s, nullptr, "WON"));
        // After the first write a colleague takes l2.
        m_world.afterLeadPut = [](LeadsWorld &world) {
            world.leads[u"l2"_s]["ownerId"] = "c";
            world.afterLeadPut = nullptr;
        };
        const QList<QPair<QString, int>> counts = runTask(distributor().assignUnowned());
        // The result counts by member name, hence "A" and not "a". Two and not three, as l2 had an
        // owner by the time its turn came.
        QCOMPARE(counts, (QList<QPair<QString, int>> { { u"A"_s, 2 } }));
        QCOMPARE(ownerEntries(u"l1"_s), QStringList { u"a/auto"_s });
        QCOMPARE(ownerEntries(u"l3"_s), QStringList { u"a/auto"_s });
        QCOMPARE(ownerEntries(u"l2"_s), QStringList());
        // The history entries alone would not show the order of the writes, so it is read from the
        // recorded paths.
        QStringList written;
        for (const RecordedRequest &request : m_backend->requests())
            if (request.method == u"PUT"_s)
                written.append(request.path.section(u'/', -1));
        QCOMPARE(written, QStringList({ u"l1"_s, u"l3"_s }));
    }

    void handOffOverdue_data()
    {
        QTest::addColumn<QList<RotationMember>>("members");
        QTest::addColumn<bool>("staleList");
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("stuck");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("to the other") << QList<RotationMember> { member("a"), member("b") } << false
                                      << 1 << 0 << QStringList { u"b/sla"_s };
        // The second number counts due leads that nobody could take, here l1. It does not include
        // l2, whose two hand-offs are used up; otherwise the other rows would report one as well.
        QTest::newRow("nobody else")
            << QList<RotationMember> { member("a") } << false << 0 << 1 << QStringList();
        QTest::newRow("a colleague took it meanwhile") << QList<RotationMember> { member("a"),
            member("b") } << true << 0 << 0 << QStringList();
    }

    void handOffOverdue()
    {
        QFETCH(QList<RotationMember>, members);
        QFETCH(bool, staleList);
        QFETCH(int, moved);
        QFETCH(int, stuck);
        QFETCH(QStringList, entries);
        serveRotation(members);
        Json overdue = leadDocument(u"l1"_s, u"Иван"_s);
        overdue["ownerId"] = "a";
        // Two hours before the clock and untouched, so well past its deadline.
        overdue["receivedAt"] = "2024-05-03T10:00:00.000";
        // Already handed off twice and overdue too. It must stay where it is in each of the rows.
        Json twice = leadDocument(u"l2"_s, u"Пётр"_s);
        twice["ownerId"] = "a";
        twice["history"]
            = Json::array({ ownerChange(u"b"_s, today(10, 30), u"sla"_s, u"c"_s).toMap(),
                ownerChange(u"a"_s, today(11), u"sla"_s, u"b"_s).toMap() });
        m_world.addLead(overdue);
        m_world.addLead(twice);
        // The world holds the lead as taken by c while the list still shows a as its owner, so
        // only the read before the write can notice it.
        if (staleList) {
            Json taken = overdue;
            taken["ownerId"] = "c";
            m_world.addLead(taken);
            m_backend->on(u"GET"_s, "/api/leads",
                FakeReply::json(Json { { "items", Json::array({ overdue, twice }) } }));
        }
        QCOMPARE(runTask(distributor().handOffOverdue()), (QPair<int, int> { moved, stuck }));
        QCOMPARE(ownerEntries(u"l1"_s), entries);
        // The two entries it started with and no third.
        QCOMPARE(ownerEntries(u"l2"_s).size(), 2);
    }

    void failingSharesCountAsWhole()
    {
        serveRotation({ member("a"), member("b") });
        m_world.addLead(leadDocument(u"l1"_s, u"Иван"_s));
        // The warning is expected: a failed load of the shares is logged and must not stop the
        // lead from being assigned.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"shift shares not read"_s));
        const std::optional<LeadPick> pick = runTask(distributor(
            [](QList<RotationMember>, DateTime, LeadSlaSettings) -> QCoro::Task<ShiftShares> {
                throw BackendApiException(503, u"down"_s);
                // Not reached, but it makes the lambda a coroutine. The exception then travels
                // through the task, as a failed request would, and is not thrown at the call
                // itself.
                co_return ShiftShares {};
            }).assignNew(u"l1"_s));
        // With all shares whole the two are equal, and the smaller uid gets the lead from the
        // normal queue.
        QCOMPARE(pickText(pick), u"a/queue"_s);
    }

    void settingsFallBackToTheDefault()
    {
        serveRotation({ member("a"), member("b") });
        m_world.addLead(leadDocument(u"l1"_s, u"Иван"_s));
        m_backend->on(u"GET"_s, u"/api/settings/leadSla"_s, FakeReply::json(Json::object(), 500));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"settings not read"_s));
        // Optional, so that a callback that was not called differs from one that was given the
        // defaults.
        std::optional<LeadSlaSettings> seen;
        // Built by hand because distributor() passes no settings store, and here the store has to
        // be asked and fail.
        LeadDistributor withStore(
            leadsStore(), rotationStore(), std::make_shared<BackendLeadSlaStore>(m_client),
            [&seen](QList<RotationMember>, DateTime,
                LeadSlaSettings settings) -> QCoro::Task<ShiftShares> {
                seen = settings;
                co_return ShiftShares {};
            },
            m_clock);
        QCOMPARE(pickText(runTask(withStore.assignNew(u"l1"_s))), u"a/queue"_s);
        QCOMPARE(seen, std::optional(LeadSlaSettings {}));
    }

    void distributorOnlyWhileSignedIn()
    {
        QVERIFY(m_container->read(leadDistributorProvider));
        makeContainer(AuthState::cleared());
        QVERIFY(!m_container->read(leadDistributorProvider));
    }

    // ---- Lead to order ----

    void searchTermsAndMoney()
    {
        // The whole name comes first, in lower case and with single spaces, then its words. The
        // fourth word is left out, and so is the single letter.
        QCOMPARE(customerSearchTerms(u"  Иван   Петрович  Сидоров-Птицын Андреевич  Я "_s),
            QStringList({ u"иван петрович сидоров-птицын андреевич я"_s, u"иван"_s, u"петрович"_s,
                u"сидоров-птицын"_s }));
        // A name of one word is not listed a second time as its own word.
        QCOMPARE(customerSearchTerms(u"Ли"_s), QStringList({ u"ли"_s }));
        QCOMPARE(customerSearchTerms(u"Я Ли"_s), QStringList({ u"я ли"_s, u"ли"_s }));
        QCOMPARE(customerSearchTerms(u"   "_s), QStringList());

        Json document = leadDocument(u"l1"_s, u"Иван"_s);
        document["source"] = "SITE";
        Lead lead = *Lead::fromMap(u"l1"_s, document);
        QCOMPARE(orderFromLead(lead, u"c1"_s).notes, std::optional(u"Из обращения: Сайт"_s));
        lead.interest = u"Памятник"_s;
        // Kopecks show only when there are some, and then with two digits: 150050 gives 1500.50,
        // and 5 gives 0.05.
        for (const auto &[kopecks, text] : QList<std::pair<qint64, QString>> {
                 { 150000, u"1500"_s }, { 150050, u"1500.50"_s }, { 5, u"0.05"_s } }) {
            lead.budgetKopecks = kopecks;
            QCOMPARE(orderFromLead(lead, u"c1"_s).notes,
                std::optional(u"Из обращения: Сайт\nЧто нужно: Памятник\nБюджет клиента: "_s + text
                    + u" BYN"_s));
        }
        // The first field says whether the customer was found, which selects the ending of the
        // text. The offline form of the order number selects the sentence about the missing
        // connection.
        QCOMPARE(leadOrderToast({ false, u"x"_s, u"ORD-OFFLINE-x"_s }),
            u"Заказ на смете без связи — уйдёт при связи · клиент заведён"_s);
        QCOMPARE(leadOrderToast({ true, u"o"_s, u"ORD-7"_s }),
            u"Заказ ORD-7 на смете · клиент из справочника"_s);
    }

    void newLeadMakesCustomerAndOrder()
    {
        Json document = leadDocument(u"l1"_s, u"Иван Петров"_s);
        document["interest"] = "Памятник";
        document["budgetKopecks"] = 150050;
        document["cemetery"] = "Северное";
        // A key the client does not know. The saves must hand it back unchanged, which is checked
        // at the end.
        document["x-note"] = "чужой ключ";
        m_world.addLead(document);
        // A similar name that belongs to someone else. It must not be taken as the customer.
        m_world.addCustomer(u"c-9"_s, u"Пётр Иванов"_s, "+375291111111");

        const LeadOrderResult result = convert(u"l1"_s);
        // The client chooses this id itself, so it is not known in advance and is read back from
        // the world.
        const QString orderId = madeOrderId();
        QVERIFY(!orderId.isEmpty());
        QCOMPARE(result, (LeadOrderResult { false, orderId, u"ORD-1001"_s }));
        QCOMPARE(leadOrderToast(result), u"Заказ ORD-1001 на смете · клиент заведён"_s);

        const QList<RecordedRequest> created = m_backend->requests(u"POST"_s, u"/api/customers"_s);
        QCOMPARE(created.size(), 1);
        const Json customer = created[0].json();
        QCOMPARE(customer["fullName"], Json("Иван Петров"));
        QCOMPARE(customer["phone"], Json(nullptr));
        QCOMPARE(customer["notes"], Json("Из обращения (Звонок)"));
        QCOMPARE(customer["gdprOptin"], Json(false));
        // value(0) gives an empty request when there is none, so a missing order shows as a failed
        // comparison and not as an access out of range.
        const Json order = m_backend->requests(u"POST"_s, u"/api/orders"_s).value(0).json();
        QCOMPARE(order["customerId"], Json("c-new-1"));
        QCOMPARE(order["cemetery"], Json("Северное"));
        QCOMPARE(order["currency"], Json("BYN"));
        QCOMPARE(order["notes"],
            Json("Из обращения: Звонок\nЧто нужно: Памятник\nБюджет клиента: 1500.50 BYN"));
        QCOMPARE(m_world.orders.value(orderId)["status"], Json("QUOTE"));

        const Json stored = m_world.lead(u"l1"_s);
        // The lead ends up linked to both new records and closed as won, all in the stored
        // document and not merely in the result.
        QCOMPARE(stored["customerId"], Json("c-new-1"));
        QCOMPARE(stored["orderId"], Json(orderId.toStdString()));
        QCOMPARE(stored["stage"], Json("WON"));
        QCOMPARE(stored["x-note"], Json("чужой ключ"));
        // The name was searched whole, then word by word.
        QStringList searched;
        for (const RecordedRequest &request : m_backend->requests(u"GET"_s, u"/api/customers"_s))
            searched.append(request.queryValue(u"search"_s).value_or(QString()));
        QCOMPARE(searched, QStringList({ u"иван петров"_s, u"иван"_s, u"петров"_s }));
    }

    void customerMatch_data()
    {
        QTest::addColumn<Json>("leadPhone");
        QTest::addColumn<QList<QStringList>>("customers"); // id, name, phone
        QTest::addColumn<QString>("customerId"); // empty: a new one is made
        // Both spellings lead to the same number, +375 29 and 8029. The phone decides against the
        // name: c-2 has the lead's name but is not chosen.
        QTest::newRow("by phone key")
            << Json("+375 (29) 123-45-67")
            << QList<QStringList> { { u"c-2"_s, u"Иван Петров"_s, u"80291111111"_s },
                   { u"c-1"_s, u"Другое Имя"_s, u"80291234567"_s } }
            << u"c-1"_s;
        // A usable phone that nobody has makes a new customer. The one with the same name has
        // another number and is taken for a different person.
        QTest::newRow("phone key but no such phone")
            << Json("+375291234567")
            << QList<QStringList> { { u"c-2"_s, u"Иван Петров"_s, u"80291111111"_s } } << QString();
        // Without a phone the name decides, whatever its case, word order and spacing.
        QTest::newRow("one of the same name")
            << Json(nullptr) << QList<QStringList> { { u"c-3"_s, u"петров  иван"_s, QString() } }
            << u"c-3"_s;
        // The phone "12" is too short to search by, so the name is used. Two customers match it,
        // and a new one is made because there is no telling which is meant.
        QTest::newRow("two of the same name")
            << Json("12")
            << QList<QStringList> { { u"c-3"_s, u"петров  иван"_s, QString() },
                   { u"c-4"_s, u"Петров Иван"_s, QString() } }
            << QString();
    }

    void customerMatch()
    {
        QFETCH(Json, leadPhone);
        QFETCH(QList<QStringList>, customers);
        QFETCH(QString, customerId);
        m_world.addLead(leadDocument(u"l1"_s, u"Иван Петров"_s, leadPhone));
        for (const QStringList &customer : customers)
            m_world.addCustomer(customer[0], customer[1],
                customer[2].isEmpty() ? Json(nullptr) : Json(customer[2].toStdString()));
        const LeadOrderResult result = convert(u"l1"_s);
        QCOMPARE(result.customerReused, !customerId.isEmpty());
        QCOMPARE(count(u"POST"_s, u"/api/customers"_s), customerId.isEmpty() ? 1 : 0);
        QCOMPARE(m_world.lead(u"l1"_s)["customerId"],
            Json((customerId.isEmpty() ? u"c-new-1"_s : customerId).toStdString()));
    }

    void linkedOrderIsReused_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("after");
        // An order that has moved on keeps its status; only a new one is lifted to the quote
        // stage.
        QTest::newRow("contract stays") << u"CONTRACT"_s << u"CONTRACT"_s;
        QTest::newRow("new goes to quote") << u"NEW"_s << u"QUOTE"_s;
    }

    void linkedOrderIsReused()
    {
        QFETCH(QString, status);
        QFETCH(QString, after);
        Json document = leadDocument(u"l1"_s, u"Иван Петров"_s, nullptr, "DESIGN");
        document["customerId"] = "c-1";
        document["orderId"] = "o-7";
        m_world.addLead(document);
        m_world.addOrder(u"o-7"_s, u"ORD-77"_s, status.toUtf8().constData());
        QCOMPARE(convert(u"l1"_s), (LeadOrderResult { true, u"o-7"_s, u"ORD-77"_s }));
        QCOMPARE(count(u"POST"_s, u"/api/customers"_s) + count(u"POST"_s, u"/api/orders"_s), 0);
        // The link on the lead is enough, so the customer directory is not searched.
        QCOMPARE(count(u"GET"_s, u"/api/customers"_s), 0);
        QCOMPARE(count(u"PUT"_s, u"/api/orders/o-7/status"_s), status == u"NEW"_s ? 1 : 0);
        QCOMPARE(m_world.orders.value(u"o-7"_s)["status"], Json(after.toStdString()));
        QCOMPARE(m_world.lead(u"l1"_s)["stage"], Json("WON"));
    }

    void closedOrDeferredRefusedOnTheFreshLead_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("won") << u"WON"_s << u"Обращение закрыто."_s;
        QTest::newRow("lost") << u"LOST"_s << u"Обращение закрыто."_s;
        QTest::newRow("deferred") << u"DEFERRED"_s
                                  << u"Сначала верните обращение из отсрочки в работу."_s;
    }

    void closedOrDeferredRefusedOnTheFreshLead()
    {
        QFETCH(QString, stage);
        QFETCH(QString, refusal);
        m_world.addLead(leadDocument(u"l1"_s, u"Иван Петров"_s));
        // Read while the lead is still open, and passed to convert() directly below. The convert()
        // helper would read the world again and lose the outdated copy this test is about.
        const Lead seen = *Lead::fromMap(u"l1"_s, m_world.lead(u"l1"_s));
        // A colleague closed or deferred it after the screen read it.
        m_world.addLead(
            leadDocument(u"l1"_s, u"Иван Петров"_s, nullptr, stage.toUtf8().constData()));
        try {
            runTask(leadToOrder().convert(seen));
            QFAIL("converted");
        } catch (const StateError &error) {
            QCOMPARE(error.message(), refusal);
        }
        QCOMPARE(m_backend->requestCount(), 1); // the re-read alone
    }

    void offlineWritesNothing_data()
    {
        // These numbers depend on how often the conversion asks whether it is online. Adding or
        // removing a check there shifts the point at which each row breaks off.
        QTest::addColumn<int>("checksOnline"); // before the flag turns false
        QTest::addColumn<int>("customersMade");
        QTest::addColumn<int>("ordersMade");
        QTest::newRow("offline from the start") << 0 << 0 << 0;
        QTest::newRow("before the customer") << 1 << 0 << 0;
        QTest::newRow("before the order") << 3 << 1 << 0;
        // Customer and order exist by now, but the lead is still open. This is the row where the
        // retry has the most to pick up again.
        QTest::newRow("before the close") << 6 << 1 << 1;
    }

    void offlineWritesNothing()
    {
        QFETCH(int, checksOnline);
        QFETCH(int, customersMade);
        QFETCH(int, ordersMade);
        m_world.addLead(leadDocument(u"l1"_s, u"Иван Петров"_s));
        m_onlineChecksLeft = checksOnline;
        try {
            convert(u"l1"_s);
            QFAIL("converted offline");
        } catch (const StateError &error) {
            QCOMPARE(error.message(), u"Нет связи — заказ из обращения оформляется при связи."_s);
        }
        QCOMPARE(count(u"POST"_s, u"/api/customers"_s), customersMade);
        QCOMPARE(count(u"POST"_s, u"/api/orders"_s), ordersMade);
        QCOMPARE(m_world.lead(u"l1"_s)["stage"], Json("INQUIRY"));

        // Back online, the retry finishes with what was made.
        m_onlineChecksLeft = -1;
        // The counts below include the first attempt. One customer and one order over both runs
        // mean that the retry reused what was there.
        const LeadOrderResult result = convert(u"l1"_s);
        QCOMPARE(result.orderId, madeOrderId());
        QCOMPARE(count(u"POST"_s, u"/api/customers"_s), 1);
        QCOMPARE(count(u"POST"_s, u"/api/orders"_s), 1);
        QCOMPARE(m_world.lead(u"l1"_s)["stage"], Json("WON"));
    }

    void retryAfterFailedLinkMakesNothingTwice()
    {
        m_world.addLead(leadDocument(u"l1"_s, u"Иван Петров"_s));
        // The order is created, then writing its id to the lead fails once. This leaves an order
        // that the lead does not know about.
        m_world.failNextOrderLink = true;
        QVERIFY_THROWS_EXCEPTION(BackendApiException, convert(u"l1"_s));
        QCOMPARE(count(u"POST"_s, u"/api/orders"_s), 1);
        // The customer was linked before the order was made, so that link survives the failure.
        QCOMPARE(m_world.lead(u"l1"_s)["customerId"], Json("c-new-1"));
        // A null and an absent key both mean that no order is linked.
        QVERIFY(m_world.lead(u"l1"_s)["orderId"].is_null()
            || !m_world.lead(u"l1"_s).contains("orderId"));

        // A new conversion object of the same session, as the screen makes after its refresh.
        const LeadOrderResult result = convert(u"l1"_s);
        // The customer is linked by now: it counts as found.
        QCOMPARE(result, (LeadOrderResult { true, madeOrderId(), u"ORD-1001"_s }));
        // The lead had no link to the order, so the shared memo is what lets the second conversion
        // find it and not post another.
        QCOMPARE(count(u"POST"_s, u"/api/customers"_s), 1);
        QCOMPARE(count(u"POST"_s, u"/api/orders"_s), 1);
        QCOMPARE(m_world.lead(u"l1"_s)["orderId"], Json(result.orderId.toStdString()));
        QCOMPARE(m_world.lead(u"l1"_s)["stage"], Json("WON"));
    }

    void failingLookupsStillConvert()
    {
        m_world.addLead(leadDocument(u"l1"_s, u"Иван Петров"_s, "+375291234567"));
        // One refusal for the search by phone and one for the search by name. Neither may stop the
        // conversion; the price is that an existing customer is not recognised.
        m_backend->onSequence(u"GET"_s, u"/api/customers"_s,
            { FakeReply::json(Json { { "message", "нет" } }, 403),
                FakeReply::json(Json { { "message", "нет" } }, 403) });
        // Both warnings are required, so the test also fails if one of the two lookups is not
        // tried.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(u"^lead→order: phone lookup failed: "_s));
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(u"^lead→order: customer search failed: "_s));
        QCOMPARE(convert(u"l1"_s).customerReused, false);
        QCOMPARE(count(u"POST"_s, u"/api/customers"_s), 1);
    }
};

// Needs no window system. The .moc include that follows is required because the class with
// Q_OBJECT is declared in a .cpp file.
LAPIDOR_TEST_GUILESS_MAIN(TestLeadServices)
} // namespace tst_lead_services
#include "tst_lead_services.moc"
