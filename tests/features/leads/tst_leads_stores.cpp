/*
 * Runs the lead stores against a fake HTTP backend and a fixed clock, then checks both what they
 * return and what they sent. Before each test a server, a clock and a provider container for a
 * signed-in manager are built. A test registers replies, runs a store's coroutine to its end and
 * compares the recorded requests with the expected documents. The fake never applies a write to
 * what it serves, so a later read still gives the registered document. Tests with several phases
 * clear routes or requests between them, because the helpers count every request recorded so far.
 */
#include "core/async/clock.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/backend_api_exception.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/utils/errors.h"
#include "features/leads/data/backend_leads_store.h"
#include "features/leads/data/lead_sla_store.h"
#include "features/leads/data/leads_providers.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/run_task.h"
#include "support/signed_in_overrides.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_leads_stores {

namespace {

// The id in this path has to match the "id" that storedLead() writes, since the single-lead routes
// below are registered under it.
const QString leadUrl = u"/api/leads/L1"_s;

// All moments lie in March 2026, so a test names only the day and, where order within a day
// matters, the hour. The defaults make at(2) the same moment as at(2, 10, 0).
DateTime at(int day, int hour = 10, int minute = 0)
{
    return DateTime::local(2026, 3, day, hour, minute);
}

// Replies and expectations go through the same formatting, so moments can be compared as plain
// text.
QString iso(const DateTime &time)
{
    return time.toIso8601();
}

// A lead document as the server keeps it, with keys this client does not know.
Json storedLead(const char *stage = "INQUIRY")
{
    // The order of keys is part of the fixture: "x-crm" sits between known keys and has "b" before
    // "a", and "zz" closes the document. A write that sorts, drops or moves keys therefore shows
    // up. There is no "firstTouchAt", "activities" or "customerId", so tests can see these being
    // added.
    return Json { { "id", "L1" }, { "revision", 7 }, { "contactName", "Анна" },
        { "x-crm", Json { { "b", 1 }, { "a", 2 } } }, { "stage", stage },
        { "receivedAt", iso(at(1)) }, { "ownerId", "u7" }, { "ownerName", "Пётр" },
        { "history",
            Json::array({ Json { { "kind", "STAGE" }, { "at", iso(at(1)) }, { "from", nullptr },
                { "to", "INQUIRY" }, { "by", nullptr } } }) },
        { "zz", "last" } };
}

Json activity(const char *kind, const DateTime &time, const char *body, const char *by)
{
    return Json { { "kind", kind }, { "at", iso(time) }, { "body", body }, { "by", by } };
}

// A production task as the server lists it.
Json serverTask(const char *id, const char *orderId, const DateTime &created)
{
    return Json { { "id", id }, { "orderId", orderId }, { "type", "PRODUCTION" },
        { "stage", "Гравировка" }, { "status", "PENDING" }, { "createdAt", iso(created) },
        { "updatedAt", iso(created) } };
}

Json message(const char *direction, const char *text, const DateTime &time)
{
    // The text doubles as the id, so messages within one conversation need different texts to
    // count as different messages.
    return Json { { "id", text }, { "direction", direction }, { "text", text },
        { "createdAt", iso(time) } };
}

// The message of the StateError the task ends with; empty when it ends otherwise.
template <typename T> QString stateRefusal(QCoro::Task<T> task)
{
    // Only StateError is caught. Any other exception leaves this helper and fails the test, so a
    // wrong error type cannot pass for "no refusal".
    try {
        // A QCoro task can be moved but not copied, hence the move out of the by-value parameter.
        runTask(std::move(task));
    } catch (const StateError &error) {
        return error.message();
    }
    return {};
}

QStringList keysOf(const Json &object)
{
    // Keys are collected in the order the object yields them, so comparing two lists checks the
    // position of each key as well as its presence.
    QStringList keys;
    for (const auto &[key, value] : object.items())
        keys.append(QString::fromStdString(key));
    return keys;
}

} // namespace

// Each test gets fresh members from init(). The server is declared before the container, so even
// plain destruction, which runs in reverse order, ends the container first.
class TestLeadsStores : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_server;
    // Shared with the container's overrides. No test moves it, so whatever a store stamps with the
    // current time equals at(5, 9, 7).
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<ProviderContainer> m_container;

    // Replaces the current container, so a test can switch to another session halfway. Stores have
    // to be read again afterwards to belong to the new session.
    void makeContainer(AuthState session)
    {
        // The token "A1" must be the one init() tells the server to require, otherwise requests
        // would not carry the expected credentials.
        m_container = std::make_unique<ProviderContainer>(
            sessionOverrides(m_server->baseUrl(), u"A1"_s, m_clock, std::move(session)));
    }

    // Read from the container on every call, so it follows makeContainer(). It is null while
    // nobody is signed in.
    std::shared_ptr<LeadsStore> store() { return m_container->read(leadsStoreProvider); }

    void serveLead(const Json &document)
    {
        // The server wraps a lead in "data". The reply is fixed, so repeated reads return the same
        // document whatever has been written in between.
        m_server->on(u"GET"_s, leadUrl, FakeReply::json(Json { { "data", document } }));
    }

    // Answers with an empty object: the write counts as accepted, but nothing in the answer
    // describes the stored lead.
    void acceptPuts() { m_server->on(u"PUT"_s, leadUrl, FakeReply::json(Json::object())); }

    QList<RecordedRequest> puts() const { return m_server->requests(u"PUT"_s, leadUrl); }

    // The document of the only PUT.
    Json putDocument() const
    {
        // Gives a null Json unless exactly one PUT was recorded and its body holds "data" and
        // nothing else. A second write or an extra top-level key thus fails the caller's
        // comparison. Tests that write more than once must clear the requests before each use.
        const QList<RecordedRequest> sent = puts();
        if (sent.size() != 1)
            return Json();
        const Json body = sent[0].json();
        return keysOf(body) == QStringList { u"data"_s } ? body["data"] : Json();
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and before every data row, so no row sees
    // requests left by another.
    void init()
    {
        // The server has to exist before makeContainer(), which takes its base URL, and so does
        // the clock that is handed over there.
        m_server = std::make_unique<FakeBackend>();
        m_server->requireBearerToken(u"A1"_s);
        m_clock = std::make_shared<FakeClock>(at(5, 9, 7));
        makeContainer(signedInAs(u"MANAGER"_s));
    }

    void cleanup()
    {
        // Checked after each test, so a request nobody registered a route for fails even a test
        // that looks only at results.
        QVERIFY(m_server->unexpectedRequests().isEmpty());
        // The container goes first because its stores were built to talk to this server.
        m_container.reset();
        m_server.reset();
    }

    // One route serves all three list calls and picks the reply by query parameter. The stores
    // differ in what they ask and in ordering, while unusable items are dropped in the same way.
    void listsSkipWhatIsNoLead()
    {
        Json noId = storedLead();
        noId.erase("id");
        Json deleted = storedLead();
        deleted["deleted"] = true;
        Json older = storedLead();
        older["id"] = "L0";
        // Day 0 stands just before at(1), which makes this lead the earlier of the two when sorted
        // by receipt.
        older["receivedAt"] = iso(at(0, 23));
        // Captured by value: the handler owns its copies of the documents and does not depend on
        // later changes to the locals.
        m_server->on(u"GET"_s, u"/api/leads"_s, [=](const RecordedRequest &request) {
            if (request.queryValue(u"customerId"_s))
                return FakeReply::json(Json { { "items", Json::array({ older, storedLead() }) } });
            // A null "items" has to read as an empty list, not as an error.
            if (request.queryValue(u"touchedSince"_s))
                return FakeReply::json(Json { { "items", nullptr } });
            // Of six items three survive: 5 and "x" are not objects and one lead is marked
            // deleted. The lead without an id, L0 and L1 remain.
            return FakeReply::json(
                Json { { "items", Json::array({ 5, noId, deleted, "x", older, storedLead() }) } });
        });
        const QList<Lead> recent = runTask(store()->recent());
        // The lead without an id is listed with an empty id, in the server's order.
        QCOMPARE(recent.size(), 3);
        QCOMPARE(recent[0].id, QString());
        QCOMPARE(recent[1].id, u"L0"_s);
        QCOMPARE(recent[2].id, u"L1"_s);

        // The reply lists L0 before L1, yet L1 comes out first, so this call sorts by receipt.
        // recent() above leaves the server's order alone.
        const QList<Lead> ofCustomer = runTask(store()->ofCustomer(u"c 1"_s));
        QCOMPARE(ofCustomer.size(), 2);
        QCOMPARE(ofCustomer[0].id, u"L1"_s); // latest received first

        QVERIFY(runTask(store()->touchedSince(at(2))).isEmpty());
        // Requests are recorded in call order: recent, ofCustomer, touchedSince. The space in "c
        // 1" must survive the encoding of the query.
        const QList<RecordedRequest> sent = m_server->requests();
        QCOMPARE(sent[0].rawQuery, QString());
        QCOMPARE(sent[1].queryValue(u"customerId"_s), u"c 1"_s);
        QCOMPARE(sent[2].queryValue(u"touchedSince"_s), iso(at(2)));

        // One mistyped document is left out; the list keeps the rest.
        Json mistyped = storedLead();
        mistyped["id"] = "L2";
        // A number where the stage code should be text makes this one document unreadable.
        mistyped["stage"] = 3;
        // The earlier handler is dropped first, so that only the new fixed reply can answer the
        // same path.
        m_server->clearRoutes();
        m_server->on(u"GET"_s, u"/api/leads"_s,
            FakeReply::json(Json { { "items", Json::array({ mistyped, storedLead() }) } }));
        const QList<Lead> kept = runTask(store()->recent());
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].id, u"L1"_s);
    }

    void oneLeadById()
    {
        // The document's own id is the number 12, but the lead must come back under the id that
        // was asked for, "a/b".
        Json foreignId = storedLead();
        foreignId["id"] = 12;
        // The slash in the id is sent as %2F, which keeps it inside one path segment instead of
        // naming a deeper path.
        m_server->on(
            u"GET"_s, u"/api/leads/a%2Fb"_s, FakeReply::json(Json { { "data", foreignId } }));
        // "data" that is not an object means there is no such lead, so the result is empty and
        // nothing is thrown.
        m_server->on(u"GET"_s, u"/api/leads/none"_s, FakeReply::json(Json { { "data", "x" } }));
        const std::optional<Lead> lead = runTask(store()->byId(u"a/b"_s));
        QVERIFY(lead);
        QCOMPARE(lead->id, u"a/b"_s);
        QCOMPARE(lead->ownerName, u"Пётр"_s);
        QVERIFY(!runTask(store()->byId(u"none"_s)));
        // No request names the list where a lead belongs.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, runTask(store()->byId(QString())));
        // An empty lead id is a caller's mistake and raises ArgumentError, unlike an empty owner
        // id, which is a valid way to release a lead.
        QVERIFY_THROWS_EXCEPTION(
            ArgumentError, runTask(store()->assignOwner(QString(), u"u1"_s, u"Имя"_s)));
    }

    void createPostsTheFieldsWithTheCreationEntry()
    {
        // Replies are used up in order, one per creation: an answer with an id, an answer without
        // one, and a rejection with the server's own words.
        m_server->onSequence(u"POST"_s, u"/api/leads"_s,
            { FakeReply::json(Json { { "id", "L9" } }), FakeReply::json(Json { { "ok", true } }),
                FakeReply::json(Json { { "message", "Телефон занят" } }, 400) });
        const Json fields = newLeadFields(u"Клиент"_s, at(5), std::nullopt, LeadSource::site);
        QCOMPARE(runTask(store()->create(fields, u"k-1"_s)), u"L9"_s);
        // The caller's fields go out untouched. The store adds only the first history entry, a
        // move from null to INQUIRY stamped with the clock and the signed-in user.
        Json expected = fields;
        expected["history"] = Json::array(
            { Json { { "kind", "STAGE" }, { "at", iso(at(5, 9, 7)) }, { "from", nullptr },
                { "to", "INQUIRY" }, { "by", "u-1" }, { "byName", "Анна Петрова" } } });
        QCOMPARE(m_server->requests()[0].json(), (Json { { "data", expected } }));
        // The caller's key goes out as it is: its retry names the same creation.
        QCOMPARE(m_server->requests()[0].header("Idempotency-Key"), QByteArray("k-1"));
        // A successful answer without an id yields an empty string, so callers have to expect an
        // unknown id even though the lead was created.
        QCOMPARE(runTask(store()->create(fields, u"k-1"_s)), QString());
        QCOMPARE(m_server->requests()[1].header("Idempotency-Key"), QByteArray("k-1"));
        QCOMPARE(stateRefusal(store()->create(fields, u"k-2"_s)), u"Телефон занят"_s);
    }

    // A move reads the lead, changes the parsed document and sends all of it back. Everything the
    // client does not understand has to return as it was read.
    void moveMergesIntoTheDocumentAsRead()
    {
        serveLead(storedLead());
        acceptPuts();
        LeadTransition transition;
        transition.to = LeadStage::contacted;
        // The seen stage is what the user had on screen. It matches the stored INQUIRY here, so
        // the move goes ahead; the refusal test covers a mismatch.
        runTask(store()->move(u"L1"_s, transition.seenAt(LeadStage::inquiry)));
        const Json sent = putDocument();
        // Known keys change in place, unknown ones (the revision among them) stay in order,
        // new ones go last.
        QCOMPARE(keysOf(sent),
            (QStringList { u"id"_s, u"revision"_s, u"contactName"_s, u"x-crm"_s, u"stage"_s,
                u"receivedAt"_s, u"ownerId"_s, u"ownerName"_s, u"history"_s, u"zz"_s,
                u"stageChangedAt"_s, u"firstTouchAt"_s }));
        // The revision goes back as read, so the write still says which state of the lead it was
        // based on.
        QCOMPARE(sent["revision"], Json(7));
        QCOMPARE(sent["x-crm"], (Json { { "b", 1 }, { "a", 2 } }));
        QCOMPARE(sent["stage"], Json("CONTACTED"));
        // The stored lead had no first touch, so leaving INQUIRY records one at the same moment as
        // the move.
        QCOMPARE(sent["firstTouchAt"], Json(iso(at(5, 9, 7))));
        // One stored entry plus the new one; the stored entry must be unchanged and stay first.
        QCOMPARE(sent["history"].size(), 2u);
        QCOMPARE(sent["history"][0], storedLead()["history"][0]);
        QCOMPARE(sent["history"][1],
            (Json { { "kind", "STAGE" }, { "at", iso(at(5, 9, 7)) }, { "from", "INQUIRY" },
                { "to", "CONTACTED" }, { "by", "u-1" }, { "byName", "Анна Петрова" } }));

        // Without a history list the new entry stands alone.
        Json noHistory = storedLead("CONTACTED");
        // Text instead of a list: the store must neither fail on it nor try to append to it.
        noHistory["history"] = "broken";
        m_server->clearRoutes();
        // Without this the PUT of the first phase would still count, and putDocument() would
        // return null.
        m_server->clearRequests();
        serveLead(noHistory);
        acceptPuts();
        transition.to = LeadStage::qualified;
        runTask(store()->move(u"L1"_s, transition));
        QCOMPARE(putDocument()["history"].size(), 1u);
        QCOMPARE(putDocument()["history"][0]["to"], Json("QUALIFIED"));
    }

    // Each row names an action, the value served under "data" and the exact refusal. The test
    // function below turns the action into a store call.
    void refusalsComeBeforeAnyPut_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<Json>("data");
        QTest::addColumn<QString>("refusal");
        Json deleted = storedLead();
        deleted["deleted"] = true;
        // The caller saw INQUIRY while the server already holds CONTACTED. The refusal names the
        // stored stage, not the one the caller aimed for.
        QTest::newRow("moved meanwhile")
            << u"move"_s << storedLead("CONTACTED")
            << u"Обращение уже на этапе «Связались, консультация» — карточка обновлена, "
               "выберите этап заново"_s;
        // Here the seen stage equals the stored one, so the check for a stale view passes and the
        // transition rule itself refuses.
        QTest::newRow("forbidden move") << u"win deferred"_s << storedLead("DEFERRED")
                                        << u"Из «Отложено» нельзя перейти в «Передан в заказ»."_s;
        QTest::newRow("no data") << u"move"_s << Json("x") << u"Обращение не найдено"_s;
        QTest::newRow("deleted") << u"assign"_s << deleted << u"Обращение не найдено"_s;
        QTest::newRow("link without data")
            << u"link"_s << Json(nullptr) << u"Обращение не найдено"_s;
        // The owner of a won lead is frozen, and that is reported ahead of the fact that the id
        // given is the current owner's.
        QTest::newRow("closed owner") << u"assign"_s << storedLead("WON")
                                      << u"Обращение закрыто — ответственный не меняется."_s;
        // The action passes " u7 " with another name. The id is trimmed to "u7" and equals the
        // stored owner, so a different name alone is no change.
        QTest::newRow("same owner")
            << u"assign"_s << storedLead() << u"Ответственный не изменился."_s;
        // Built by a lambda called on the spot, since only the owner id differs from the usual
        // lead. A blank new owner over no owner leaves nothing to release.
        QTest::newRow("release unowned") << u"release"_s << [] {
            Json unowned = storedLead();
            unowned["ownerId"] = nullptr;
            return unowned;
        }() << u"У обращения и так нет ответственного."_s;
    }
    void refusalsComeBeforeAnyPut()
    {
        QFETCH(QString, action);
        QFETCH(Json, data);
        QFETCH(QString, refusal);
        serveLead(data);
        // Writes would be accepted, so the absence of a PUT at the end proves the store held back
        // by itself.
        acceptPuts();
        LeadTransition transition;
        transition.to = action == u"win deferred"_s ? LeadStage::won : LeadStage::qualified;
        transition.seenStage
            = action == u"win deferred"_s ? LeadStage::deferred : LeadStage::inquiry;
        // A plain lambda that returns the store's task, not a coroutine of its own. Both "move"
        // and "win deferred" fall through to the last line and differ only in the transition
        // prepared above.
        const auto task = [&]() -> QCoro::Task<void> {
            if (action == u"assign"_s)
                return store()->assignOwner(u"L1"_s, u" u7 "_s, u"Другое имя"_s);
            if (action == u"release"_s)
                return store()->assignOwner(u"L1"_s, u"   "_s, u"x"_s);
            if (action == u"link"_s)
                return store()->link(u"L1"_s, u"c1"_s);
            return store()->move(u"L1"_s, transition);
        };
        QCOMPARE(stateRefusal(task()), refusal);
        QVERIFY(puts().isEmpty());
    }

    // Covers how a refused write is worded: a 409 without words gets the text about a colleague's
    // change, a message from the server is passed on as it is, and a 400 whose body is not JSON
    // gets a general text.
    void rejectionsOfTheWriteBecomeStateErrors_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("409") << FakeReply::json(Json::object(), 409)
                             << u"Данные изменены коллегой — обновите и повторите."_s;
        QTest::newRow("403 with words")
            << FakeReply::json(Json { { "message", "Только руководитель" } }, 403)
            << u"Только руководитель"_s;
        QTest::newRow("400") << FakeReply::text("bad", 400) << u"Сервер не принял данные."_s;
    }
    void rejectionsOfTheWriteBecomeStateErrors()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, refusal);
        serveLead(storedLead());
        m_server->on(u"PUT"_s, leadUrl, reply);
        QCOMPARE(
            stateRefusal(store()->assignOwnerAs(u"L1"_s, u"u2"_s, u"Ольга"_s, u"auto"_s)), refusal);
        // One PUT only: the owner change is not repeated after a rejection, not even after a 409.
        QCOMPARE(puts().size(), 1);
    }

    // A 500 says nothing the user could act on, so it keeps its type and status code instead of
    // becoming a StateError.
    void otherFailuresPassUnchanged()
    {
        serveLead(storedLead());
        m_server->on(u"PUT"_s, leadUrl, FakeReply::json(Json::object(), 500));
        try {
            runTask(store()->link(u"L1"_s, u"c1"_s));
            // Reached only when nothing was thrown; without it a write that wrongly succeeded
            // would pass.
            QFAIL("the write should fail");
        } catch (const BackendApiException &error) {
            QCOMPARE(error.statusCode(), 500);
        }
    }

    void ownerChanges()
    {
        serveLead(storedLead());
        acceptPuts();
        // A blank owner id releases the lead. Id and name both become null, and the name passed
        // along is dropped.
        runTask(store()->assignOwner(u"L1"_s, u"  "_s, u"ignored"_s));
        Json sent = putDocument();
        QCOMPARE(sent["ownerId"], Json(nullptr));
        QCOMPARE(sent["ownerName"], Json(nullptr));
        // The entry keeps the former owner's id and name but has no "toName", because nobody takes
        // over.
        QCOMPARE(sent["history"][1],
            (Json { { "kind", "OWNER" }, { "at", iso(at(5, 9, 7)) }, { "from", "u7" },
                { "to", nullptr }, { "fromName", "Пётр" }, { "by", "u-1" },
                { "byName", "Анна Петрова" } }));

        m_server->clearRequests();
        // The server still serves owner u7 with one history entry, so the new entry is again at
        // index 1. Id and name are both trimmed before they are written.
        runTask(store()->assignOwnerAs(u"L1"_s, u" u2 "_s, u" Ольга "_s, u"sla"_s));
        sent = putDocument();
        QCOMPARE(sent["ownerId"], Json("u2"));
        QCOMPARE(sent["ownerName"], Json("Ольга"));
        QCOMPARE(sent["history"][1]["toName"], Json("Ольга"));
        QCOMPARE(sent["history"][1]["reason"], Json("sla"));

        // An automatic change over a colleague's take writes nothing.
        m_server->clearRequests();
        // The caller expects no owner, but the lead belongs to u7. The result is false rather than
        // an exception, since losing this race is an ordinary outcome.
        QVERIFY(!runTask(
            store()->assignOwnerIfStill(u"L1"_s, std::nullopt, u"u2"_s, u"Ольга"_s, u"auto"_s)));
        QVERIFY(puts().isEmpty());
        // The expected owner matches the stored one, so the same call writes once and returns
        // true.
        QVERIFY(
            runTask(store()->assignOwnerIfStill(u"L1"_s, u"u7"_s, u"u2"_s, u"Ольга"_s, u"auto"_s)));
        QCOMPARE(puts().size(), 1);
    }

    void linkSetsOnlyWhatIsGiven()
    {
        // A won lead can still be linked, although its owner can no longer change.
        Json won = storedLead("WON");
        won["orderId"] = "o-old";
        serveLead(won);
        acceptPuts();
        runTask(store()->link(u"L1"_s, u"c1"_s));
        // Only the customer is added. The old order id stays, because an argument left out means
        // "leave as is", not "clear".
        Json expected = won;
        expected["customerId"] = "c1";
        QCOMPARE(putDocument(), expected);
        m_server->clearRequests();
        // The other way round: the order id is replaced, and no "customerId" key appears for the
        // missing customer.
        runTask(store()->link(u"L1"_s, std::nullopt, u"o2"_s));
        expected = won;
        expected["orderId"] = "o2";
        QCOMPARE(putDocument(), expected);
    }

    void cohortFunnel()
    {
        // The first reply mixes odd values: fractional counts, an item that is no object, the code
        // NEW and a row without a code. The second lacks "cohortTotal".
        m_server->onSequence(u"GET"_s, u"/api/leads/analytics/funnel"_s,
            { FakeReply::json(Json { { "cohortTotal", 10.9 },
                  { "stages",
                      Json::array({ Json { { "code", "INQUIRY" }, { "reached", 10 },
                                        { "convFromPrev", nullptr } },
                          "skip",
                          Json { { "code", "NEW" }, { "reached", 4.5 }, { "convFromPrev", 40 } },
                          Json { { "reached", 1 }, { "convFromPrev", 25.5 } } }) } }),
                FakeReply::json(Json { { "stages", Json::array() } }) });
        const LeadCohortFunnel funnel = runTask(store()->cohortFunnel(at(1, 0), at(31, 0)));
        // Fractions are cut off, not rounded: 10.9 becomes 10, and 4.5 below becomes 4.
        QCOMPARE(funnel.cohortTotal, 10);
        // The reply carries no count of lost leads, which reads as zero.
        QCOMPARE(funnel.lostCount, 0);
        // Four items give three rows: the text is skipped, while the row without a code is kept.
        QCOMPARE(funnel.stages.size(), 3);
        QCOMPARE(funnel.stages[0], (CohortStageRow { LeadStage::inquiry, 10, std::nullopt }));
        // NEW is read as the inquiry stage, and the whole number 40 is accepted where a fraction
        // is possible.
        QCOMPARE(funnel.stages[1], (CohortStageRow { LeadStage::inquiry, 4, 40.0 }));
        QCOMPARE(funnel.stages[2].convFromPrev, 25.5);
        const RecordedRequest sent = m_server->requests()[0];
        QCOMPARE(sent.queryValue(u"from"_s), iso(at(1, 0)));
        QCOMPARE(sent.queryValue(u"to"_s), iso(at(31, 0)));
        // The total is required: without it the call throws instead of showing a funnel of zero.
        QVERIFY_THROWS_EXCEPTION(TypeError, runTask(store()->cohortFunnel(at(1), at(2))));
    }

    void activitiesAreAppended()
    {
        serveLead(storedLead());
        acceptPuts();
        const auto activities = m_container->read(leadActivityStoreProvider);
        // The body is trimmed before it is stored, and the moment is the caller's. That moment
        // lets a repeated call be recognised below.
        runTask(activities->add(
            u"L1"_s, LeadActivityKind::callOk, u"  перезвонить  "_s, m_clock->now()));
        // The lead had no "activities" key, so the list is created and goes after the existing
        // keys.
        Json expected = storedLead();
        expected["activities"]
            = Json::array({ Json { { "kind", "CALL_OK" }, { "at", iso(at(5, 9, 7)) },
                { "body", "перезвонить" }, { "by", "u-1" }, { "byName", "Анна Петрова" } } });
        QCOMPARE(putDocument(), expected);

        // The same record sent again, its answer lost, is there already: nothing is written. One
        // of another moment is another record.
        m_server->clearRoutes();
        m_server->clearRequests();
        serveLead(expected);
        acceptPuts();
        runTask(activities->add(
            u"L1"_s, LeadActivityKind::callOk, u"  перезвонить  "_s, m_clock->now()));
        QCOMPARE(puts().size(), 0);
        // Same kind and text but 60 seconds later, so the list grows to two.
        runTask(activities->add(
            u"L1"_s, LeadActivityKind::callOk, u"перезвонить"_s, m_clock->now().addSeconds(60)));
        QCOMPARE(putDocument()["activities"].size(), std::size_t(2));

        // Corrections go beside the stored activity, under its key, after the earlier ones.
        const std::string key = activityEditKey(at(2)).toStdString();
        Json edited = storedLead();
        edited["activities"] = Json::array({ activity("NOTE", at(2), "было", "u-1") });
        const Json earlier = Json::array({ Json { { "at", iso(at(3)) }, { "body", "раз" } },
            Json { { "at", iso(at(4)) }, { "body", "два" } } });
        // The empty list under "a1" belongs to no listed activity. It is there to show that other
        // keys survive an edit.
        edited["activityEdits"] = Json { { "a1", Json::array() }, { key, earlier } };
        m_server->clearRoutes();
        m_server->clearRequests();
        serveLead(edited);
        acceptPuts();
        // Stored as one text and corrected twice, the activity is shown with the body of the last
        // correction.
        const LeadActivity shown = Lead::fromMap(u"L1"_s, edited)->activities.first();
        QCOMPARE(shown.body, u"два"_s);
        runTask(activities->edit(u"L1"_s, shown, u"три"_s));
        const Json sent = putDocument();
        QCOMPARE(sent["activities"], edited["activities"]);
        QCOMPARE(
            keysOf(sent["activityEdits"]), (QStringList { u"a1"_s, QString::fromStdString(key) }));
        // The new correction is appended as the third. Stored activities and earlier corrections
        // stay as they were, so the full trail remains.
        Json three = earlier;
        three.push_back(Json { { "at", iso(at(5, 9, 7)) }, { "body", "три" }, { "by", "u-1" },
            { "byName", "Анна Петрова" } });
        QCOMPARE(sent["activityEdits"][key], three);

        // Only the head removes: the rule refuses before any request.
        m_server->clearRequests();
        QCOMPARE(stateRefusal(activities->remove(u"L1"_s, shown)),
            u"Убирает запись только руководитель"_s);
        QCOMPARE(m_server->requestCount(), 0);
        // Once trimmed, the text equals what is already shown, so there is nothing to correct and
        // no request is made.
        QVERIFY_THROWS_EXCEPTION(
            ArgumentError, runTask(activities->edit(u"L1"_s, shown, u" два "_s)));
        QCOMPARE(m_server->requestCount(), 0);
    }

    void headRemovesAndRejectionsAreStateErrors()
    {
        // init() signed in a manager, who may not remove records, so this test needs a container
        // for an ADMIN.
        makeContainer(signedInAs(u"ADMIN"_s));
        Json document = storedLead();
        document.erase("history");
        serveLead(document);
        // The first PUT answers the removal and the second the note added at the end. The document
        // of the first has to be examined before the second is sent, as putDocument() accepts only
        // one.
        m_server->onSequence(u"PUT"_s, leadUrl,
            { FakeReply::json(Json::object()), FakeReply::json(Json::object(), 409) });
        const auto activities = m_container->read(leadActivityStoreProvider);
        // Written by another user and absent from the served document, yet it can be removed: the
        // removal is filed under the activity's moment alone.
        LeadActivity someone;
        someone.at = at(2);
        someone.body = u"чужая"_s;
        someone.by = u"u-9"_s;
        runTask(activities->remove(u"L1"_s, someone));
        const Json sent = putDocument();
        QCOMPARE(keysOf(sent).last(), u"activityEdits"_s);
        // Removing deletes nothing. It adds an entry marked "delete", with time and user, in the
        // same place where corrections go.
        QCOMPARE(sent["activityEdits"],
            (Json { { activityEditKey(at(2)).toStdString(),
                Json::array({ Json { { "at", iso(at(5, 9, 7)) }, { "delete", true },
                    { "by", "u-1" }, { "byName", "Анна Петрова" } } }) } }));
        QCOMPARE(stateRefusal(activities->add(u"L1"_s, LeadActivityKind::note, u"x"_s, m_clock->now())),
            u"Данные изменены коллегой — обновите и повторите."_s);
    }

    void feedOfACustomerReadsEachPartOnce()
    {
        // Declared before the container, so the directory with the database file is deleted only
        // after the container that uses it is gone.
        QTemporaryDir dir;
        ProviderContainer container(
            signedInBackendOverrides(*m_server, u"A1"_s, m_clock, dir.filePath(u"lapidor.db"_s)));
        Json first = storedLead("WON");
        first["conversationId"] = "c1";
        first["orderId"] = "o1";
        first["activities"] = Json::array({ activity("NOTE", at(2), "заметка", "u-1") });
        // Copied from the first lead, so both share conversation c1 and the same history. Only the
        // first keeps its order and its note.
        Json second = first;
        second["id"] = "L2";
        second["contactName"] = "Анна К.";
        second["receivedAt"] = iso(at(3));
        second.erase("orderId");
        second.erase("activities");
        m_server->on(u"GET"_s, u"/api/leads"_s,
            FakeReply::json(Json { { "items", Json::array({ first, second }) } }));
        // The list for the second lead names c1 again and adds c2. Conversation c1 can thus be
        // reached through both leads and through this list, which is what the single-read check
        // relies on.
        m_server->on(u"GET"_s, u"/api/messaging/conversations"_s, [](const RecordedRequest &r) {
            if (r.queryValue(u"leadId"_s) == u"L2"_s)
                return FakeReply::json(Json { { "items",
                    Json::array({ Json { { "id", "c1" } }, Json { { "id", "c2" } } }) } });
            return FakeReply::json(Json { { "items", Json::array() } });
        });
        m_server->on(u"GET"_s, u"/api/messaging/conversations/c1/messages"_s,
            FakeReply::json(Json { { "items",
                Json::array({ message("incoming", "здравствуйте", at(2, 11)),
                    message("outgoing", "добрый день", at(2, 12)) }) } }));
        // One part that cannot be read must not spoil the feed: the other rows still appear and
        // the value is marked incomplete.
        m_server->on(u"GET"_s, u"/api/messaging/conversations/c2/messages"_s,
            FakeReply::json(Json::object(), 500));
        m_server->on(u"GET"_s, u"/api/production/tasks"_s,
            FakeReply::json(Json { { "items", Json::array({ serverTask("t1", "o1", at(4)) }) } }));

        // The flag in the scope says that the id names a customer; with false it names a single
        // lead.
        const ActivityFeedValue value
            = runTask(container.read(activityFeedProvider(FeedScope { u"c-9"_s, true }).future()));
        QCOMPARE(value.leads.size(), 2);
        QCOMPARE(value.leads[0].id, u"L2"_s);
        QVERIFY(value.feed.incomplete);
        QStringList rows;
        for (const FeedItem &item : value.feed.items)
            rows.append(item.title + u" / "_s + item.leadName.value_or(u"-"_s));
        // Newest first: the task of day 4, then day 2 at 12:00, 11:00 and 10:00, then both
        // creations. Those take the history's at(1), not the second lead's receipt on day 3, and
        // at equal times the second lead comes first, as in the list of leads. The shared
        // conversation is credited to the second lead.
        QCOMPARE(rows,
            (QStringList { u"Задача поставлена: Гравировка / Анна"_s, u"Ответ клиенту / Анна К."_s,
                u"Сообщение клиента / Анна К."_s, u"Заметка / Анна"_s,
                u"Создано: Новое обращение / Анна К."_s, u"Создано: Новое обращение / Анна"_s }));
        // Three ways lead to c1, but its messages are fetched once.
        QCOMPARE(
            m_server->requests(u"GET"_s, u"/api/messaging/conversations/c1/messages"_s).size(), 1);
        // Only one lead has an order, so a single task request goes out, limited to that order.
        QCOMPARE(m_server->requests(u"GET"_s, u"/api/production/tasks"_s).size(), 1);
        QCOMPARE(
            m_server->requests(u"GET"_s, u"/api/production/tasks"_s)[0].queryValue(u"orderId"_s),
            u"o1"_s);
    }

    void feedOfAMissingLeadOrCustomerIsEmpty()
    {
        QTemporaryDir dir;
        ProviderContainer container(
            signedInBackendOverrides(*m_server, u"A1"_s, m_clock, dir.filePath(u"lapidor.db"_s)));
        m_server->on(
            u"GET"_s, u"/api/leads"_s, FakeReply::json(Json { { "items", Json::array() } }));
        m_server->on(u"GET"_s, leadUrl, FakeReply::json(Json { { "nodata", true } }));
        // A customer without leads and a lead without usable data both give an empty feed that
        // counts as complete: nothing failed, there was just nothing to show.
        for (const FeedScope &scope :
            { FeedScope { u"c-1"_s, true }, FeedScope { u"L1"_s, false } }) {
            const ActivityFeedValue value
                = runTask(container.read(activityFeedProvider(scope).future()));
            QVERIFY(value.leads.isEmpty());
            QVERIFY(value.feed.items.isEmpty());
            QVERIFY(!value.feed.incomplete);
        }
        // A failure to read the leads fails the whole value.
        m_server->clearRoutes();
        m_server->on(u"GET"_s, leadUrl, FakeReply::json(Json::object(), 403));
        // The scope for L1 was already read in the loop. Invalidating it makes the next read go to
        // the server and meet the 403.
        container.invalidate(activityFeedProvider);
        QVERIFY_THROWS_EXCEPTION(BackendApiException,
            runTask(container.read(activityFeedProvider(FeedScope { u"L1"_s, false }).future())));
    }

    void storesOnlyWhileSignedIn()
    {
        // Without a session the store providers give null, and the providers built on them fall
        // back to an empty list and default settings. No request may leave.
        makeContainer(AuthState::cleared());
        QVERIFY(!m_container->read(leadsStoreProvider));
        QVERIFY(!m_container->read(leadSlaStoreProvider));
        QVERIFY(!m_container->read(leadTouchStoreProvider));
        QVERIFY(!m_container->read(leadActivityStoreProvider));
        QVERIFY(runTask(m_container->read(leadsProvider.future())).isEmpty());
        QCOMPARE(runTask(m_container->read(leadSlaSettingsProvider.future())), LeadSlaSettings {});
        QCOMPARE(m_server->requestCount(), 0);
    }

    void slaSettingsLoadAndSave()
    {
        // Three answers for three loads: a full value, a value that is no object, and an object
        // with an hour given as text.
        m_server->onSequence(u"GET"_s, u"/api/settings/leadSla"_s,
            { FakeReply::json(Json { { "value",
                  Json { { "firstTouchMinutes", 30 }, { "workStartHour", 8 },
                      { "workEndHour", 20 } } } }),
                FakeReply::json(Json { { "value", "x" } }),
                FakeReply::json(Json { { "value", Json { { "workEndHour", "20" } } } }) });
        m_server->on(u"PUT"_s, u"/api/settings/leadSla"_s, FakeReply::json(Json::object()));
        const auto sla = m_container->read(leadSlaStoreProvider);
        QCOMPARE(runTask(sla->load()), (LeadSlaSettings { 30, 8, 20 }));
        // A value of the wrong shape counts as "not set" and gives the defaults, whereas a wrongly
        // typed field inside an object throws below.
        QCOMPARE(runTask(sla->load()), LeadSlaSettings {});
        QVERIFY_THROWS_EXCEPTION(TypeError, runTask(sla->load()));
        runTask(sla->save(LeadSlaSettings { 45, 7, 19 }));
        QCOMPARE(m_server->requests(u"PUT"_s, u"/api/settings/leadSla"_s)[0].json(),
            (Json { { "value",
                Json { { "firstTouchMinutes", 45 }, { "workStartHour", 7 },
                    { "workEndHour", 19 } } } }));
    }

    void firstTouchIsWrittenOnce()
    {
        Json touched = storedLead();
        touched["firstTouchAt"] = iso(at(5, 9, 7));
        // One answer per call: an untouched lead, one already touched, a lost one and one without
        // data. Only the first may lead to a write, so one PUT is expected after four calls.
        m_server->onSequence(u"GET"_s, leadUrl,
            { FakeReply::json(Json { { "data", storedLead() } }),
                FakeReply::json(Json { { "data", touched } }),
                FakeReply::json(Json { { "data", storedLead("LOST") } }),
                FakeReply::json(Json { { "nodata", true } }) });
        acceptPuts();
        const auto touch = m_container->read(leadTouchStoreProvider);
        QVERIFY(runTask(touch->recordFirstTouch(u"L1"_s, u"msg_out"_s)));
        // A first touch adds three keys and nothing else; in particular it makes no history entry.
        Json expected = storedLead();
        expected["firstTouchAt"] = iso(at(5, 9, 7));
        expected["firstTouchBy"] = "u-1";
        expected["firstTouchSrc"] = "msg_out";
        QCOMPARE(putDocument(), expected);
        QVERIFY(!runTask(touch->recordFirstTouch(u"L1"_s, u"msg_out"_s)));
        QVERIFY(!runTask(touch->recordFirstTouch(u"L1"_s, u"msg_out"_s)));
        QVERIFY(!runTask(touch->recordFirstTouch(u"L1"_s, u"msg_out"_s)));
        QCOMPARE(puts().size(), 1);

        // Unlike byId(), which puts the requested id over a numeric one, this call refuses the
        // document with a TypeError.
        Json numericId = storedLead();
        numericId["id"] = 5;
        m_server->clearRoutes();
        serveLead(numericId);
        QVERIFY_THROWS_EXCEPTION(
            TypeError, runTask(touch->recordFirstTouch(u"L1"_s, u"msg_out"_s)));
    }

    void firstTouchRetriesOnceWhenAColleagueWroteMeanwhile()
    {
        // The colleague changed the stage and the revision but recorded no first touch, so the
        // touch is still due after the fresh read.
        Json moved = storedLead("CONTACTED");
        moved["revision"] = 8;
        // Each call reads twice and writes twice. The first reads revision 7, gets a 409, reads
        // revision 8 and succeeds; the second gets a 409 both times.
        m_server->onSequence(u"GET"_s, leadUrl,
            { FakeReply::json(Json { { "data", storedLead() } }),
                FakeReply::json(Json { { "data", moved } }),
                FakeReply::json(Json { { "data", moved } }),
                FakeReply::json(Json { { "data", moved } }) });
        m_server->onSequence(u"PUT"_s, leadUrl,
            { FakeReply::json(Json::object(), 409), FakeReply::json(Json::object()),
                FakeReply::json(Json::object(), 409), FakeReply::json(Json::object(), 409) });
        const auto touch = m_container->read(leadTouchStoreProvider);
        QVERIFY(runTask(touch->recordFirstTouch(u"L1"_s, u"msg_out"_s)));
        QList<RecordedRequest> sent = puts();
        QCOMPARE(sent.size(), 2);
        // The repeated write is built on the fresh document, so the colleague's stage and revision
        // are kept and not overwritten with the old ones.
        QCOMPARE(sent[1].json()["data"]["revision"], Json(8));
        QCOMPARE(sent[1].json()["data"]["stage"], Json("CONTACTED"));

        // Refused again after the fresh read: the refusal reaches the caller as it came.
        try {
            runTask(touch->recordFirstTouch(u"L1"_s, u"msg_out"_s));
            QFAIL("a second refusal should fail the touch");
        } catch (const BackendApiException &error) {
            // The caller gets the original exception with its status code, not a StateError as
            // from the owner change and the activity store.
            QCOMPARE(error.statusCode(), 409);
        }
        // Two writes for each call: after a second 409 there is no third attempt.
        QCOMPARE(puts().size(), 4);
    }
};

// The test class with Q_OBJECT lives in a .cpp file, so moc's output is included at the end, after
// the namespace is closed, because it names the class by its full path.
LAPIDOR_TEST_GUILESS_MAIN(TestLeadsStores)
} // namespace tst_leads_stores
#include "tst_leads_stores.moc"
