/*
 * Drives the payroll store, the period loader, the month assembly and the freeze made on payment
 * against a fake HTTP server, checking both what comes back and which requests went out. A test
 * scripts the server's replies first, then opens a provider container on its address, reads the
 * store from it and runs the store's coroutines to completion. Scripted sequences are used up in
 * call order, so the order of calls inside a test is part of what it checks. The loader tests pass
 * in lambdas for orders and tasks, which record or shape what the loader sees. Expected dates rest
 * on the time zone set before the first test.
 */
#include "core/async/clock.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/network/backend_api_exception.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/utils/errors.h"
#include "features/payroll/data/backend_payroll_store.h"
#include "features/payroll/data/payroll_loader.h"
#include "features/payroll/data/payroll_providers.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/run_task.h"
#include "support/signed_in_overrides.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QtTest>

#include <ctime>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_payroll_store {

namespace {

// The rates path serves both the GET that reads rates and the PUT that saves them, so a test
// scripts the two methods separately.
const QString ratesPath = u"/api/settings/payroll"_s;
const QString paymentsPath = u"/api/payroll/payments"_s;
const QString managersPath = u"/api/payroll/managers"_s;
const QString marginsPath = u"/api/payroll/margins"_s;
const QString freezePath = u"/api/payroll/margin/freeze"_s;

// The session decides whether the payroll providers yield anything. Declare the FakeBackend before
// the container, as the tests do, so that the container is destroyed first and the server outlives
// its user.
std::unique_ptr<ProviderContainer> containerFor(const QString &baseUrl, AuthState session)
{
    return std::make_unique<ProviderContainer>(
        sessionOverrides(baseUrl, u"A1"_s, std::make_shared<FakeClock>(), std::move(session)));
}

// Runs the task and turns its failure into text that one QCOMPARE can check; the task's value is
// dropped. An empty string means it finished without throwing. A StateError gives its own message,
// while a BackendApiException gives only its status, such as "HTTP 500". Exceptions of other types
// pass through to the test.
template <typename T> QString failureOf(QCoro::Task<T> task)
{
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

// Returns the raw query, still percent-encoded, so the tests also pin the escaping. The index
// counts requests with the same method and path, and that request must already have been recorded.
QString queryOf(
    const FakeBackend &server, const QString &method, const QString &path, int index = 0)
{
    return server.requests(method, path).at(index).rawQuery;
}

// The body is kept as text rather than parsed, so comparisons also see key order, explicit nulls
// and the way numbers are written.
QString bodyOf(const FakeBackend &server, const QString &method, const QString &path, int index = 0)
{
    return QString::fromUtf8(server.requests(method, path).at(index).body);
}

// The settings answer wraps the rates in "value"; without that key the store falls back to default
// rates.
Json marginRates()
{
    return Json { { "value", Json { { "managerPercent", 5 }, { "managerBase", "margin" } } } };
}

// An order of the lines (qty, total, unit cost).
Order orderOf(
    const QString &id, const QList<std::tuple<double, double, std::optional<double>>> &lines)
{
    // The total covers the whole line while the cost is per unit, which matters for the margin
    // share: (2, 1000, 300) gives (1000 - 2 * 300) / 1000 = 0.4, the same as (1, 1000, 600). An
    // empty cost means the cost is unknown, not zero.
    Order order;
    order.id = id;
    order.orderNumber = u"№"_s + id;
    for (const auto &[qty, total, cost] : lines) {
        OrderItem item;
        item.orderId = id;
        item.name = u"Памятник"_s;
        item.qty = qty;
        item.totalPrice = total;
        item.costPrice = cost;
        order.items.append(item);
    }
    return order;
}

// Status and completion time are set independently, so a test can build a finished task without a
// time, or a dated task that is still in progress, and check that the loader looks at both.
Task completedTask(const QString &id, const QString &type, const QString &orderId,
    std::optional<DateTime> completedAt, const QString &status = u"COMPLETED"_s)
{
    Task task;
    task.id = id;
    task.orderId = orderId;
    task.type = type;
    task.status = status;
    task.assigneeId = u"w1"_s;
    task.completedAt = completedAt;
    return task;
}

} // namespace

// The tests that talk to a server build their own server and container, so reply sequences and
// request counts start fresh in them.
class TestPayrollStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Local dates below assume Minsk, three hours ahead of UTC in 2024. The zone has to be set
    // before the first local DateTime is made, and tzset() makes the C library pick up the changed
    // variable. In another zone, a task finished at 20:59 UTC on 31 March could fall outside
    // March.
    void initTestCase()
    {
        qputenv("TZ", "Europe/Minsk");
        tzset();
    }

    void readsWithTheirQueries()
    {
        FakeBackend server;
        // Two reads of the rates meet two different answers: the first has no "value" and must
        // give default rates, the second switches the manager base to margin.
        server.onSequence(u"GET"_s, ratesPath,
            { FakeReply::json(Json { { "key", "payroll" } }), FakeReply::json(marginRates()) });
        // Of seven entries three survive. p4 is deleted, p5 has no order, p6 has no amount and "x"
        // is not an object, so they are dropped. An unreadable date costs only that field, not the
        // payment. A void time counts for the REFUNDED p2 but is ignored for the PAID p1.
        server.on(u"GET"_s, paymentsPath,
            FakeReply::json(Json { { "items",
                Json::array({ Json { { "id", "p1" }, { "orderId", "o1" }, { "amount", 100 },
                                  { "orderNumber", "ORD-1" }, { "paidAt", "2024-02-29T21:30:00Z" },
                                  { "status", "PAID" }, { "voidedAt", "2024-03-05T10:00:00" } },
                    Json { { "id", "p2" }, { "orderId", "o1" }, { "amount", 50.5 },
                        { "status", "REFUNDED" }, { "paidAt", "вчера" },
                        { "voidedAt", "2024-03-05T10:00:00" } },
                    Json { { "orderId", "o2" }, { "amount", 10 }, { "status", "REFUNDED" },
                        { "voidedAt", "нет" } },
                    Json { { "id", "p4" }, { "orderId", "o1" }, { "amount", 10 },
                        { "deleted", true } },
                    Json { { "id", "p5" }, { "amount", 10 } },
                    Json { { "id", "p6" }, { "orderId", "o1" } }, "x" }) } }));
        // The text under o2 is skipped, but the empty object under o3 still counts as a manager,
        // with empty id and name.
        server.on(u"GET"_s, managersPath,
            FakeReply::json(Json { { "managers",
                Json { { "o1", Json { { "id", "m1" }, { "name", "Мария" } } }, { "o2", "нет" },
                    { "o3", Json::object() } } } }));
        // A visit needs a readable completion time, so v2 and v3 are dropped. The surveyor's name
        // is trimmed.
        server.on(u"GET"_s, u"/api/payroll/visits"_s,
            FakeReply::json(Json { { "items",
                Json::array({ Json { { "id", "v1" }, { "completedAt", "2024-03-02T15:00:00" },
                                  { "surveyor", "  Олег " } },
                    Json { { "id", "v2" } },
                    Json { { "id", "v3" }, { "completedAt", "нет" } } }) } }));
        // A share must be a number, so o2 with its "0.3" in quotes is left out. The unreadable
        // freeze time of o3 only empties that field and the share stays.
        server.on(u"GET"_s, marginsPath,
            FakeReply::json(Json { { "margins",
                Json { { "o1",
                           Json { { "share", 0.3 }, { "frozenAt", "2024-03-01T09:00:00Z" },
                               { "recomputedFrom", 0.25 }, { "recomputedByName", "Босс" } } },
                    { "o2", Json { { "share", "0.3" } } },
                    { "o3", Json { { "share", 0.1 }, { "frozenAt", "нет" } } } } } }));
        // A null "data" means the month is not approved. The second answer has no accruals, which
        // must read as an empty list.
        server.onSequence(u"GET"_s, u"/api/payroll/month/2024-03"_s,
            { FakeReply::json(Json { { "data", nullptr } }),
                FakeReply::json(Json {
                    { "data", Json { { "ym", "2024-03" }, { "approvedByName", "Босс" } } } }) });
        server.on(u"GET"_s, u"/api/payroll/sheet"_s, FakeReply::json(Json::object()));

        const auto container = containerFor(server.baseUrl(), signedInAs(u"ADMIN"_s));
        const auto store = container->read(payrollStoreProvider);
        QVERIFY(store);

        QCOMPARE(runTask(store->rates()), PayrollRates());
        QVERIFY(runTask(store->rates()).managerBase == ManagerBase::margin);

        const QList<PayrollPayment> payments
            = runTask(store->payments(DateTime::local(2024, 3, 1), DateTime::local(2024, 4, 1)));
        // The bounds go out as local wall-clock times without an offset, with the colons escaped.
        // The upper bound is the first moment of the next month.
        QCOMPARE(queryOf(server, u"GET"_s, paymentsPath),
            u"from=2024-03-01T00%3A00%3A00.000&to=2024-04-01T00%3A00%3A00.000"_s);
        // The payment without an id stays, with an empty id: it is still paid.
        QCOMPARE(payments.size(), 3);
        QCOMPARE(payments[0],
            (PayrollPayment { 100, u"p1"_s, u"o1"_s, u"ORD-1"_s, DateTime::utc(2024, 2, 29, 21, 30),
                std::nullopt }));
        QVERIFY(!payments[1].paidAt);
        QCOMPARE(payments[1].voidedAt, std::optional(DateTime::local(2024, 3, 5, 10)));
        QCOMPARE(payments[2].id, QString());
        QVERIFY(!payments[2].voidedAt);

        // An empty id list must be answered without a request. The zero count below holds only
        // because it is checked before the first real managers and margins calls.
        QVERIFY(runTask(store->managers({})).isEmpty());
        QVERIFY(runTask(store->frozenMargins({})).isEmpty());
        QCOMPARE(server.requests(u"GET"_s, managersPath).size()
                + server.requests(u"GET"_s, marginsPath).size(),
            0);
        // The repeated o1 is sent once and the ids keep their first-seen order. The slash and the
        // separating commas are escaped, so an id containing a slash stays in one piece.
        const QHash<QString, PayrollManager> managers
            = runTask(store->managers({ u"o1"_s, u"o/2"_s, u"o1"_s, u"o3"_s }));
        QCOMPARE(queryOf(server, u"GET"_s, managersPath), u"orderIds=o1%2Co%2F2%2Co3"_s);
        QCOMPARE(managers.size(), 2);
        QCOMPARE(managers.value(u"o1"_s), (PayrollManager { u"m1"_s, u"Мария"_s }));
        QCOMPARE(managers.value(u"o3"_s), PayrollManager());

        const QList<PayrollVisit> visits
            = runTask(store->visits(DateTime::local(2024, 3, 1), DateTime::local(2024, 4, 1)));
        QCOMPARE(visits,
            (QList<PayrollVisit> { { DateTime::local(2024, 3, 2, 15), u"v1"_s, u"Олег"_s } }));

        const QHash<QString, FrozenMargin> margins
            = runTask(store->frozenMargins({ u"o1"_s, u"o2"_s, u"o3"_s }));
        QCOMPARE(margins.size(), 2);
        // The recompute record takes its "to" value, 0.3, from the current share, since the answer
        // carries only the old one, 0.25. Its author id is empty because the answer gives only a
        // name.
        QCOMPARE(margins.value(u"o1"_s),
            (FrozenMargin { DateTime::utc(2024, 3, 1, 9),
                MarginRecompute { QString(), u"Босс"_s, 0.25, 0.3 }, 0.3 }));
        QCOMPARE(margins.value(u"o3"_s), (FrozenMargin { std::nullopt, std::nullopt, 0.1 }));

        QVERIFY(!runTask(store->approved(u"2024-03"_s)));
        QCOMPARE(runTask(store->approved(u"2024-03"_s)),
            std::optional(PayrollMonth { u"2024-03"_s, {}, u"Босс"_s }));
        // An empty sheet object counts as no sheet, which lets the month assembly fall back to
        // computed lines.
        QVERIFY(!runTask(store->lumAccruals(u"2024-03"_s)));
        QCOMPARE(queryOf(server, u"GET"_s, u"/api/payroll/sheet"_s), u"ym=2024-03"_s);
    }

    // A mistyped record is left out of its list (the hostile lists test has the rest); an
    // answer of the wrong shape still fails.
    void mistypedAnswers()
    {
        FakeBackend server;
        // p1 is complete except that its order number is a number instead of text; that alone
        // drops the whole record, while p2 without an order number is kept.
        server.on(u"GET"_s, paymentsPath,
            FakeReply::json(Json { { "items",
                Json::array({ Json { { "id", "p1" }, { "orderId", "o1" }, { "amount", 1 },
                                  { "orderNumber", 7 } },
                    Json { { "id", "p2" }, { "orderId", "o1" }, { "amount", 2 } } }) } }));
        server.on(u"GET"_s, managersPath,
            FakeReply::json(Json { { "managers", Json { { "o1", Json { { "id", 5 } } } } } }));
        server.on(u"GET"_s, ratesPath, FakeReply::json(Json::array()));
        const auto container = containerFor(server.baseUrl(), signedInAs(u"ADMIN"_s));
        const auto store = container->read(payrollStoreProvider);
        const QList<PayrollPayment> payments
            = runTask(store->payments(DateTime::local(2024, 3, 1), DateTime::local(2024, 4, 1)));
        QCOMPARE(payments.size(), 1);
        QCOMPARE(payments[0].id, u"p2"_s);
        QVERIFY(runTask(store->managers({ u"o1"_s })).isEmpty());
        // Only the fact of a failure is pinned here; any of the exception kinds that failureOf()
        // reports with text satisfies it.
        QVERIFY(!failureOf(store->rates()).isEmpty());
    }

    // Compares request bodies as exact text, so reordering keys, dropping a null or writing 0
    // instead of 0.0 fails the test.
    void writesInKeyOrder()
    {
        FakeBackend server;
        server.on(u"PUT"_s, ratesPath, FakeReply::json(Json::object()));
        server.on(u"POST"_s, freezePath, FakeReply::json(Json::object()));
        server.on(u"POST"_s, u"/api/payroll/margin/refreeze"_s, FakeReply::json(Json::object()));
        server.on(u"PUT"_s, u"/api/payroll/month/2024-03"_s, FakeReply::json(Json::object()));
        const auto container = containerFor(server.baseUrl(), signedInAs(u"ADMIN"_s));
        const auto store = container->read(payrollStoreProvider);

        PayrollRates rates;
        rates.installerPerJob = 120;
        runTask(store->saveRates(rates));
        // The expected text is built from rates.toMap(), so this pins the "value" wrapper and the
        // map's own order, not the individual rate names.
        QCOMPARE(bodyOf(server, u"PUT"_s, ratesPath),
            u"{\"value\":"_s + jsonDumpString(rates.toMap()) + u"}"_s);
        // A freeze without a payment still sends "paymentId" as an explicit null rather than
        // leaving the key out.
        runTask(store->freezeMargin(u"o1"_s, std::nullopt, 0.25));
        runTask(store->freezeMargin(u"o1"_s, u"p1"_s, 0.5));
        QCOMPARE(bodyOf(server, u"POST"_s, freezePath),
            uR"({"orderId":"o1","share":0.25,"paymentId":null})"_s);
        QCOMPARE(bodyOf(server, u"POST"_s, freezePath, 1),
            uR"({"orderId":"o1","share":0.5,"paymentId":"p1"})"_s);
        runTask(store->refreezeMargin(u"o1"_s, MarginRecompute { u"u-1"_s, u"Анна"_s, 0.25, 0.3 }));
        QCOMPARE(bodyOf(server, u"POST"_s, u"/api/payroll/margin/refreeze"_s),
            uR"({"orderId":"o1","from":0.25,"to":0.3,"byId":"u-1","byName":"Анна"})"_s);
        // The total is not given here: with no accruals it is written as 0.0, next to an empty
        // list.
        const PayrollMonth month { u"2024-03"_s, {}, u"Анна"_s };
        runTask(store->approve(month));
        QCOMPARE(bodyOf(server, u"PUT"_s, u"/api/payroll/month/2024-03"_s),
            uR"({"data":{"ym":"2024-03","approvedByName":"Анна","total":0.0,"accruals":[]}})"_s);
    }

    // A 409 or 403 must surface as a StateError carrying the server's message, which can be shown
    // as it is. A 500 is not translated: the BackendApiException reaches the caller, and
    // failureOf() renders it as "HTTP 500".
    void refusedWritesAreStateErrors_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("failure");
        QTest::newRow("409") << FakeReply::json(
            Json { { "message", "Ведомость за месяц уже утверждена" } }, 409)
                             << u"Ведомость за месяц уже утверждена"_s;
        QTest::newRow("403") << FakeReply::json(Json { { "message", "Нет доступа" } }, 403)
                             << u"Нет доступа"_s;
        QTest::newRow("500 passes") << FakeReply::json(Json::object(), 500) << u"HTTP 500"_s;
    }

    void refusedWritesAreStateErrors()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, failure);
        FakeBackend server;
        // The same reply is scripted for the four write endpoints, so one data row checks that
        // saving rates, freezing, refreezing and approving treat a refusal alike.
        server.on(u"PUT"_s, ratesPath, reply);
        server.on(u"POST"_s, freezePath, reply);
        server.on(u"POST"_s, u"/api/payroll/margin/refreeze"_s, reply);
        server.on(u"PUT"_s, u"/api/payroll/month/2024-03"_s, reply);
        const auto container = containerFor(server.baseUrl(), signedInAs(u"ADMIN"_s));
        const auto store = container->read(payrollStoreProvider);
        QCOMPARE(failureOf(store->saveRates(PayrollRates())), failure);
        QCOMPARE(failureOf(store->freezeMargin(u"o1"_s, std::nullopt, 0.1)), failure);
        QCOMPARE(failureOf(store->refreezeMargin(u"o1"_s, MarginRecompute())), failure);
        QCOMPARE(failureOf(store->approve(PayrollMonth { u"2024-03"_s, {}, {} })), failure);
    }

    // Without a session both providers give an empty value instead of throwing, so whoever reads
    // them has to test the result before use.
    void noStoreWhileSignedOut()
    {
        FakeBackend server;
        const auto container = containerFor(server.baseUrl(), AuthState::cleared());
        QVERIFY(!container->read(payrollStoreProvider));
        QVERIFY(!container->read(payrollLoaderProvider));
    }

    // Margin mode: a frozen share is used as it is; a live one is frozen without the load
    // waiting for it; an order without costs gets no share and no freeze.
    void loadGathersThePeriod()
    {
        FakeBackend server;
        // The gate holds back the reply to the freeze request. If the load waited for that
        // request, it could not finish before gate->open() is called further down.
        auto gate = std::make_shared<FakeGate>();
        // o2 is paid twice and the later payment, p2 of 9 March, is listed first. The freeze must
        // still name p3 of 4 March, so taking the first entry in the list would fail.
        server.on(u"GET"_s, paymentsPath,
            FakeReply::json(Json { { "items",
                Json::array({ Json { { "id", "p1" }, { "orderId", "o1" }, { "amount", 100 },
                                  { "paidAt", "2024-03-02T10:00:00" } },
                    Json { { "id", "p2" }, { "orderId", "o2" }, { "amount", 100 },
                        { "paidAt", "2024-03-09T10:00:00" } },
                    Json { { "id", "p3" }, { "orderId", "o2" }, { "amount", 100 },
                        { "paidAt", "2024-03-04T10:00:00" } },
                    Json { { "id", "p4" }, { "orderId", "o3" }, { "amount", 100 },
                        { "paidAt", "2024-03-04T10:00:00" } },
                    Json { { "id", "p5" }, { "orderId", "o4" }, { "amount", 100 },
                        { "paidAt", "2024-03-04T10:00:00" } } }) } }));
        // o4 is paid but has no manager, so neither its margin nor its order may be requested.
        server.on(u"GET"_s, managersPath,
            FakeReply::json(Json { { "managers",
                Json { { "o1", Json { { "id", "m1" }, { "name", "М" } } },
                    { "o2", Json { { "id", "m1" }, { "name", "М" } } },
                    { "o3", Json { { "id", "m1" }, { "name", "М" } } } } } }));
        // Only o1 has a frozen share. That leaves o2 to be computed from its order, and o3 to end
        // without a share.
        server.on(u"GET"_s, marginsPath,
            FakeReply::json(Json { { "margins", Json { { "o1", Json { { "share", 0.4 } } } } } }));
        server.on(u"POST"_s, freezePath, FakeReply::json(Json::object()).heldBy(gate));
        server.on(u"GET"_s, u"/api/payroll/visits"_s,
            FakeReply::json(Json { { "items", Json::array() } }));
        const auto container = containerFor(server.baseUrl(), signedInAs(u"ADMIN"_s));
        const auto store = container->read(payrollStoreProvider);

        const DateTime start = DateTime::local(2024, 3, 1);
        const DateTime end = DateTime::local(2024, 4, 1);
        auto loadedOrders = std::make_shared<QStringList>();
        // Records the ids in call order, which shows both what was loaded and that nothing was
        // loaded twice. The captured pointer lives in the lambda object, not in the coroutine
        // frame, so the loader has to outlive the tasks it starts; the id is taken by value for
        // the same reason.
        PayrollOrderLoader loadOrder = [loadedOrders](QString id) -> QCoro::Task<Order> {
            loadedOrders->append(id);
            Order order = orderOf(id, { { 1, 1000, 600.0 } });
            if (id == u"o3")
                order = orderOf(id, { { 1, 1000, std::nullopt } });
            // e1 has an ordinary line of 1000 and an engraving line of 300, and only the engraving
            // line may reach the engraving total.
            if (id == u"e1") {
                OrderItem engraving;
                engraving.name = u"Гравировка портрета"_s;
                engraving.totalPrice = 300;
                engraving.engravingPortraits = QStringList { u"30x40"_s };
                engraving.engravingLetters = 10;
                order.items.append(engraving);
            }
            co_return order;
        };
        // Covers the filter case by case for a period that includes its start and excludes its
        // end. t1 sits exactly on the start and is taken; t2 sits on the end and is not. t4 is
        // unfinished, t5 deleted, t6 of another type and t7 undated. t8, at 20:59 UTC on 31 March,
        // is 23:59 in Minsk and still counts, so t1, t3 and t8 remain.
        PayrollTasksLoader loadTasks = []() -> QCoro::Task<QList<Task>> {
            Task deleted
                = completedTask(u"t5"_s, u"ENGRAVING"_s, u"e1"_s, DateTime::local(2024, 3, 5));
            deleted.deleted = true;
            co_return QList<Task> {
                completedTask(u"t1"_s, u"ENGRAVING"_s, u"e1"_s, DateTime::local(2024, 3, 1)),
                completedTask(u"t2"_s, u"INSTALLATION"_s, u"e1"_s, DateTime::local(2024, 4, 1)),
                completedTask(u"t3"_s, u"ENGRAVING"_s, u"e1"_s, DateTime::local(2024, 3, 9)),
                completedTask(u"t4"_s, u"ENGRAVING"_s, u"e2"_s, DateTime::local(2024, 3, 9),
                    u"IN_PROGRESS"_s),
                deleted,
                completedTask(u"t6"_s, u"DELIVERY"_s, u"e1"_s, DateTime::local(2024, 3, 9)),
                completedTask(u"t7"_s, u"INSTALLATION"_s, u"e2"_s, std::nullopt),
                completedTask(
                    u"t8"_s, u"INSTALLATION"_s, u"e2"_s, DateTime::utc(2024, 3, 31, 20, 59)),
            };
        };

        const PayrollSources sources
            = runTask(loadPayrollSources(store, start, end, true, loadTasks, loadOrder));
        QStringList taken;
        for (const PayrollTask &task : sources.tasks)
            taken.append(task.id);
        QCOMPARE(taken, (QStringList { u"t1"_s, u"t3"_s, u"t8"_s }));
        QCOMPARE(sources.engravingTotals.value(u"e1"_s), 300.0);
        // The size typed with a Latin "x" comes back with the multiplication sign.
        QCOMPARE(
            sources.engravingSigns.value(u"e1"_s).engravingPortraits, QStringList { u"30×40"_s });
        QCOMPARE(sources.marginShares.value(u"o1"_s), 0.4);
        QCOMPARE(sources.marginShares.value(u"o2"_s), 0.4);
        QVERIFY(!sources.marginShares.contains(u"o3"_s));
        QVERIFY(!sources.marginShares.contains(u"o4"_s));
        // e1 is loaded once although two engraving tasks point to it, and e2 not at all, since its
        // only taken task is an installation. o2 and o3 are loaded for their costs; o1 needs no
        // order because its share is frozen.
        QCOMPARE(*loadedOrders, (QStringList { u"e1"_s, u"o2"_s, u"o3"_s }));
        QCOMPARE(queryOf(server, u"GET"_s, marginsPath), u"orderIds=o1%2Co2%2Co3"_s);

        // The load finished with the freeze still held; it is sent with the earliest payment.
        QVERIFY(waitUntil([&gate] { return gate->waiting() == 1; }));
        gate->open();
        QVERIFY(waitUntil([&] { return server.requests(u"POST"_s, freezePath).size() == 1; }));
        QCOMPARE(bodyOf(server, u"POST"_s, freezePath),
            uR"({"orderId":"o2","share":0.4,"paymentId":"p3"})"_s);

        // Without the margin flag neither margins nor orders for them are asked.
        loadedOrders->clear();
        // e1 is still loaded because its engraving total is needed in either mode. The margins
        // count stays at the one request left from the first load.
        runTask(loadPayrollSources(store, start, end, false, loadTasks, loadOrder));
        QCOMPARE(*loadedOrders, QStringList { u"e1"_s });
        QCOMPARE(server.requests(u"GET"_s, marginsPath).size(), 1);
    }

    // An approved month is its stored lines; else the server's sheet; else the computed lines
    // with those the approved month before missed, loaded from that month's first day.
    void monthAssembly()
    {
        FakeBackend server;
        const Json storedLine { { "id", "sale_p0" }, { "kind", "sale" }, { "userKey", "m1" },
            { "amount", 1 } };
        server.on(u"GET"_s, u"/api/payroll/month/2024-04"_s,
            FakeReply::json(Json { { "data",
                Json { { "ym", "2024-04" }, { "accruals", Json::array({ storedLine }) } } } }));
        server.on(u"GET"_s, u"/api/payroll/month/2024-03"_s,
            FakeReply::json(Json { { "data", nullptr } }));
        // February is approved and already holds the line for p1 but not the one for p2, which was
        // paid in the same month.
        server.on(u"GET"_s, u"/api/payroll/month/2024-02"_s,
            FakeReply::json(Json { { "data",
                Json { { "ym", "2024-02" },
                    { "accruals",
                        Json::array({ Json { { "id", "sale_p1" }, { "kind", "sale" } } }) } } } }));
        // The first answer is an empty sheet and the second has a row. The approved April must not
        // ask for a sheet, or it would use up the empty answer and the first March load would see
        // the row.
        server.onSequence(u"GET"_s, u"/api/payroll/sheet"_s,
            { FakeReply::json(Json::object()),
                FakeReply::json(Json { { "users",
                    Json::array({ Json { { "userId", "u1" },
                        { "rows", Json::array({ Json { { "component", "kp" } } }) } } }) } }) });
        const auto container = containerFor(server.baseUrl(), signedInAs(u"ADMIN"_s));
        const auto store = container->read(payrollStoreProvider);

        auto periods = std::make_shared<QList<std::pair<DateTime, DateTime>>>();
        PayrollLoader load
            = [periods](DateTime start, DateTime end, bool margin) -> QCoro::Task<PayrollSources> {
            periods->append({ start, end });
            Q_UNUSED(margin);
            PayrollSources sources;
            sources.managers.insert(u"o1"_s, { u"m1"_s, u"Мария"_s });
            // The same three payments are returned whatever period is asked for; the assembly
            // itself has to sort them into months.
            sources.payments = { PayrollPayment {
                                     100, u"p1"_s, u"o1"_s, {}, DateTime::local(2024, 2, 10), {} },
                PayrollPayment { 100, u"p2"_s, u"o1"_s, {}, DateTime::local(2024, 2, 28), {} },
                PayrollPayment { 100, u"p3"_s, u"o1"_s, {}, DateTime::local(2024, 3, 2), {} } };
            co_return sources;
        };
        PayrollRates rates;
        rates.managerPercent = 5;

        const QList<Accrual> approved
            = runTask(loadMonthAccruals(store, load, rates, u"2024-04"_s));
        QCOMPARE(approved.size(), 1);
        QCOMPARE(approved[0].id, u"sale_p0"_s);
        // An approved month is answered from its stored lines, so the loader is never called for
        // it.
        QVERIFY(periods->isEmpty());

        const QList<Accrual> open = runTask(loadMonthAccruals(store, load, rates, u"2024-03"_s));
        QStringList ids;
        for (const Accrual &line : open)
            ids.append(line.id + u"|"_s + line.carriedFrom.value_or(QString()));
        // The month's own line comes first, with nothing after the bar, then the line carried over
        // from February. The line for p1 is absent because February's stored list already has it;
        // repeating it would count the payment twice.
        QCOMPARE(ids, (QStringList { u"sale_p3|"_s, u"sale_p2|2024-02"_s }));
        // One load covers both months, from the first day of February up to but not including 1
        // April, so that late February payments can be found.
        QCOMPARE(periods->constFirst(),
            std::pair(DateTime::local(2024, 2, 1), DateTime::local(2024, 4, 1)));

        // The same month is asked for again, but now the server has a sheet, and its single row
        // replaces the computed and the carried lines.
        const QList<Accrual> sheet = runTask(loadMonthAccruals(store, load, rates, u"2024-03"_s));
        QCOMPARE(sheet.size(), 1);
        QVERIFY(sheet[0].kind == AccrualKind::kp);
    }

    void freezeOnPayment()
    {
        FakeBackend server;
        // Four calls follow and each reads the rates anew, hence four answers. The margins have
        // only three, because the first call stops at the revenue base.
        server.onSequence(u"GET"_s, ratesPath,
            { FakeReply::json(Json { { "value", Json { { "managerBase", "revenue" } } } }),
                FakeReply::json(marginRates()), FakeReply::json(marginRates()),
                FakeReply::json(marginRates()) });
        server.onSequence(u"GET"_s, marginsPath,
            { FakeReply::json(Json { { "margins", Json { { "o1", Json { { "share", 0.2 } } } } } }),
                FakeReply::json(Json { { "margins", Json::object() } }),
                FakeReply::json(Json { { "margins", Json::object() } }) });
        server.on(u"POST"_s, freezePath,
            FakeReply::json(Json { { "message", "Маржа заказа уже заморожена" } }, 409));
        const auto container = containerFor(server.baseUrl(), signedInAs(u"ADMIN"_s));
        const auto store = container->read(payrollStoreProvider);
        // The order "bare" has a line without a cost, so no share can be computed. Other ids get
        // two units at a cost of 300 in a line of 1000, a share of 0.4.
        PayrollOrderLoader loadOrder = [](QString id) -> QCoro::Task<Order> {
            co_return id == u"bare" ? orderOf(id, { { 1, 100, std::nullopt } })
                                    : orderOf(id, { { 2, 1000, 300.0 } });
        };

        // Revenue: nothing beyond the rates.
        QVERIFY(!runTask(freezeMarginOnPayment(loadOrder, u"o1"_s, u"p1"_s, store)));
        // The count covers the server's requests up to this point, so it has to be checked before
        // the next call.
        QCOMPARE(server.requestCount(), 1);
        // Already frozen: no freeze.
        QVERIFY(!runTask(freezeMarginOnPayment(loadOrder, u"o1"_s, u"p1"_s, store)));
        QCOMPARE(queryOf(server, u"GET"_s, marginsPath), u"orderIds=o1"_s);
        // No share: no freeze.
        QVERIFY(!runTask(freezeMarginOnPayment(loadOrder, u"bare"_s, u"p1"_s, store)));
        QCOMPARE(server.requests(u"POST"_s, freezePath).size(), 0);
        // The freeze refused is a state error with the server's words.
        QCOMPARE(failureOf(freezeMarginOnPayment(loadOrder, u"o2"_s, u"p2"_s, store)),
            u"Маржа заказа уже заморожена"_s);
        QCOMPARE(bodyOf(server, u"POST"_s, freezePath),
            uR"({"orderId":"o2","share":0.4,"paymentId":"p2"})"_s);
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestPayrollStore)
} // namespace tst_payroll_store
#include "tst_payroll_store.moc"
