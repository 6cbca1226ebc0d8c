/*
 * Exercises the payments data layer from HTTP to providers, using a fake backend, a file-backed
 * database and a clock the tests control. The lower half of the path is driven directly through
 * FinanceBackendDatasource, PaymentsLocalDatasource and SyncService; the upper half goes through a
 * ProviderContainer with the same client, database and clock plus a fixed online state. Payments
 * are built in server shape or in cached shape, then followed into query strings, cached rows,
 * pages and totals. A test fills the backend and cache first, builds the container next, sets
 * filters, and then reads a provider's future.
 */
#include "core/async/shared_future.h"
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/offline/sync/sync_handlers.h"
#include "core/offline/sync/sync_service.h"
#include "core/storage/secure_storage_keys.h"
#include "features/orders/data/finance_backend_datasource.h"
#include "features/orders/data/order_payments.h"
#include "features/orders/data/payment_providers.h"
#include "features/orders/data/payments_local_datasource.h"
#include "support/backend_database_fixture.h"
#include "support/database_file.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_payments_data {

namespace {

const QString token = u"access-1"_s;

// A payment as the server sends it; minute orders creation times (newer = larger).
Json serverPayment(const QString &id, const Json &amount, const QString &status = u"COMPLETED"_s,
    const Json &currency = "BYN", int minute = 0, const QString &orderId = u"o1"_s)
{
    // The newest-first tests pass minutes well above 59, so their order relies on the excess
    // carrying into hours: minute 999 must land at 16:39 on the same day.
    return Json { { "id", id }, { "orderId", orderId }, { "amount", amount }, { "method", "CASH" },
        { "status", status }, { "currency", currency }, { "reference", nullptr },
        { "paidAt", "2026-01-10T08:00:00.000Z" },
        { "createdAt", DateTime::utc(2026, 1, 1, 0, minute).toIso8601().toStdString() },
        { "updatedAt", "2026-01-10T08:00:00.000Z" } };
}

// Runs the server shape through Payment and back, so a cached row has the fields the model itself
// writes. The amount is a double here because a cached payment is already normalised.
Json cachedPayment(const QString &id, double amount, const QString &status = u"COMPLETED"_s,
    const Json &currency = "BYN", int minute = 0, const QString &orderId = u"o1"_s)
{
    return Payment::fromJson(serverPayment(id, amount, status, currency, minute, orderId)).toJson();
}

// Keeps the order of the list, so comparing the result checks sorting as well as membership.
QStringList idsOf(const QList<Payment> &payments)
{
    QStringList ids;
    for (const Payment &payment : payments)
        ids.append(payment.id);
    return ids;
}

// Being a free function, this coroutine keeps its bool parameter in its own frame. A coroutine
// lambda would read the captured value through the closure, which may be gone by the time the body
// runs.
QCoro::Task<bool> fixedOnline(bool online)
{
    co_return online;
}

using Totals = QList<std::pair<QString, PaymentsCurrencyTotals>>;
using Sums = QMap<QString, QString>;
using Kopecks = QMap<QString, qint64>;
using OptionalText = std::optional<QString>;

} // namespace

// Qt Test calls the private slots by name and runs a slot once for each row its matching _data
// slot adds. QObject has to stay the first base class because moc requires it. The backend,
// client, store, clock, database and database path come from the fixture and are opened afresh for
// each run.
class TestPaymentsData : public QObject, private BackendDatabaseFixture
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function, and before each data row, so rows cached for
    // one row don't leak into the next.
    void init();
    void cleanup();

    void backendRequests();
    void listPaymentsNormalisesAndDefaults();
    void cachedPaymentsFilterExactly();
    void syncPullCachesNormalisedPayments();

    void listOnlineCachesPage();
    void listOffline_data();
    void listOffline();
    void filters();

    void summaryOnline_data();
    void summaryOnline();
    void summaryOffline();

    void orderPaymentsFromServer();
    void orderPaymentsFallback_data();
    void orderPaymentsFallback();
    void completedSums_data();
    void completedSums();

private:
    // Builds providers over the fixture's clock, client and database. A non-empty baseUrl swaps in
    // a client for that address which still shares the store and clock, so a test can point the
    // app at a server that can't be reached while time stays under its control.
    std::unique_ptr<ProviderContainer> container(bool online, const QString &baseUrl = {})
    {
        auto client = baseUrl.isEmpty()
            ? m_client
            : std::make_shared<BackendApiClient>(baseUrl, m_store, m_clock);
        auto c = std::make_unique<ProviderContainer>(std::vector<Override> {
            clockProvider.overrideWithValue(m_clock),
            backendApiClientProvider.overrideWithValue(client),
            appDatabaseProvider.overrideWithValue(m_database),
            isOnlineProvider.overrideWith([online](Ref &) { return fixedOnline(online); }),
        });
        runTask(c->read(isOnlineProvider.future())); // known before anything asks
        return c;
    }

    // Takes text rather than Json so that tests can store rows that don't parse or aren't objects.
    void cacheRaw(const QString &id, const QString &text)
    {
        runTask(m_database->upsertCachedEntity(u"payment"_s, id, text));
    }

    // The row key is taken from the payment's own id, so caching a second payment with the same id
    // addresses the same row.
    void cache(const Json &payment) { cacheRaw(asString(payment["id"]), jsonDumpString(payment)); }

    // Shares the fixture's database handle, so it is created after the database opens and released
    // before it closes.
    std::shared_ptr<PaymentsLocalDatasource> m_local;
};

void TestPaymentsData::init()
{
    // QVERIFY returns from init() on failure, which leaves m_local null; Qt Test then skips the
    // test function.
    QVERIFY(openBackendAndDatabase(token));
    m_local = std::make_shared<PaymentsLocalDatasource>(m_database);
}

void TestPaymentsData::cleanup()
{
    // Gives every test an extra assertion: a request the backend did not expect fails the run even
    // if the test's own checks passed. The null check covers an init() that stopped before the
    // backend existed.
    if (m_backend)
        QCOMPARE(m_backend->unexpectedRequests(), QStringList());
    m_local.reset();
    closeBackendAndDatabase();
}

void TestPaymentsData::backendRequests()
{
    m_backend->on(
        u"GET"_s, "/api/finance/payments/sum", FakeReply::json(Json { { "sum", "12.50" } }));
    m_backend->on(
        u"POST"_s, "/api/finance/payments", FakeReply::json(serverPayment(u"p1"_s, "40.00"), 201));
    // The id "p/1?" has to travel as one path segment, so its slash becomes %2F and its question
    // mark %3F. Unescaped, the slash would split the path and the question mark would start a
    // query.
    m_backend->on(u"PUT"_s, "/api/finance/payments/p%2F1%3F/status",
        FakeReply::json(serverPayment(u"p/1?"_s, 5, u"REFUNDED"_s)));
    FinanceBackendDatasource remote(m_client, m_clock);

    // The arguments are order, status, method and currency. The unset order and the empty method
    // are left out of the query, and " usd " is trimmed and upper-cased to USD.
    QCOMPARE(runTask(remote.sumPayments({}, u"COMPLETED"_s, u""_s, u" usd "_s)), 12.5);
    QCOMPARE(m_backend->requests().constLast().rawQuery, u"status=COMPLETED&currency=USD"_s);
    // A currency made up of blanks counts as no currency, so the parameter is absent rather than
    // empty. The space in "o 1" must survive encoding and decoding.
    runTask(remote.sumPayments(u"o 1"_s, {}, u"CARD"_s, u"  "_s));
    QCOMPARE(m_backend->requests().constLast().queryValue(u"orderId"_s), OptionalText(u"o 1"_s));
    QCOMPARE(m_backend->requests().constLast().queryValue(u"method"_s), OptionalText(u"CARD"_s));
    QVERIFY(!m_backend->requests().constLast().queryValue(u"currency"_s));

    // The sum read by the amount rule.
    m_backend->onSequence(u"GET"_s, "/api/finance/payments/sum",
        { FakeReply::json(Json { { "sum", 7 } }), FakeReply::json(Json { { "sum", "n/a" } }),
            FakeReply::json(Json { { "count", 0 } }) });
    // The three replies are used in turn: the number 7 is read as it is, while the unreadable
    // "n/a" and the missing sum both become 0 instead of an error.
    QCOMPARE(runTask(remote.sumPayments()), 7.0);
    QCOMPARE(runTask(remote.sumPayments()), 0.0);
    QCOMPARE(runTask(remote.sumPayments()), 0.0);

    // The server answers with the text "40.00"; the datasource hands back the number 40.0.
    const Json created = runTask(remote.createPayment(u"o1"_s, 40, u"CASH"_s, u""_s, u"req-1"_s));
    QCOMPARE(created["amount"], Json(40.0));
    // Comparing the text rather than parsed values also pins the key order and the 40.0 form. The
    // empty currency is left out, and paidAt can match a constant because the datasource takes its
    // time from m_clock.
    const Json sent = m_backend->requests(u"POST"_s, u"/api/finance/payments"_s).constLast().json();
    QCOMPARE(jsonDumpString(sent),
        uR"({"orderId":"o1","amount":40.0,"method":"CASH","status":"COMPLETED","paidAt":"2026-01-15T09:00:00.000Z","clientRequestId":"req-1"})"_s);
    // Unlike the currency filter of sumPayments(), the currency of a new payment is sent as given:
    // "eur" stays in lower case.
    runTask(remote.createPayment(u"o1"_s, 1.5, u"CARD"_s, u"eur"_s, u"req-2"_s));
    QCOMPARE(m_backend->requests().constLast().json()["currency"], Json("eur"));

    // Voiding is a change of status to REFUNDED, and the body carries nothing else.
    const Json voided = runTask(remote.voidPayment(u"p/1?"_s));
    QCOMPARE(voided["status"], Json("REFUNDED"));
    QCOMPARE(m_backend->requests().constLast().json(), (Json { { "status", "REFUNDED" } }));

    // Failures reach the caller as they are.
    m_backend->on(u"PUT"_s, "/api/finance/payments/p2/status",
        FakeReply::json(Json { { "message", "forbidden" } }, 403));
    try {
        // QFAIL records a failure and returns, so reaching it means the call succeeded despite the
        // 403.
        runTask(remote.voidPayment(u"p2"_s));
        QFAIL("no failure");
    } catch (const BackendApiException &e) {
        QCOMPARE(e.statusCode(), 403);
    }
}

void TestPaymentsData::listPaymentsNormalisesAndDefaults()
{
    // The three payments cover the fallbacks: p1 has no currency and carries its order number only
    // inside "order", p2 has an unreadable amount and an order number in both places, and p3 has a
    // null amount and no order number.
    Json withOrder = serverPayment(u"p1"_s, "12.50");
    withOrder.erase("currency");
    withOrder["order"] = Json { { "id", "o1" }, { "orderNumber", "ORD-7" } };
    Json own = serverPayment(u"p2"_s, "abc");
    own["orderNumber"] = "ORD-8";
    own["order"] = Json { { "orderNumber", "ORD-9" } };
    Json bare = serverPayment(u"p3"_s, nullptr);
    // The first reply has no paging fields and a stray 5 among its items. The second has valid
    // paging fields but text where the items array belongs.
    m_backend->onSequence(u"GET"_s, "/api/finance/payments",
        { FakeReply::json(Json { { "items", Json::array({ withOrder, 5, own, bare }) } }),
            FakeReply::json(Json { { "items", "none" }, { "page", 2 }, { "pageSize", 10 },
                { "total", 11 }, { "pages", 2 } }) });
    FinanceBackendDatasource remote(m_client, m_clock);

    // Missing paging fields are filled in: page 3 and size 50 come from the request, and total is
    // 3 because the stray 5 is dropped before counting.
    const Json page = runTask(remote.listPayments(50, u"o/1"_s, u"COMPLETED"_s, {}, 3));
    const QList<QPair<QString, QString>> query { { u"orderId"_s, u"o/1"_s },
        { u"status"_s, u"COMPLETED"_s }, { u"page"_s, u"3"_s }, { u"pageSize"_s, u"50"_s } };
    QCOMPARE(m_backend->requests().constLast().query, query);
    QCOMPARE(page["page"], Json(3));
    QCOMPARE(page["pageSize"], Json(50));
    QCOMPARE(page["total"], Json(3));
    QCOMPARE(page["pages"], Json(1));
    QCOMPARE(page["items"].size(), size_t(3));
    const Payment first = Payment::fromJson(page["items"][0]);
    QCOMPARE(first.amount, 12.5);
    QCOMPARE(first.orderNumber, std::optional(u"ORD-7"_s));
    QCOMPARE(first.currency, u"BYN"_s);
    // An amount of "abc" becomes 0 rather than rejecting the payment, and the payment's own ORD-8
    // wins over the nested ORD-9.
    const Payment second = Payment::fromJson(page["items"][1]);
    QCOMPARE(second.amount, 0.0);
    QCOMPARE(second.orderNumber, std::optional(u"ORD-8"_s));
    const Payment third = Payment::fromJson(page["items"][2]);
    QCOMPARE(third.amount, 0.0);
    QVERIFY(!third.orderNumber);

    // Paging values sent by the server are kept even when they don't agree with the list: total
    // stays 11 although the unusable items become an empty array.
    const Json other = runTask(remote.listPayments(10));
    QCOMPARE(
        jsonDumpString(other), uR"({"items":[],"page":2,"pageSize":10,"total":11,"pages":2})"_s);
}

void TestPaymentsData::cachedPaymentsFilterExactly()
{
    cache(cachedPayment(u"old"_s, 10, u"COMPLETED"_s, "BYN", 1));
    cache(cachedPayment(u"new"_s, 20, u"COMPLETED"_s, "BYN", 9));
    cache(cachedPayment(u"pending"_s, 30, u"PENDING"_s, "BYN", 5));
    cache(cachedPayment(u"lower"_s, 40, u"completed"_s, "BYN", 6));
    cache(cachedPayment(u"other-order"_s, 50, u"COMPLETED"_s, "BYN", 7, u"o2"_s));
    // A row marked deleted is left out of the results without a warning and isn't counted among
    // the skipped ones.
    Json gone = cachedPayment(u"gone"_s, 60, u"COMPLETED"_s, "BYN", 8);
    gone["deleted"] = true;
    cache(gone);
    // Not JSON, yet it contains the exact key and value pairs the filtered read below looks for,
    // so it stays a candidate there and has to be rejected when parsed.
    cacheRaw(u"text"_s, uR"(not json "orderId":"o1","status":"COMPLETED","method":"CASH")"_s);
    // Valid JSON of the wrong kind: an array, which has no fields to read a payment from.
    cacheRaw(u"list"_s, u"[\"status\",\"COMPLETED\"]"_s);
    Json broken = cachedPayment(u"broken"_s, 70);
    broken.erase("createdAt");
    cache(broken);

    // Each ignoreMessage() absorbs one message, and the test fails if that message doesn't arrive.
    // These calls therefore assert the warnings as well as hide them.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"malformed cached payment id=text"_s));
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(u"malformed cached payment id=list \\(not a JSON object\\)"_s));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"malformed cached payment id=broken"_s));
    QTest::ignoreMessage(QtWarningMsg,
        "PaymentsLocalDatasource.getCachedPayments: skipped 3 of 9 cached payment(s)");
    // Newest first by creation minute: 9, 7, 6, 5, 1. Nine rows were cached; three are malformed
    // and one is deleted, which leaves these five.
    QCOMPARE(idsOf(runTask(m_local->getCachedPayments())),
        (QStringList { u"new"_s, u"other-order"_s, u"lower"_s, u"pending"_s, u"old"_s }));

    // The same pattern is registered twice, once for each of the two warnings, so the order in
    // which the rows are read doesn't matter.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(u"malformed cached payment id=(text|broken)"_s));
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(u"malformed cached payment id=(text|broken)"_s));
    QTest::ignoreMessage(QtWarningMsg,
        "PaymentsLocalDatasource.getCachedPayments: skipped 2 of 6 cached payment(s)");
    // Six of the nine rows are considered, so the filters narrow the rows before they are parsed;
    // "list" isn't among them and gives no warning. The status comparison is case-sensitive, which
    // keeps "lower" out of the result.
    QCOMPARE(idsOf(runTask(m_local->getCachedPayments(u"o1"_s, u"COMPLETED"_s, u"CASH"_s))),
        (QStringList { u"new"_s, u"old"_s }));
    QCOMPARE(idsOf(runTask(m_local->getCachedPayments(u"o2"_s))), QStringList { u"other-order"_s });

    // Written compactly, removed by id.
    runTask(m_local->cachePayment(u"x"_s, Json { { "id", "x" }, { "amount", 1.5 } }));
    // The object is stored as given: fields that a full payment would have are not filled in.
    QCOMPARE(runTask(m_database->getCachedEntity(u"payment"_s, u"x"_s))->jsonData,
        uR"({"id":"x","amount":1.5})"_s);
    runTask(m_local->removeCachedPayment(u"x"_s));
    QVERIFY(!readCachedJson(m_path, u"payment"_s, u"x"_s));
}

void TestPaymentsData::syncPullCachesNormalisedPayments()
{
    // The pull covers three outcomes: p1 needs its amount, currency and order number normalised,
    // p2 lacks a method and must be skipped, and p3 is already cached and arrives as a deletion
    // holding just an id and a flag.
    Json withOrder = serverPayment(u"p1"_s, "12.50", u"COMPLETED"_s, nullptr);
    withOrder["order"] = Json { { "id", "o1" }, { "orderNumber", "ORD-7" } };
    Json broken = serverPayment(u"p2"_s, 5);
    broken.erase("method");
    cache(cachedPayment(u"p3"_s, 9));
    m_backend->on(u"GET"_s, "/api/finance/sync/payments",
        FakeReply::json(Json {
            { "items",
                Json::array({ withOrder, broken, Json { { "id", "p3" }, { "deleted", true } } }) },
            { "hasMore", false } }));

    // Registering the payment handler alone keeps syncCache() to the one endpoint that has a reply
    // here. Other entities would send requests that cleanup() reports as unexpected.
    auto handlers = std::make_shared<SyncHandlers>();
    const EntitySyncHandler *payment = defaultSyncHandlers()->entity(u"payment"_s);
    QVERIFY(payment);
    handlers->entities.insert(u"payment"_s, *payment);
    const auto service
        = std::make_shared<SyncService>(m_database, u"tenant-1"_s, m_client, handlers);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"skipped malformed.*p2"_s));
    runTask(service->syncCache());

    const std::optional<Json> stored = readCachedJson(m_path, u"payment"_s, u"p1"_s);
    QVERIFY(stored);
    // The expected row is built from the number 12.5 and the currency BYN, while the server sent
    // "12.50" and null. Equality therefore proves that normalising happens before the row is
    // stored.
    Json expected = Payment::fromJson(serverPayment(u"p1"_s, 12.5)).toJson();
    expected["orderNumber"] = "ORD-7";
    QCOMPARE(*stored, expected);
    QVERIFY(!readCachedJson(m_path, u"payment"_s, u"p2"_s));
    QVERIFY(!readCachedJson(m_path, u"payment"_s, u"p3"_s));
}

void TestPaymentsData::listOnlineCachesPage()
{
    // Without createdAt the payment can't be turned into a model. The page must lose this one
    // item, not fail as a whole.
    Json broken = serverPayment(u"bad"_s, 1);
    broken.erase("createdAt");
    m_backend->onSequence(u"GET"_s, "/api/finance/payments",
        { FakeReply::json(Json { { "items",
                                     Json::array({ serverPayment(u"p1"_s, "10.10"), broken,
                                         serverPayment(u"p2"_s, 20) }) },
              { "page", 2 }, { "pageSize", 50 }, { "total", 52 }, { "pages", 2 } }),
            FakeReply::json(Json { { "items", Json::array() }, { "page", "2" } }) });
    auto c = container(true);
    // The status has to be set before the page, because changing a filter moves the page back to
    // 1.
    const auto filters = c->read(financeFiltersProvider.notifier());
    filters->setStatus(u"COMPLETED"_s);
    filters->setPage(2);
    // Declared after the container, so the subscription is destroyed before the container it
    // belongs to.
    auto watch = c->listen(paymentsListProvider, [](const AsyncValue<PaymentListResponse> &) {});

    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(u"^paymentsListProvider: skipped malformed payment id=bad"_s));
    const PaymentListResponse page = runTask(c->read(paymentsListProvider.future()));
    QCOMPARE(m_backend->requests().constLast().rawQuery, u"status=COMPLETED&page=2&pageSize=50"_s);
    QCOMPARE(idsOf(page.items), (QStringList { u"p1"_s, u"p2"_s }));
    // The total stays at the server's 52 even though one item of the page was dropped.
    QCOMPARE(page.total, qint64(52));
    QCOMPARE(page.pages, qint64(2));
    // The lookup goes by the database path, so it checks what was stored rather than what the
    // provider holds. The row has to equal the model's own JSON.
    QCOMPARE(*readCachedJson(m_path, u"payment"_s, u"p1"_s), page.items[0].toJson());
    QVERIFY(readCachedJson(m_path, u"payment"_s, u"p2"_s));
    QVERIFY(!readCachedJson(m_path, u"payment"_s, u"bad"_s));

    // A page number that is not an integer fails the page.
    c->invalidate(paymentsListProvider);
    // The provider was invalidated first so that this read sends a new request and receives the
    // second reply, whose page is the text "2".
    QVERIFY_THROWS_EXCEPTION(std::exception, runTask(c->read(paymentsListProvider.future())));
}

// With 50 payments to a page, 120 make 3 pages. Page 7 is pulled back to 3, which starts at q101
// and holds the last 20; page 2 starts at q51 and is full. An empty cache still reports page 1 of
// 1, not 0.
void TestPaymentsData::listOffline_data()
{
    QTest::addColumn<int>("cached");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("expectedPage");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("shown");

    // Ids count from the newest: q1 is the newest.
    QTest::newRow("past the end") << 120 << 7 << 3 << 3 << u"q101"_s << 20;
    QTest::newRow("middle") << 120 << 2 << 2 << 3 << u"q51"_s << 50;
    QTest::newRow("empty") << 0 << 4 << 1 << 1 << QString() << 0;
}

void TestPaymentsData::listOffline()
{
    QFETCH(int, cached);
    QFETCH(int, page);
    // The minute falls as i grows, so q1 gets 999 and is the newest.
    for (int i = 1; i <= cached; ++i)
        cache(cachedPayment(u"q%1"_s.arg(i), i, u"COMPLETED"_s, "BYN", 1000 - i));
    // Must not count towards the total, since the filter asks for COMPLETED; in the empty case it
    // is the one row in the cache.
    cache(cachedPayment(u"refunded"_s, 1, u"REFUNDED"_s));
    auto c = container(false);
    const auto filters = c->read(financeFiltersProvider.notifier());
    filters->setStatus(u"COMPLETED"_s);
    filters->setPage(page);
    auto watch = c->listen(paymentsListProvider, [](const AsyncValue<PaymentListResponse> &) {});

    const PaymentListResponse response = runTask(c->read(paymentsListProvider.future()));
    QTEST(int(response.page), "expectedPage");
    QTEST(int(response.pages), "pages");
    QCOMPARE(response.total, qint64(cached));
    QCOMPARE(response.pageSize, qint64(50));
    QTEST(int(response.items.size()), "shown");
    // The empty case has no first item, and calling first() on an empty list is not allowed.
    if (!response.items.isEmpty())
        QTEST(response.items.first().id, "first");
    QCOMPARE(m_backend->requestCount(), 0);
}

void TestPaymentsData::filters()
{
    auto c = container(true);
    const auto notifier = c->read(financeFiltersProvider.notifier());
    int changes = 0;
    auto watch = c->listen(
        financeFiltersProvider, [&](const FinanceFilters *, const FinanceFilters &) { ++changes; });

    // Pages below 1 are raised to 1. The filters already start on page 1, so nothing changes and
    // listeners aren't told.
    notifier->setPage(0);
    QCOMPARE(changes, 0);
    notifier->setPage(4);
    // Setting the same page again is not a change, so the count stays at 1.
    notifier->setPage(4);
    QCOMPARE(changes, 1);
    notifier->setPage(-3);
    QCOMPARE(c->read(financeFiltersProvider).page, 1);
    notifier->setPage(4);
    // A page number belongs to one set of results, so a new method or status returns to page 1.
    // The fields of FinanceFilters are status, method and page, in that order.
    notifier->setMethod(u"CARD"_s);
    QCOMPARE(c->read(financeFiltersProvider), (FinanceFilters { {}, u"CARD"_s, 1 }));
    notifier->setPage(3);
    notifier->setStatus(u"PENDING"_s);
    QCOMPARE(c->read(financeFiltersProvider), (FinanceFilters { u"PENDING"_s, u"CARD"_s, 1 }));
    notifier->setMethod(std::nullopt);
    QVERIFY(!c->read(financeFiltersProvider).method);
    // The page is part of the hash, so the same filters on another page hash differently here.
    QVERIFY(qHash(FinanceFilters {}) != qHash(FinanceFilters { {}, {}, 2 }));

    // Sign-out starts again from the initial filters.
    notifier->setPage(5);
    invalidateTenantScopedProviders(*c);
    QCOMPARE(c->read(financeFiltersProvider), FinanceFilters {});
}

// The sum for BYN is derived: 500 overall less 100 in USD leaves 400. When the foreign sums exceed
// the overall one, as in 50 - 30.5 - 40 = -20.5, BYN is left out rather than shown as negative. An
// unreadable sum counts as 0, and currencies worth 0 are dropped. The pair holds the completed
// amount, then the pending one.
void TestPaymentsData::summaryOnline_data()
{
    QTest::addColumn<OptionalText>("status");
    QTest::addColumn<Sums>("sums"); // by currency; "" = all currencies
    QTest::addColumn<Totals>("expected");

    const QMap<QString, QString> mixed { { u""_s, u"500.00"_s }, { u"USD"_s, u"100.00"_s },
        { u"RUB"_s, u"0"_s }, { u"EUR"_s, u"0"_s } };
    QTest::newRow("BYN is the rest")
        << OptionalText() << mixed
        << Totals { { u"BYN"_s, { 400.0, 0.0 } }, { u"USD"_s, { 100.0, 0.0 } } };
    QTest::newRow("completed filter")
        << std::optional(u"COMPLETED"_s) << mixed
        << Totals { { u"BYN"_s, { 400.0, 0.0 } }, { u"USD"_s, { 100.0, 0.0 } } };
    QTest::newRow("overall below foreign")
        << OptionalText()
        << Sums { { u""_s, u"50"_s }, { u"USD"_s, u"30.5"_s }, { u"RUB"_s, u"nan"_s },
               { u"EUR"_s, u"40"_s } }
        << Totals { { u"USD"_s, { 30.5, 0.0 } }, { u"EUR"_s, { 40.0, 0.0 } } };
    QTest::newRow("refunded asks nothing") << std::optional(u"REFUNDED"_s) << Sums() << Totals {};
}

void TestPaymentsData::summaryOnline()
{
    QFETCH(OptionalText, status);
    QFETCH(Sums, sums);
    // The reply depends on the currency in the query, not on the order of arrival; a request
    // without a currency gets the overall sum stored under the empty key.
    m_backend->on(u"GET"_s, "/api/finance/payments/sum", [sums](const RecordedRequest &request) {
        const QString currency = request.queryValue(u"currency"_s).value_or(QString());
        return FakeReply::json(Json { { "sum", sums.value(currency).toStdString() } });
    });
    auto c = container(true);
    const auto filters = c->read(financeFiltersProvider.notifier());
    filters->setStatus(status);
    filters->setMethod(u"CASH"_s);
    auto watch = c->listen(paymentsSummaryProvider, [](const AsyncValue<PaymentsSummary> &) {});

    const PaymentsSummary summary = runTask(c->read(paymentsSummaryProvider.future()));
    QTEST(summary.totals, "expected");
    QVERIFY(!summary.isPartial);
    QCOMPARE(summary.sampleSize, 0);
    QCOMPARE(summary.sampleLimit, 100);
    const QList<RecordedRequest> sent = m_backend->requests();
    // Four requests make up a summary: the overall sum and one each for USD, RUB and EUR. A
    // REFUNDED filter can't match completed payments, so nothing is sent.
    QCOMPARE(sent.size(), sums.isEmpty() ? 0 : 4);
    for (const RecordedRequest &request : sent) {
        // COMPLETED is sent even when no status filter is set.
        QCOMPARE(request.queryValue(u"status"_s), OptionalText(u"COMPLETED"_s));
        QCOMPARE(request.queryValue(u"method"_s), OptionalText(u"CASH"_s));
    }
    if (summary.totals.isEmpty()) {
        // With no totals, byCurrency() still gives one BYN entry of zeros, so a caller has
        // something to show.
        QCOMPARE(summary.byCurrency(), (Totals { { u"BYN"_s, {} } }));
        return;
    }
    // A new page does not ask again.
    filters->setPage(2);
    // The summary covers every page of the filter, so moving to page 2 leaves the count at 4.
    runTask(c->read(paymentsSummaryProvider.future()));
    QCOMPARE(m_backend->requestCount(), 4);
}

void TestPaymentsData::summaryOffline()
{
    // 130 payments: the 100 newest are counted, the 30 oldest (which hold the big amounts) not.
    for (int i = 1; i <= 130; ++i) {
        // Had the older payments been included, the total would be 30,100 instead of 100, so a
        // wrong cut-off can't go unnoticed.
        const double amount = i <= 100 ? 1.0 : 1000.0;
        cache(cachedPayment(u"q%1"_s.arg(i), amount, u"COMPLETED"_s, "BYN", 1000 - i));
    }
    auto c = container(false);
    auto watch = c->listen(paymentsSummaryProvider, [](const AsyncValue<PaymentsSummary> &) {});
    PaymentsSummary summary = runTask(c->read(paymentsSummaryProvider.future()));
    QVERIFY(summary.isPartial);
    QCOMPARE(summary.sampleSize, 100);
    QCOMPARE(summary.totals, (Totals { { u"BYN"_s, { 100.0, 0.0 } } }));

    // Currencies: normalised, known ones first, the rest by code; a currency worth 0 is left out.
    runTask(m_database->clearAll());
    // Blank and null currencies count as BYN, giving 2 completed from c and 5 pending from b. GBP
    // disappears because it is worth 0, the refunded KZT payment adds nothing, and EUR stays
    // because -1 isn't 0. After BYN, USD and EUR come CHF and PLN in order of code.
    cache(cachedPayment(u"a"_s, 10.01, u"COMPLETED"_s, " usd ", 1));
    cache(cachedPayment(u"b"_s, 5, u"PENDING"_s, "", 2));
    cache(cachedPayment(u"c"_s, 2, u"COMPLETED"_s, nullptr, 3));
    cache(cachedPayment(u"d"_s, 7, u"COMPLETED"_s, "PLN", 4));
    cache(cachedPayment(u"e"_s, 3, u"PENDING"_s, "CHF", 5));
    cache(cachedPayment(u"f"_s, 0, u"COMPLETED"_s, "GBP", 6));
    cache(cachedPayment(u"g"_s, 4, u"REFUNDED"_s, "KZT", 7));
    cache(cachedPayment(u"h"_s, -1, u"COMPLETED"_s, "EUR", 8));
    // The summary computed from the 130 payments would otherwise be read again.
    c->invalidate(paymentsSummaryProvider);
    summary = runTask(c->read(paymentsSummaryProvider.future()));
    QCOMPARE(summary.totals,
        (Totals { { u"BYN"_s, { 2.0, 5.0 } }, { u"USD"_s, { 10.01, 0.0 } },
            { u"EUR"_s, { -1.0, 0.0 } }, { u"CHF"_s, { 0.0, 3.0 } }, { u"PLN"_s, { 7.0, 0.0 } } }));
    // The sample counts the payments read, including those that add nothing to a total.
    QCOMPARE(summary.sampleSize, 8);
    QCOMPARE(m_backend->requestCount(), 0);
}

void TestPaymentsData::orderPaymentsFromServer()
{
    // Fills one page of 500 exactly, while the reply below reports 730. That gap is what marks the
    // list as truncated.
    Json many = Json::array();
    for (int i = 0; i < 500; ++i)
        many.push_back(serverPayment(u"p%1"_s.arg(i), 1));
    m_backend->on(u"GET"_s, "/api/finance/payments", [many](const RecordedRequest &request) {
        if (request.queryValue(u"orderId"_s) == u"big"_s)
            return FakeReply::json(Json { { "items", many }, { "total", 730 } });
        return FakeReply::json(Json { { "items", Json::array() }, { "total", 0 } });
    });
    auto c = container(true);
    auto bigWatch
        = c->listen(orderPaymentsProvider(u"big"_s), [](const AsyncValue<OrderPaymentList> &) {});
    auto noneWatch
        = c->listen(orderPaymentsProvider(u"none"_s), [](const AsyncValue<OrderPaymentList> &) {});

    QTest::ignoreMessage(QtWarningMsg,
        "OrderPaymentsCard: payments list truncated, totals are understated {orderId: big, "
        "reportedTotal: 730, received: 500}");
    const OrderPaymentList big = runTask(c->read(orderPaymentsProvider(u"big"_s).future()));
    const QList<RecordedRequest> sent = m_backend->requests();
    // Two orders are being watched, so the request for "big" need not be the last one sent; the
    // search looks through them all.
    QVERIFY(std::any_of(sent.begin(), sent.end(), [](const RecordedRequest &request) {
        return request.rawQuery == u"orderId=big&page=1&pageSize=500"_s;
    }));
    QCOMPARE(big.rows.size(), 500);
    QVERIFY(orderPaymentsTruncated(big));
    const OrderPaymentList none = runTask(c->read(orderPaymentsProvider(u"none"_s).future()));
    QVERIFY(none.rows.isEmpty());
    QVERIFY(!orderPaymentsTruncated(none));
}

// Being unreachable, timing out and answering 503 all lead to the cache. A plain 500 while online
// is a real answer and must reach the caller as an error. When the app is known to be offline,
// even a 404 set up on the server doesn't prevent the cached list.
void TestPaymentsData::orderPaymentsFallback_data()
{
    QTest::addColumn<bool>("online");
    // 0: the server cannot be reached; -1: it never answers
    QTest::addColumn<int>("serverStatus");
    QTest::addColumn<bool>("fromCache");

    // A cached list is whole as far as anyone knows: not marked truncated.
    QTest::newRow("unreachable") << true << 0 << true;
    QTest::newRow("time-out") << true << -1 << true;
    QTest::newRow("503") << true << 503 << true;
    QTest::newRow("500 while online") << true << 500 << false;
    QTest::newRow("known offline") << false << 404 << true;
}

void TestPaymentsData::orderPaymentsFallback()
{
    QFETCH(bool, online);
    QFETCH(int, serverStatus);
    QFETCH(bool, fromCache);
    Json withReference = cachedPayment(u"c1"_s, 10, u"COMPLETED"_s, "BYN", 1);
    withReference["reference"] = "чек 5";
    cache(withReference);
    cache(cachedPayment(u"c2"_s, 20, u"PENDING"_s, "USD", 2));
    // Belongs to another order, so it must not appear; the warning below counts 2 cached payments,
    // not 3.
    cache(cachedPayment(u"c3"_s, 30, u"COMPLETED"_s, "BYN", 3, u"other"_s));
    auto gate = std::make_shared<FakeGate>();
    // Zero and -1 aren't HTTP statuses, so 500 fills the slot. That reply isn't seen in either
    // case: one client can't reach the backend, and the other gives up while the reply is held at
    // the gate.
    FakeReply reply
        = FakeReply::json(Json { { "message", "down" } }, serverStatus <= 0 ? 500 : serverStatus);
    if (serverStatus < 0)
        reply = reply.stalled(u"gate"_s, gate);
    m_backend->on(u"GET"_s, "/api/finance/payments", reply);
    auto c = container(online, serverStatus == 0 ? unreachableBaseUrl() : QString());
    auto watch
        = c->listen(orderPaymentsProvider(u"o1"_s), [](const AsyncValue<OrderPaymentList> &) {});
    if (serverStatus < 0) {
        // The request has to be waiting at the gate before the clock moves. Advancing earlier
        // could pass the 30 seconds before the time-out has started to count.
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        m_clock->advance(std::chrono::seconds(30));
    }

    if (!fromCache) {
        try {
            runTask(c->read(orderPaymentsProvider(u"o1"_s).future()));
            QFAIL("no failure");
        } catch (const BackendApiException &e) {
            QCOMPARE(e.statusCode(), 500);
        }
        return;
    }
    // Registered after the branch for errors has returned, because an expected message that never
    // arrives would fail that case.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(
            u"^OrderPaymentsCard: payments served from offline cache, totals unknown \\{orderId: o1, cached: 2, networkError: .+\\}$"_s));
    const OrderPaymentList list = runTask(c->read(orderPaymentsProvider(u"o1"_s).future()));
    // Releases the held reply once the cached list has been delivered, so the stalled request
    // doesn't outlast the test.
    gate->open();
    QVERIFY(!orderPaymentsTruncated(list));
    QCOMPARE(list.rows.size(), 2);
    // c2 comes first because it is newer. The row has a fixed set of keys in a fixed order,
    // without the creation and update times.
    QCOMPARE(jsonDumpString(list.rows[0]),
        uR"({"id":"c2","orderId":"o1","amount":20.0,"method":"CASH","status":"PENDING","currency":"USD","reference":null,"paidAt":"2026-01-10T08:00:00.000Z"})"_s);
    QCOMPARE(list.rows[1]["reference"], Json("чек 5"));
}

void TestPaymentsData::completedSums_data()
{
    QTest::addColumn<Json>("rows");
    QTest::addColumn<QString>("orderCurrency");
    QTest::addColumn<Kopecks>("byCurrency");
    QTest::addColumn<qint64>("total");

    // A discarded Json value stands for "no amount at all", which lets a case tell a missing key
    // from a null one.
    auto row = [](const Json &amount, const char *status, const Json &currency) {
        Json r { { "id", "p" }, { "status", status }, { "currency", currency } };
        if (!amount.is_discarded())
            r["amount"] = amount;
        return r;
    };
    QTest::newRow("halves away from zero")
        << Json::array({ row(100.005, "COMPLETED", "BYN"), row(0.004, "COMPLETED", "BYN") })
        << u"byn"_s << Kopecks { { u"BYN"_s, 10001 } } << qint64(10001);
    // "usd " is normalised to USD and gives 500 kopecks; the null and blank currencies count as
    // BYN and give 200 + 100 = 300. The empty order currency also means BYN, so the total is 300.
    QTest::newRow("own currency") << Json::array(
        { row(5, "COMPLETED", "usd "), row(2, "COMPLETED", nullptr), row(1, "COMPLETED", "  ") })
                                  << u""_s << Kopecks { { u"USD"_s, 500 }, { u"BYN"_s, 300 } }
                                  << qint64(300);
    // Each row breaks one condition: wrong status, wrong case, negative amount, amount as text, no
    // amount, no status. Text amounts are refused here, although the backend datasource converts
    // them. Nothing valid remains, so the map is empty rather than holding a zero.
    QTest::newRow("only completed, valid amounts") << Json::array(
        { row(5, "REFUNDED", "BYN"), row(5, "completed", "BYN"), row(-1, "COMPLETED", "BYN"),
            row("7", "COMPLETED", "BYN"), row(Json::value_t::discarded, "COMPLETED", "BYN"),
            Json { { "id", "x" }, { "amount", 3 } } })
                                                   << u"BYN"_s << Kopecks() << qint64(0);
    // 5e12 EUR would be 5e14 kopecks; the result stops at 100,000,000,000 in both the map and the
    // total.
    QTest::newRow("capped") << Json::array({ row(5e12, "COMPLETED", "EUR") }) << u"EUR"_s
                            << Kopecks { { u"EUR"_s, 100'000'000'000 } } << qint64(100'000'000'000);
}

void TestPaymentsData::completedSums()
{
    QFETCH(Json, rows);
    QFETCH(QString, orderCurrency);
    QList<Json> list(rows.begin(), rows.end());
    // Both functions get the same rows, so the total has to agree with the map's entry for the
    // order's currency, or be 0 when there is none.
    QTEST(completedKopecksByCurrency(list, orderCurrency), "byCurrency");
    QTEST(completedTotalKopecks(list, orderCurrency), "total");
}

// The .moc file is included after this because the Q_OBJECT class is defined in a source file, so
// its generated code has to be compiled where the class is visible.
LAPIDOR_TEST_GUILESS_MAIN(TestPaymentsData)
} // namespace tst_payments_data
#include "tst_payments_data.moc"
