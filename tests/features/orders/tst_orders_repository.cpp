/*
 * Tests the orders repository over a fake backend, a settable clock and an SQLite file, with the
 * repository built either online or offline. Calls are judged by what they return or throw and by
 * the traces they leave: the cached order row, the offline queue rows and the number of requests
 * sent. Offline writes should change cache and queue together, online writes should go to the
 * server, and a failure should fall back or surface according to its kind. Functions ending in
 * _data supply the table for the test of the same name. The last test covers the providers for
 * repository, page and filters.
 */
#include "core/async/shared_future.h"
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/offline/database/app_database.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/utils/errors.h"
#include "core/utils/uuid.h"
#include "features/customers/data/customers_local_datasource.h"
#include "features/orders/data/orders_backend_datasource.h"
#include "features/orders/data/orders_local_datasource.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/data/orders_repository_impl.h"
#include "support/backend_database_fixture.h"
#include "support/database_file.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/held_request.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <limits>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tst_orders_repository {

namespace {

const QString token = u"access-1"_s;
// Matches whatever path is asked for, so one registered answer can stand for each route a call
// might use.
const QRegularExpression anyPath(u".*"_s);
// Every ordered comparison with NaN is false, so a check written as "below 0 or above 1" would let
// it pass. The rows using it prove that the checks refuse it explicitly.
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// Serves both as a customer row of its own and as the copy nested in an order, so a test can tell
// from the name which of the two an order shows.
Json customerJson(const QString &id, const QString &name)
{
    return Json { { "id", id }, { "fullName", name }, { "createdAt", "2024-01-05T10:00:00Z" },
        { "updatedAt", "2024-01-06T10:00:00Z" } };
}

// A line in the client form the cache holds.
Json lineJson(const QString &id, double qty, double unitPrice, const QString &orderId = u"o1"_s)
{
    // The total follows from quantity and price; a test that needs a line whose total disagrees
    // overwrites it through with(). Portraits and letters are filled but engravingElements is left
    // out, which the engraving rows of offlineLineFieldUpdates rely on.
    return Json { { "id", id }, { "orderId", orderId }, { "catalogItemId", "cat-1" },
        { "code", "PM-1" }, { "name", "Стела" }, { "uom", "pcs" }, { "qty", qty },
        { "unitPrice", unitPrice }, { "totalPrice", qty * unitPrice }, { "notes", "полировка" },
        { "engravingPortraits", Json::array({ "30×40" }) }, { "engravingLetters", 12 } };
}

// The line as the cache writes it back: every key, absent ones null.
Json storedLine(const Json &line)
{
    // Expected lines go through the same round trip as cached ones, because a rewritten line has
    // more keys than lineJson gives and would not equal the raw object.
    return OrderItem::fromJson(line).toJson();
}

// Treats a missing key and an explicit null as the same cleared value, so the tests do not depend
// on which of the two the cache writes.
bool absentOrNull(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null();
}

// An order in the client form the cache holds; a null total is left out.
Json cachedOrderJson(const QString &id, const QString &status = u"NEW"_s,
    const QString &currency = u"BYN"_s, Json total = 1000.0, Json items = Json::array(),
    const QString &createdAt = u"2024-02-01T10:00:00Z"_s)
{
    // The nested customer and deceased agree with customerId and deceasedId, so an update of
    // either id shows whether the nested copy is kept, replaced or dropped. Both timestamps take
    // the same value, which makes one argument decide the place in a list sorted newest first.
    Json order { { "id", id }, { "orderNumber", u"ORD-"_s + id }, { "customerId", "c1" },
        { "deceasedId", "d1" }, { "status", status }, { "currency", currency },
        { "createdAt", createdAt }, { "updatedAt", createdAt }, { "items", std::move(items) },
        { "customer", customerJson(u"c1"_s, u"Анна"_s) },
        { "deceased",
            Json { { "id", "d1" }, { "customerId", "c1" }, { "fullName", "Пётр" },
                { "createdAt", "2024-01-05T10:00:00Z" },
                { "updatedAt", "2024-01-06T10:00:00Z" } } } };
    // Leaving the key out, rather than storing null, builds the order without a total that
    // offlineLineTotals needs.
    if (!total.is_null())
        order["totalAmount"] = std::move(total);
    return order;
}

// An order as the server sends it: amounts as decimal text.
Json serverOrderJson(const QString &id, const QString &status = u"NEW"_s)
{
    // No items, customer or deceased are included, so an order read from this answer differs
    // visibly from the richer cached one. The amount text must come out as the number 250.5.
    return Json { { "id", id }, { "orderNumber", u"ORD-"_s + id }, { "customerId", "c1" },
        { "status", status }, { "totalAmount", "250.50" }, { "createdAt", "2024-02-01T10:00:00Z" },
        { "updatedAt", "2024-02-02T10:00:00Z" } };
}

// The line belongs to o1 whatever its id, and its numbers are text as well: a quantity of "2" is
// expected back as 2.0.
Json serverLineJson(const QString &id)
{
    return Json { { "id", id }, { "orderId", "o1" }, { "catalogItemId", "cat-1" },
        { "code", "PM-1" }, { "name", "Стела" }, { "uom", "pcs" }, { "qty", "2" },
        { "unitPrice", "100" }, { "totalPrice", "200" } };
}

// Takes the object by value and returns the altered copy, so the caller's object stays as it was.
// An existing key is replaced, a new one added.
Json with(Json json, const char *key, Json value)
{
    json[key] = std::move(value);
    return json;
}

// Joins ids in list order, so a single string comparison checks members, order and count at once.
// An empty list gives an empty string.
template <typename Record> QString idsOf(const QList<Record> &records)
{
    QStringList ids;
    for (const Record &record : records)
        ids.append(record.id);
    return ids.join(u',');
}

// Turns an exception into text that a data row can hold. Handlers are tried from top to bottom, so
// the general std::exception stands last; above it, it would take the errors derived from it. The
// pointer must not be null, since rethrowing a null one is undefined.
QString failureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ArgumentError &e) {
        return u"ArgumentError: "_s + e.message();
    } catch (const StateError &e) {
        return u"StateError: "_s + e.message();
    } catch (const BackendApiException &e) {
        // Only the status code is kept, so the expected text does not depend on the message the
        // server sent.
        return u"BackendApiException "_s + QString::number(e.statusCode());
    } catch (const NetworkException &) {
        return u"NetworkException"_s;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

// Runs the task to its end and drops its value; only the failure matters. Success gives "no
// failure", which the tests compare against when a row's error column is empty.
template <typename T> QString failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (...) {
        return failureText(std::current_exception());
    }
    return u"no failure"_s;
}

// Keeps the answer of a task the test does not wait for with runTask.
template <typename T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out)
{
    *out = co_await std::move(task);
}

// A queue row with its payload already parsed. A row without a payload carries a null Json here.
struct QueueRow
{
    QString operation;
    // Tells what kind of change is queued: "order" for creating or updating an order,
    // "order_status" and "order_progress" for those two changes, "order_item" for lines.
    QString entityType;
    // For line changes this is the line's id, not the order's; the order's id then travels in the
    // payload as orderId.
    QString entityId;
    Json payload;
};

// Uses another catalogue item and code than lineJson, so an added line cannot be mistaken for a
// cached one. VAT rate, discount, cost and custom price are not set, which lets the tests see the
// defaults.
AddOrderItemDto catalogLine(double quantity, double unitPrice)
{
    AddOrderItemDto line;
    line.catalogItemId = u"cat-7"_s;
    line.quantity = quantity;
    line.unitPrice = unitPrice;
    line.code = u"PM-7"_s;
    line.name = u"Цветник"_s;
    return line;
}

} // namespace

// Qt Test runs the private slots, with init and cleanup around each data row. QObject has to be
// the first base for moc. The members used here but not declared, such as m_backend, m_clock,
// m_database and m_path, come from the fixture.
class TestOrdersRepository : public QObject, private BackendDatabaseFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void offlinePages_data();
    void offlinePages();
    void readFallback_data();
    void readFallback();
    void timeOutAnswersFromCache();
    void queuedOrderOutlivesA404();

    void offlineCreateOrder();
    void offlineUpdateOrder_data();
    void offlineUpdateOrder();
    void offlineStatusAndProgress();
    void progressPercentChecked_data();
    void progressPercentChecked();

    void lineMoneyChecks_data();
    void lineMoneyChecks();
    void offlineLineGates_data();
    void offlineLineGates();
    void offlineLineTotals_data();
    void offlineLineTotals();
    void offlineLineFieldUpdates_data();
    void offlineLineFieldUpdates();
    void offlineUpdateOfUncachedLine();
    void failedOfflineWritesLeaveNothing_data();
    void failedOfflineWritesLeaveNothing();
    void writesTheServerCannotTake_data();
    void writesTheServerCannotTake();
    void repeatedStatusChange_data();
    void repeatedStatusChange();

    void onlineWritesAndTheCache();
    void providersFollowConnectivityAndFilters();

private:
    // The write named, against the cached order o1 (line l1); "ok" or the failure.
    static QCoro::Task<QString> write(std::shared_ptr<OrdersRepositoryImpl> repo, QString operation)
    {
        // The repository pointer and the operation name are taken by value, so they live in the
        // coroutine frame and stay valid while the call is suspended. A name that matches no
        // branch ends in deleteOrderItem, so a new operation needs a branch of its own.
        try {
            if (operation == u"createOrder"_s)
                co_await repo->createOrder({ .customerId = u"c1"_s });
            else if (operation == u"updateOrder"_s)
                co_await repo->updateOrder(u"o1"_s, Json { { "notes", "x" } });
            else if (operation == u"updateStatus"_s)
                co_await repo->updateStatus(u"o1"_s, OrderStatus::contract);
            else if (operation == u"updateProgress"_s)
                co_await repo->updateProgress(u"o1"_s, u"Распил"_s, 0.3);
            else if (operation == u"addOrderItem"_s)
                co_await repo->addOrderItem(u"o1"_s, catalogLine(1, 1));
            else if (operation == u"updateOrderItem"_s)
                co_await repo->updateOrderItem(u"o1"_s, u"l1"_s, Json { { "qty", 2 } });
            else
                co_await repo->deleteOrderItem(u"o1"_s, u"l1"_s);
        } catch (...) {
            // A handler may co_return but not co_await, so the failure becomes text here and the
            // task itself ends normally. The waiting test then has just one kind of result to look
            // at.
            co_return failureText(std::current_exception());
        }
        co_return u"ok"_s;
    }

    // Connectivity is given at construction, so a test that changes from offline to online builds
    // a second repository. Both share m_local and m_database, so the second sees the cache and
    // queue the first one wrote.
    std::shared_ptr<OrdersRepositoryImpl> repository(
        bool online, const QString &baseUrl = QString())
    {
        // A given address, such as the unreachable one, gets a client of its own; otherwise the
        // client of the fake backend is used. Store and clock are the same in both cases, so
        // request time-outs still follow the fake clock.
        auto client = baseUrl.isEmpty()
            ? m_client
            : std::make_shared<BackendApiClient>(baseUrl, m_store, m_clock);
        // The customer datasource is what lets an offline order show its customer: creation and a
        // change of customerId look the customer up there.
        return std::make_shared<OrdersRepositoryImpl>(
            std::make_shared<OrdersBackendDatasource>(client), m_local, online, m_clock,
            std::make_shared<CustomersLocalDatasource>(m_database));
    }

    // Writes straight to the database and not through the repository, so seeding leaves no queue
    // row and the later counts cover only the call under test. Seeding the same type and id again
    // replaces the row.
    void cacheRow(const QString &type, const QString &id, const Json &json)
    {
        runTask(m_database->upsertCachedEntity(type, id, jsonDumpString(json)));
    }

    // Reads the database file by its path instead of asking the repository, so the tests see what
    // was really stored. Each call reads anew; a list taken earlier does not follow later writes.
    QList<QueueRow> queueRows() const
    {
        QList<QueueRow> rows;
        for (const QueueFileRow &row : readQueueRows(m_path)) {
            rows.append({ row.operation, row.entityType, row.entityId,
                row.payload ? jsonParse(row.payload->toUtf8()) : Json() });
        }
        return rows;
    }

    // A missing row gives a null Json, so callers that need a row to be there compare its content,
    // and repeatedStatusChange can tell "not cached" by is_object().
    Json cachedOrder(const QString &id) const
    {
        const std::optional<Json> row = readCachedJson(m_path, u"order"_s, id);
        return row ? *row : Json();
    }

    // Opens a second connection to the same file and closes it on return. Without the create flag
    // a wrong path throws instead of making an empty database. Triggers made this way belong to
    // the file, so they act on the repository's writes too.
    void runSql(const char *sql) const
    {
        SQLite::Database file(m_path.toStdString(), SQLite::OPEN_READWRITE);
        file.exec(sql);
    }

    // Shared by the repositories of one test. It is built on m_database, so init creates it after
    // the database is open and cleanup drops it before the database closes.
    std::shared_ptr<OrdersLocalDatasource> m_local;
};

void TestOrdersRepository::init()
{
    // QVERIFY returns from init when it fails, so m_local is never built on a database that did
    // not open.
    QVERIFY(openBackendAndDatabase(token));
    m_local = std::make_shared<OrdersLocalDatasource>(m_database);
}

void TestOrdersRepository::cleanup()
{
    // Requests the fake backend lists as unexpected fail the row here, even when the row's own
    // checks passed.
    if (m_backend)
        QCOMPARE(m_backend->unexpectedRequests(), QStringList());
    // The datasource goes first because it was made from the database that is closed next.
    m_local.reset();
    closeBackendAndDatabase();
}

void TestOrdersRepository::offlinePages_data()
{
    QTest::addColumn<QString>("status"); // empty: all
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("customerId");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<QString>("ids");
    QTest::addColumn<int>("total");
    // The total divided by the page size, rounded up: 45 orders by 20 give 3 pages, 3 by 2 give 2,
    // and no match gives 0.
    QTest::addColumn<int>("pages");
    // The page and size the answer reports, which differ from the request only when that asked for
    // less than 1.
    QTest::addColumn<int>("pageUsed");
    QTest::addColumn<int>("pageSizeUsed");

    // 45 orders o00..o44, newest last; every fifth a QUOTE, o00..o02 of customer c2.
    QTest::newRow("third page of 20")
        << ""
        << ""
        << "" << 3 << 20 << "o04,o03,o02,o01,o00" << 45 << 3 << 3 << 20;
    // Page 4 of 20 would start after 60 orders, so the list is empty. The page number is reported
    // as asked, not pulled back to the last page.
    QTest::newRow("past the end") << ""
                                  << ""
                                  << "" << 4 << 20 << "" << 45 << 3 << 4 << 20;
    // Both values are raised to 1, so the answer is the newest order alone and 45 pages of one
    // order each.
    QTest::newRow("page 0, size 0") << ""
                                    << ""
                                    << "" << 0 << 0 << "o44" << 45 << 45 << 1 << 1;
    // The multiples of five from 0 to 44 are nine orders, so the total counts the matches and not
    // the whole cache.
    QTest::newRow("status") << "QUOTE"
                            << ""
                            << "" << 1 << 20 << "o40,o35,o30,o25,o20,o15,o10,o05,o00" << 9 << 1 << 1
                            << 20;
    // Three orders match and two fit on the page: o02 and o01 come first as the newest, and o00 is
    // left for page 2.
    QTest::newRow("customer") << ""
                              << ""
                              << "c2" << 1 << 2 << "o02,o01" << 3 << 2 << 1 << 2;
    // The order numbers run from ORD-o00 to ORD-o44. The text matches ORD-o40 to ORD-o44 but not
    // ORD-o04, where a zero stands between.
    QTest::newRow("number, case ignored")
        << ""
        << "ord-o4"
        << "" << 1 << 20 << "o44,o43,o42,o41,o40" << 5 << 1 << 1 << 20;
    // Filters add up: of o00 to o02, which belong to c2, only o00 is also a quote.
    QTest::newRow("status and customer") << "QUOTE"
                                         << ""
                                         << "c2" << 1 << 20 << "o00" << 1 << 1 << 1 << 20;
    // With no match the page stays 1 although there are 0 pages.
    QTest::newRow("nothing matches") << ""
                                     << "нет такого"
                                     << "" << 1 << 20 << "" << 0 << 0 << 1 << 20;
}

void TestOrdersRepository::offlinePages()
{
    QFETCH(QString, status);
    QFETCH(QString, search);
    QFETCH(QString, customerId);
    QFETCH(int, page);
    QFETCH(int, pageSize);
    QFETCH(QString, ids);
    QFETCH(int, total);
    QFETCH(int, pages);
    QFETCH(int, pageUsed);
    QFETCH(int, pageSizeUsed);

    QList<CachedEntityInput> rows;
    for (int i = 0; i < 45; ++i) {
        // Padding to two digits keeps ids and minutes in the same order as text and as numbers; o9
        // would otherwise sort after o10.
        const QString id = u"o%1"_s.arg(i, 2, 10, QChar(u'0'));
        Json order = cachedOrderJson(id, i % 5 == 0 ? u"QUOTE"_s : u"NEW"_s, u"BYN"_s, 10.0,
            Json::array(), u"2024-02-01T10:%1:00Z"_s.arg(i, 2, 10, QChar(u'0')));
        if (i < 3)
            order["customerId"] = "c2";
        rows.append({ id, jsonDumpString(order) });
    }
    // A row marked as deleted must be left out of both list and total: 46 rows are cached, yet the
    // unfiltered total is 45.
    rows.append({ u"gone"_s, jsonDumpString(with(cachedOrderJson(u"gone"_s), "deleted", true)) });
    runTask(m_database->upsertCachedEntities(u"order"_s, rows));

    const auto repo = repository(false);
    QVERIFY(repo->isOffline());
    // An empty column means no filter and is passed as nullopt. An empty string would be a filter
    // value of its own.
    const OrderListResponse answer
        = runTask(repo->getOrders(status.isEmpty() ? std::nullopt : orderStatusFromString(status),
            search.isEmpty() ? std::nullopt : std::optional(search),
            customerId.isEmpty() ? std::nullopt : std::optional(customerId), page, pageSize));
    QCOMPARE(idsOf(answer.orders), ids);
    QCOMPARE(answer.total, total);
    QCOMPARE(answer.pages, pages);
    QCOMPARE(answer.page, pageUsed);
    QCOMPARE(answer.pageSize, pageSizeUsed);
    // An offline repository answers from the cache without even trying the server.
    QCOMPARE(m_backend->requestCount(), 0);
}

void TestOrdersRepository::readFallback_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("status"); // 0: the server cannot be reached; 200: unreadable
    QTest::addColumn<bool>("cached"); // whether o1 is in the cache before
    QTest::addColumn<QString>("result"); // ids, or the error
    QTest::addColumn<bool>("rowKept");

    // List and single read go through the same failures, so the table shows where they differ: in
    // what the cache gives and in what a 404 does.
    for (const QString &operation : { u"getOrders"_s, u"getOrder"_s }) {
        const QByteArray name = operation.toUtf8();
        const bool single = operation == u"getOrder"_s;
        // The list shows both cached orders, o1 before the older o2; the single read asks for o1
        // alone.
        const QString fromCache = single ? u"o1"_s : u"o1,o2"_s;
        QTest::newRow(name + ", unreachable") << operation << 0 << true << fromCache << true;
        // 503, 408 and 429 say that the server could not answer now, not that the request was
        // wrong, so the cached copy is used as it is when there is no connection.
        QTest::newRow(name + ", 503") << operation << 503 << true << fromCache << true;
        QTest::newRow(name + ", 408") << operation << 408 << true << fromCache << true;
        QTest::newRow(name + ", 429") << operation << 429 << true << fromCache << true;
        // An answer that arrives but cannot be parsed also counts as no answer, and the cache
        // steps in.
        QTest::newRow(name + ", unreadable 200") << operation << 200 << true << fromCache << true;
        // A refusal reaches the caller even though a cached copy exists; showing that copy would
        // hide the refusal. The row itself stays.
        QTest::newRow(name + ", 403")
            << operation << 403 << true << u"BackendApiException 403"_s << true;
        // A 404 for one order says that this order is gone, so its cached copy is dropped. A 404
        // for the list says nothing about o1, hence the row is kept there.
        QTest::newRow(name + ", 404")
            << operation << 404 << true << u"BackendApiException 404"_s << !single;
    }
    // When the cache cannot help either, the caller gets the first failure, the network error, and
    // not a message about the cache.
    QTest::newRow("getOrder, unreachable, not cached")
        << u"getOrder"_s << 0 << false << u"NetworkException"_s << false;
    // Here o1 is missing but o2 is still cached, so the list falls back to o2 alone.
    QTest::newRow("getOrders, unreachable, nothing cached")
        << u"getOrders"_s << 0 << false << u"o2"_s << false;
}

void TestOrdersRepository::readFallback()
{
    QFETCH(QString, operation);
    QFETCH(int, status);
    QFETCH(bool, cached);
    QFETCH(QString, result);
    QFETCH(bool, rowKept);

    if (cached)
        cacheRow(u"order"_s, u"o1"_s, cachedOrderJson(u"o1"_s));
    // The earlier date puts o2 after o1, which fixes the expected text "o1,o2".
    cacheRow(u"order"_s, u"o2"_s,
        cachedOrderJson(
            u"o2"_s, u"NEW"_s, u"BYN"_s, 5.0, Json::array(), u"2024-01-01T10:00:00Z"_s));
    // One body spoils both reads: as an order it has only an id, and as a list its "orders" holds
    // a number instead of a record.
    if (status == 200) // every route answers records without their required keys
        m_backend->on(u"*"_s, anyPath,
            FakeReply::json(Json { { "id", "broken" }, { "orders", Json::array({ 1 }) } }));
    else if (status != 0)
        m_backend->on(u"*"_s, anyPath, FakeReply::json(Json { { "message", "no" } }, status));

    // The error texts expected in this table all contain "Exception" and the ids do not, so the
    // result column also tells which road was taken.
    const bool fromCache = !result.contains(u"Exception"_s);
    // With no connection the fallback is tried even when o1 is not cached, so the warning is
    // expected there too. ignoreMessage does more than silence: Qt Test fails the row if the
    // announced message never comes.
    if (fromCache || status == 0)
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(u"^"_s + operation + u" remote failed, trying cache: "_s));
    else
        QTest::failOnWarning(QRegularExpression(u"trying cache"_s));
    // For the list a refusal has a warning of its own that carries the HTTP status; the single
    // read is not expected to write this one.
    if (!fromCache && operation == u"getOrders"_s)
        QTest::ignoreMessage(QtWarningMsg,
            (u"getOrders domain failure, no cache fallback: HTTP "_s + QString::number(status))
                .toUtf8());
    // Dropping the row is logged, so a cached order that disappears can be traced to the server's
    // 404.
    if (status == 404 && operation == u"getOrder"_s)
        QTest::ignoreMessage(QtWarningMsg, "getOrder tombstone: orderId=o1, dropping stale cache");
    // A failure reason never carries the server's body.
    QTest::failOnWarning(QRegularExpression(u"message|broken"_s));

    const auto repo = repository(true, status == 0 ? unreachableBaseUrl() : QString());
    QString answer;
    try {
        if (operation == u"getOrders"_s)
            answer = idsOf(
                runTask(repo->getOrders(std::nullopt, std::nullopt, std::nullopt, 1, 20)).orders);
        else
            answer = runTask(repo->getOrder(u"o1"_s)).id;
    } catch (...) {
        answer = failureText(std::current_exception());
    }
    QCOMPARE(answer, result);
    // Checked after failures as well, since a read that throws may still have removed the row, as
    // the 404 does.
    QCOMPARE(readCachedJson(m_path, u"order"_s, u"o1"_s).has_value(), rowKept);
}

void TestOrdersRepository::timeOutAnswersFromCache()
{
    cacheRow(u"order"_s, u"o1"_s, cachedOrderJson(u"o1"_s));
    // Holds the server's answer back, so the request stays open until the clock runs out.
    auto gate = std::make_shared<FakeGate>();
    m_backend->on(u"GET"_s, anyPath, FakeReply::json(Json::object()).heldBy(gate));
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(u"^getOrders remote failed, trying cache: "_s));

    const auto repo = repository(true);
    // Shared between the test and the coroutine that fills it. runTask would block here, because
    // the test itself has to move the clock while the call is waiting.
    auto answer = std::make_shared<std::optional<OrderListResponse>>();
    QCoro::Task<void> driver
        = collect(repo->getOrders(std::nullopt, std::nullopt, std::nullopt, 1, 20), answer);
    // The clock may move only once the request's 30 second timer is registered. Moved earlier, the
    // timer would start from the later time and not fire.
    QVERIFY(waitUntil([&] { return m_clock->pendingTimers(30s) == 1; }));
    m_clock->advance(30s);
    // The gate is still closed at this point, so the answer can only have come from the cache.
    QVERIFY(waitUntil([&] { return answer->has_value(); }));
    QCOMPARE(idsOf((*answer)->orders), u"o1"_s);
    // Lets the held reply go before the test ends.
    gate->open();
}

// A 404 normally drops the cached copy, as readFallback shows. Here the copies hold work that is
// still queued, so they have to survive it: one order waiting for its creation, the other for the
// removal of a line.
void TestOrdersRepository::queuedOrderOutlivesA404()
{
    // Made offline: the server does not know it yet.
    const Order made = runTask(repository(false)->createOrder({ .customerId = u"c1"_s }));
    // Cached with a line change not yet sent.
    cacheRow(u"order"_s, u"o1"_s,
        cachedOrderJson(
            u"o1"_s, u"NEW"_s, u"BYN"_s, 100.0, Json::array({ lineJson(u"l1"_s, 1, 100) })));
    // Takes l1 out of the cached order and queues the deletion, so o1 now differs from what the
    // server has.
    runTask(repository(false)->deleteOrderItem(u"o1"_s, u"l1"_s));
    m_backend->on(u"GET"_s, anyPath, FakeReply::json(Json { { "message", "no" } }, 404));

    QCOMPARE(runTask(repository(true)->getOrder(made.id)).id, made.id);
    // An empty list of lines shows that the copy with the queued deletion was returned.
    QCOMPARE(runTask(repository(true)->getOrder(u"o1"_s)).items.size(), 0);
    QVERIFY(readCachedJson(m_path, u"order"_s, made.id).has_value());
    QVERIFY(readCachedJson(m_path, u"order"_s, u"o1"_s).has_value());
}

void TestOrdersRepository::offlineCreateOrder()
{
    // Set before the call because createdAt is taken from this clock and compared exactly further
    // down.
    m_clock->setNow(DateTime::local(2026, 3, 4, 12, 30, 0));
    CreateOrderDto payload;
    // An id given by the caller does not survive: the order must come back with a fresh UUID.
    payload.id = u"ignored"_s;
    payload.customerId = u"c1"_s;
    payload.cemetery = u"Северное"_s;
    // The customer has to be cached before the order is made, since the name shown offline is
    // copied from this row.
    cacheRow(u"customer"_s, u"c1"_s, customerJson(u"c1"_s, u"Анна"_s));
    const Order order = runTask(repository(false)->createOrder(payload));

    QVERIFY(isUuid(order.id));
    // The server has given no number yet, so the placeholder is built from the id, which also
    // keeps it unique.
    QCOMPARE(order.orderNumber, u"ORD-OFFLINE-"_s + order.id);
    QCOMPARE(orderStatusWireName(order.status), orderStatusWireName(OrderStatus::newOrder));
    QCOMPARE(order.progress, 0.0);
    QCOMPARE(order.version, 1);
    QCOMPARE(order.cemetery, u"Северное"_s);
    QCOMPARE(order.createdAt, DateTime::local(2026, 3, 4, 12, 30, 0));
    // The returned order and the cached row must be equal after a round trip, so a later read
    // shows just what the caller got.
    QCOMPARE(Order::fromJson(cachedOrder(order.id)), order);
    // Lists and the detail show the customer before any synchronisation.
    QVERIFY(order.customer);
    QCOMPARE(order.customer->fullName, u"Анна"_s);
    QCOMPARE(runTask(repository(false)->getOrders({}, {}, {}, 1, 20)).orders[0].customer->fullName,
        u"Анна"_s);

    const QList<QueueRow> rows = queueRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].operation, u"CREATE"_s);
    QCOMPARE(rows[0].entityType, u"order"_s);
    QCOMPARE(rows[0].entityId, order.id);
    QCOMPARE(rows[0].payload["customerId"], Json("c1"));
    // The payload above sets no currency, so this is the default that creation fills in.
    QCOMPARE(rows[0].payload["currency"], Json("BYN"));
    // The placeholder number and the nested customer exist for local display only and must not be
    // sent to the server.
    QVERIFY(!rows[0].payload.contains("orderNumber"));
    QVERIFY(!rows[0].payload.contains("customer"));
    QCOMPARE(m_backend->requestCount(), 0);
}

void TestOrdersRepository::offlineUpdateOrder_data()
{
    QTest::addColumn<Json>("changes");
    QTest::addColumn<QString>("customerName"); // empty: no nested customer
    QTest::addColumn<bool>("deceasedKept");

    // An update that touches neither id leaves both nested records as they were.
    QTest::newRow("notes only") << Json { { "notes", "срочно" } } << u"Анна"_s << true;
    // Naming the customer the order already has is no change. That customer has no row of its own
    // in this test, so the name can only come from the nested copy that was kept.
    QTest::newRow("same customer") << Json { { "customerId", "c1" } } << u"Анна"_s << true;
    // The nested copy is replaced by the cached row of the new customer, so the name follows the
    // id.
    QTest::newRow("cached customer") << Json { { "customerId", "c2" } } << u"Борис"_s << true;
    // Without a row for the new customer the nested copy is removed; keeping it would show the
    // former customer's name under the new id.
    QTest::newRow("customer not cached") << Json { { "customerId", "c9" } } << u""_s << true;
    // The nested deceased is dropped on a new id as well as on null, so the order never shows a
    // person its deceasedId does not name.
    QTest::newRow("other deceased") << Json { { "deceasedId", "d2" } } << u"Анна"_s << false;
    QTest::newRow("deceased cleared") << Json { { "deceasedId", nullptr } } << u"Анна"_s << false;
}

void TestOrdersRepository::offlineUpdateOrder()
{
    QFETCH(Json, changes);
    QFETCH(QString, customerName);
    QFETCH(bool, deceasedKept);

    cacheRow(u"order"_s, u"o1"_s, cachedOrderJson(u"o1"_s));
    cacheRow(u"customer"_s, u"c2"_s, customerJson(u"c2"_s, u"Борис"_s));
    const Order order = runTask(repository(false)->updateOrder(u"o1"_s, changes));

    const Json row = cachedOrder(u"o1"_s);
    QCOMPARE(Order::fromJson(row), order);
    // Checks only the keys that were sent. A null may show up in the row as null or as no key at
    // all.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it->is_null())
            QVERIFY(absentOrNull(row, it.key().c_str()));
        else
            QCOMPARE(row[it.key()], *it);
    }
    QCOMPARE(order.customer ? order.customer->fullName : QString(), customerName);
    QCOMPARE(row.contains("deceased"), deceasedKept);
    const QList<QueueRow> rows = queueRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].operation, u"UPDATE"_s);
    QCOMPARE(rows[0].entityType, u"order"_s);
    // The queue holds the change alone, not the whole order, so sending it later touches just
    // these fields.
    QCOMPARE(rows[0].payload, changes);

    QTest::ignoreMessage(QtWarningMsg, "updateOrder cache miss: orderId=o9");
    QCOMPARE(failureOf(repository(false)->updateOrder(u"o9"_s, changes)),
        u"StateError: Order not found in cache for updateOrder: o9"_s);
    // A change the order cannot hold is refused before anything is written.
    QCOMPARE(failureOf(repository(false)->updateOrder(u"o1"_s, Json { { "status", "DONE" } }))
                 .contains(u"unknown order status"_s),
        true);
    // Still the one row from the successful update: neither the missing order nor the unknown
    // status added another.
    QCOMPARE(queueRows().size(), 1);
}

void TestOrdersRepository::offlineStatusAndProgress()
{
    // Starts as a quote, from which the workflow allows the move to a contract.
    cacheRow(u"order"_s, u"o1"_s, cachedOrderJson(u"o1"_s, u"QUOTE"_s));
    const auto repo = repository(false);

    const Order moved = runTask(repo->updateStatus(u"o1"_s, OrderStatus::contract));
    QCOMPARE(orderStatusWireName(moved.status), orderStatusWireName(OrderStatus::contract));
    QCOMPARE(cachedOrder(u"o1"_s)["status"], Json("CONTRACT"));
    const Order progressed = runTask(repo->updateProgress(u"o1"_s, u"Гравировка"_s, 0.5));
    QCOMPARE(progressed.progress, 0.5);
    // Progress and status are separate: reporting a stage at 50 percent must not move the order.
    QCOMPARE(orderStatusWireName(progressed.status), orderStatusWireName(OrderStatus::contract));
    QCOMPARE(cachedOrder(u"o1"_s)["progress"], Json(0.5));
    // The stage name goes to the server through the queue and is not kept in the cached order.
    QVERIFY(!cachedOrder(u"o1"_s).contains("stage"));

    QList<QueueRow> rows = queueRows();
    QCOMPARE(rows.size(), 2);
    // The rows keep the order of the calls, status first, so a replay can repeat them in that
    // sequence.
    QCOMPARE(rows[0].entityType, u"order_status"_s);
    QCOMPARE(rows[0].payload, (Json { { "status", "CONTRACT" } }));
    QCOMPARE(rows[1].entityType, u"order_progress"_s);
    QCOMPARE(rows[1].payload, (Json { { "stage", "Гравировка" }, { "percent", 0.5 } }));

    // A move the workflow forbids changes nothing.
    const Json before = cachedOrder(u"o1"_s);
    QTest::ignoreMessage(QtWarningMsg,
        "updateStatus offline transition rejected: orderId=o1, CONTRACT -> COMPLETED");
    // The expected text comes from the workflow's own message function. It is dereferenced, so
    // this pair has to stay a forbidden move.
    QCOMPARE(failureOf(repo->updateStatus(u"o1"_s, OrderStatus::completed)),
        u"StateError: "_s + *transitionErrorMessage(OrderStatus::contract, OrderStatus::completed));
    QTest::ignoreMessage(QtWarningMsg, "updateStatus cache miss: orderId=o9");
    QCOMPARE(failureOf(repo->updateStatus(u"o9"_s, OrderStatus::quote)),
        u"StateError: Order not found in cache for updateStatus: o9"_s);
    QTest::ignoreMessage(QtWarningMsg, "updateProgress cache miss: orderId=o9");
    QCOMPARE(failureOf(repo->updateProgress(u"o9"_s, u"Монтаж"_s, 1)),
        u"StateError: Order not found in cache for updateProgress: o9"_s);
    // Compared after all three failures, so none of them may have touched the cached order.
    QCOMPARE(cachedOrder(u"o1"_s), before);
    QCOMPARE(queueRows().size(), 2);
}

void TestOrdersRepository::progressPercentChecked_data()
{
    QTest::addColumn<double>("percent");
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("error"); // empty: accepted

    // The range check has to come before the choice of road, so both modes expect the same error.
    for (const bool online : { true, false }) {
        const QByteArray mode = online ? "online, " : "offline, ";
        const QString refused = u"ArgumentError: Invalid argument (percent): must be a finite "
                                u"number in [0..1]: "_s;
        QTest::newRow(mode + "0") << 0.0 << online << u""_s;
        QTest::newRow(mode + "1") << 1.0 << online << u""_s;
        // Just above the limit: both bounds are allowed values, but nothing beyond them is rounded
        // back.
        QTest::newRow(mode + "1.0000001") << 1.0000001 << online << refused + u"1.0000001"_s;
        QTest::newRow(mode + "-0.1") << -0.1 << online << refused + u"-0.1"_s;
        QTest::newRow(mode + "infinity") << infinity << online << refused + u"Infinity"_s;
        QTest::newRow(mode + "NaN") << notANumber << online << refused + u"NaN"_s;
    }
}

void TestOrdersRepository::progressPercentChecked()
{
    QFETCH(double, percent);
    QFETCH(bool, online);
    QFETCH(QString, error);

    cacheRow(u"order"_s, u"o1"_s, cachedOrderJson(u"o1"_s, u"PRODUCING"_s));
    // Only the accepted online rows reach this route; a refused value must not be sent at all.
    m_backend->on(u"PUT"_s, "/api/orders/o1/progress",
        FakeReply::json(serverOrderJson(u"o1"_s, u"IN_PROGRESS"_s)));
    const QString outcome
        = failureOf(repository(online)->updateProgress(u"o1"_s, u"Распил"_s, percent));
    QCOMPARE(outcome, error.isEmpty() ? u"no failure"_s : error);
    // An accepted value leaves exactly one trace: a request online, a queue row offline. A refused
    // one leaves none in either place.
    const int written = error.isEmpty() ? 1 : 0;
    QCOMPARE(m_backend->requestCount(), online ? written : 0);
    QCOMPARE(queueRows().size(), online ? 0 : written);
}

void TestOrdersRepository::lineMoneyChecks_data()
{
    QTest::addColumn<QString>("operation"); // add or update
    QTest::addColumn<Json>("line"); // the DTO's JSON, or the update map
    QTest::addColumn<QString>("error"); // empty: accepted

    // Starts from a valid catalogue line and lays the extra keys over its JSON, so each row spoils
    // only the field it is about.
    const auto dto = [](double quantity, double unitPrice, Json extra = Json::object()) {
        Json json = catalogLine(quantity, unitPrice).toJson();
        for (auto it = extra.begin(); it != extra.end(); ++it)
            json[it.key()] = it.value();
        return json;
    };
    const QString prefix = u"ArgumentError: Invalid argument "_s;
    QTest::newRow("add, quantity 0")
        << u"add"_s << dto(0, 10)
        << prefix + u"(quantity): must be a positive finite number: 0.0"_s;
    // The upper limit itself is accepted; the next row goes over it by a half.
    QTest::newRow("add, quantity 1e6") << u"add"_s << dto(1e6, 10) << u""_s;
    QTest::newRow("add, quantity 1000000.5")
        << u"add"_s << dto(1000000.5, 10) << prefix + u"(quantity): must be <= 1e6: 1000000.5"_s;
    // The custom price takes the place of the price, so it is the value checked, but the error
    // names unitPrice. The valid 100 beneath it does not help.
    QTest::newRow("add, custom price -1 over price 100")
        << u"add"_s << dto(1, 100, Json { { "customPrice", -1.0 } })
        << prefix + u"(unitPrice): must be a non-negative finite number: -1.0"_s;
    QTest::newRow("add, price above 1e12")
        << u"add"_s << dto(1, 2e12) << prefix + u"(unitPrice): must be <= 1e12: 2000000000000.0"_s;
    QTest::newRow("add, cost 1e12")
        << u"add"_s << dto(1, 1, Json { { "costPrice", 1e12 } }) << u""_s;
    // A double holds 1e12 + 1 exactly, so this row truly lies above the limit and does not
    // collapse onto it.
    QTest::newRow("add, cost 1e12 + 1")
        << u"add"_s << dto(1, 1, Json { { "costPrice", 1e12 + 1 } })
        << prefix + u"(costPrice): must be <= 1e12: 1000000000001.0"_s;
    QTest::newRow("add, cost -5") << u"add"_s << dto(1, 1, Json { { "costPrice", -5.0 } })
                                  << prefix
            + u"(costPrice): must be a non-negative finite number: -5.0"_s;

    // For updates one message covers both limits, unlike for an added line, where each limit has
    // its own.
    const QString qtyError = prefix + u"(qty): must be a positive finite number <= 1e6: "_s;
    // Text is refused even when it reads as a valid number; the quotes in the message show that it
    // was text.
    QTest::newRow("update, qty as text")
        << u"update"_s << Json { { "qty", "2" } } << qtyError + u"\"2\""_s;
    QTest::newRow("update, qty 0") << u"update"_s << Json { { "qty", 0 } } << qtyError + u"0"_s;
    // Null passes the check, meaning that no new quantity is given; offlineLineTotals shows what
    // it does to the line total.
    QTest::newRow("update, qty null") << u"update"_s << Json { { "qty", nullptr } } << u""_s;
    QTest::newRow("update, cost -5")
        << u"update"_s << Json { { "costPrice", -5 } }
        << prefix + u"(costPrice): must be a non-negative finite number <= 1e12: -5"_s;
    // Both keys are invalid and customPrice is the one reported, so the checks run in their own
    // fixed order.
    QTest::newRow("update, first failing key")
        << u"update"_s << Json { { "costPrice", -5 }, { "customPrice", -1 } }
        << prefix + u"(customPrice): must be a non-negative finite number <= 1e12: -1"_s;
    QTest::newRow("update, price 1e12") << u"update"_s << Json { { "unitPrice", 1e12 } } << u""_s;
    // A queued row with any of these could never be sent: refused before it is queued.
    QTest::newRow("update, qty -1") << u"update"_s << Json { { "qty", -1 } } << qtyError + u"-1"_s;
    QTest::newRow("update, qty 1e7")
        << u"update"_s << Json { { "qty", 1e7 } } << qtyError + u"10000000.0"_s;
    // The key "quantity" is checked under its own name, beside "qty".
    QTest::newRow("update, quantity -1")
        << u"update"_s << Json { { "quantity", -1 } }
        << prefix + u"(quantity): must be a positive finite number <= 1e6: -1"_s;
    // Discounts are percentages from 0 to 100 with both ends allowed, so 100 passes and 101 does
    // not.
    const QString discountError = prefix + u"(discount): must be a finite number in [0..100]: "_s;
    QTest::newRow("update, discount -1")
        << u"update"_s << Json { { "discount", -1 } } << discountError + u"-1"_s;
    QTest::newRow("update, discount 101")
        << u"update"_s << Json { { "discount", 101 } } << discountError + u"101"_s;
    QTest::newRow("update, discount NaN")
        << u"update"_s << Json { { "discount", notANumber } } << discountError + u"NaN"_s;
    QTest::newRow("update, discount as text")
        << u"update"_s << Json { { "discount", "5" } } << discountError + u"\"5\""_s;
    QTest::newRow("update, discount 100") << u"update"_s << Json { { "discount", 100 } } << u""_s;
    QTest::newRow("update, discount null")
        << u"update"_s << Json { { "discount", nullptr } } << u""_s;
}

void TestOrdersRepository::lineMoneyChecks()
{
    QFETCH(QString, operation);
    QFETCH(Json, line);
    QFETCH(QString, error);

    cacheRow(u"order"_s, u"o1"_s,
        cachedOrderJson(
            u"o1"_s, u"NEW"_s, u"BYN"_s, 100.0, Json::array({ lineJson(u"l1"_s, 1, 100) })));
    m_backend->on(u"POST"_s, "/api/orders/o1/items", FakeReply::json(serverLineJson(u"l9"_s)));
    m_backend->on(u"PUT"_s, "/api/orders/items/l1", FakeReply::json(serverLineJson(u"l1"_s)));
    // The offline pass has to come first, because it needs the cached order that the online pass
    // removes.
    for (const bool online : { false, true }) { // an online line write drops the cached order
        const auto repo = repository(online);
        const QString outcome = operation == u"add"_s
            ? failureOf(repo->addOrderItem(u"o1"_s, AddOrderItemDto::fromJson(line)))
            : failureOf(repo->updateOrderItem(u"o1"_s, u"l1"_s, line));
        QCOMPARE(outcome, error.isEmpty() ? u"no failure"_s : error);
    }
    // Counted over both passes: an accepted line gives one queue row from the offline pass and one
    // request from the online pass.
    const int written = error.isEmpty() ? 1 : 0;
    QCOMPARE(m_backend->requestCount(), written);
    QCOMPARE(queueRows().size(), written);
}

void TestOrdersRepository::offlineLineGates_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("error"); // empty: passes

    // Builds the full message from the status label shown to users and the name of the gate, so a
    // row also proves which gate refused.
    const auto locked = [](const QString &label, const QString &gate) {
        return u"StateError: Заказ в статусе «"_s + label
            + u"» закрыт: позиции не редактируются (orderId=o1, gate="_s + gate + u")"_s;
    };
    QTest::newRow("add to PREPAID")
        << u"PREPAID"_s << u"BYN"_s << u"add"_s << locked(u"Предоплата"_s, u"item-add"_s);
    QTest::newRow("update in CLOSED")
        << u"CLOSED"_s << u"BYN"_s << u"update"_s << locked(u"Закрыт"_s, u"item-update"_s);
    QTest::newRow("delete in PRODUCING") << u"PRODUCING"_s << u"BYN"_s << u"delete"_s
                                         << locked(u"В производстве"_s, u"item-delete"_s);
    // Both gates would refuse this row, as the order is locked and in a foreign currency; the lock
    // is the one reported.
    QTest::newRow("lock before currency")
        << u"READY"_s << u"EUR"_s << u"add"_s << locked(u"Готов"_s, u"item-add"_s);
    // The stored currency is trimmed and upper-cased before it is compared, so " usd" is reported
    // as USD.
    QTest::newRow("add to \" usd\"")
        << u"NEW"_s << u" usd"_s << u"add"_s
        << u"StateError: Order currency mismatch for order o1: order is USD, catalog prices are "
           u"BYN. An order item must use the order currency — totalAmount is a single "
           u"currency-less number and cannot mix currencies."_s;
    // An order without a currency passes, so it is treated as no mismatch with the catalogue's
    // BYN.
    QTest::newRow("add, empty currency") << u"QUOTE"_s << u""_s << u"add"_s << u""_s;
    // Lower case passes after the same clean-up, and a contract is still open for line changes.
    QTest::newRow("add in CONTRACT") << u"CONTRACT"_s << u"byn"_s << u"add"_s << u""_s;
    // The currency gate guards additions only, since only these bring in a catalogue price.
    // Updating and deleting lines of a EUR order pass.
    QTest::newRow("update in EUR") << u"NEW"_s << u"EUR"_s << u"update"_s << u""_s;
    QTest::newRow("delete in EUR") << u"QUOTE"_s << u"EUR"_s << u"delete"_s << u""_s;
}

void TestOrdersRepository::offlineLineGates()
{
    QFETCH(QString, status);
    QFETCH(QString, currency);
    QFETCH(QString, operation);
    QFETCH(QString, error);

    // Kept unconverted for the check below: a refused change must not even rewrite the row, which
    // would add the keys this form leaves out.
    const Json before = cachedOrderJson(
        u"o1"_s, status, currency, 100.0, Json::array({ lineJson(u"l1"_s, 1, 100) }));
    cacheRow(u"order"_s, u"o1"_s, before);
    // The refusal text decides which log line to expect: the lock message speaks of positions in
    // Russian, the currency message is in English.
    if (error.contains(u"позиции"_s))
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(u"^offline line-lock gate rejected: orderId=o1, gate=item-"_s
                + operation + u".*, status="_s + status + u"$"_s));
    if (error.contains(u"currency"_s))
        QTest::ignoreMessage(QtWarningMsg,
            "offline currency gate rejected: orderId=o1, gate=item-add, orderCurrency=USD");

    const auto repo = repository(false);
    QString outcome;
    if (operation == u"add"_s)
        outcome = failureOf(repo->addOrderItem(u"o1"_s, catalogLine(1, 10)));
    else if (operation == u"update"_s)
        outcome = failureOf(repo->updateOrderItem(u"o1"_s, u"l1"_s, Json { { "qty", 2 } }));
    else
        outcome = failureOf(repo->deleteOrderItem(u"o1"_s, u"l1"_s));
    QCOMPARE(outcome, error.isEmpty() ? u"no failure"_s : error);
    if (!error.isEmpty()) {
        QCOMPARE(queueRows().size(), 0);
        QCOMPARE(cachedOrder(u"o1"_s), before);
    } else {
        QCOMPARE(queueRows().size(), 1);
        QCOMPARE(queueRows()[0].entityType, u"order_item"_s);
    }
}

void TestOrdersRepository::offlineLineTotals_data()
{
    QTest::addColumn<Json>("total"); // the order's totalAmount; null: none
    QTest::addColumn<Json>("lines");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<Json>("update");
    QTest::addColumn<double>("newTotal");
    QTest::addColumn<double>("lineTotal"); // of the changed or added line

    // Two objects in braces make a JSON array, here with lines worth 600 and 300.
    const Json two { lineJson(u"l1"_s, 2, 300), lineJson(u"l2"_s, 3, 100) }; // 600 + 300
    // The new line adds 2 x 150 = 300 to the stored total: 1000 + 300 = 1300. Summing the lines
    // anew would give 1200 and lose the 100 the order holds beyond them.
    QTest::newRow("add 2 x 150, total above lines")
        << Json(1000.0) << two << u"add"_s << Json() << 1300.0 << 300.0;
    // With no stored total the lines supply the base: 600 + 300 = 900, and the new 300 makes 1200.
    QTest::newRow("add, no total: lines are the base")
        << Json() << two << u"add"_s << Json() << 1200.0 << 300.0;
    // Plain subtraction would give 400 - 500 = -100; the order total must end at 0 and not below.
    QTest::newRow("delete the only line, total below it")
        << Json(400.0) << Json::array({ lineJson(u"l1"_s, 1, 500) }) << u"delete"_s << Json() << 0.0
        << 0.0;
    // The line goes from 100 to 3 x 50 = 150, and the order total moves by the same 50.
    QTest::newRow("update qty 3 of 2 x 50")
        << Json(100.0) << Json::array({ lineJson(u"l1"_s, 2, 50) }) << u"update"_s
        << Json { { "qty", 3 } } << 150.0 << 150.0;
    // A total given in the update wins over the product: 120 and not 3 x 50, so the order grows by
    // 20.
    QTest::newRow("update qty 3 with total 120")
        << Json(100.0) << Json::array({ lineJson(u"l1"_s, 2, 50) }) << u"update"_s
        << Json { { "qty", 3 }, { "totalPrice", 120 } } << 120.0 << 120.0;
    // The line goes from 100 to 2 x 60 = 120. The order takes only the difference, 130 + 20 = 150,
    // and so keeps the 30 it had beyond its lines.
    QTest::newRow("update price of 2 x 50")
        << Json(130.0) << Json::array({ lineJson(u"l1"_s, 2, 50) }) << u"update"_s
        << Json { { "unitPrice", 60 } } << 150.0 << 120.0;
    // Null keeps the quantity of 2, but the key being there makes the line total be computed
    // again: from the stored 90 to 2 x 50 = 100. The order follows, 100 + 10 = 110.
    QTest::newRow("update qty null recomputes")
        << Json(100.0) << Json::array({ with(lineJson(u"l1"_s, 2, 50), "totalPrice", 90) })
        << u"update"_s << Json { { "qty", nullptr } } << 110.0 << 100.0;
    // Discount takes no part in the sum, so neither the line nor the order total changes.
    QTest::newRow("update discount keeps the total")
        << Json(100.0) << Json::array({ lineJson(u"l1"_s, 2, 50) }) << u"update"_s
        << Json { { "discount", 5 } } << 100.0 << 100.0;
}

void TestOrdersRepository::offlineLineTotals()
{
    QFETCH(Json, total);
    QFETCH(Json, lines);
    QFETCH(QString, operation);
    QFETCH(Json, update);
    QFETCH(double, newTotal);
    QFETCH(double, lineTotal);

    cacheRow(u"order"_s, u"o1"_s, cachedOrderJson(u"o1"_s, u"NEW"_s, u"BYN"_s, total, lines));
    // The changed order must carry this time as updatedAt.
    m_clock->setNow(DateTime::local(2026, 5, 6, 7, 8, 9));
    const auto repo = repository(false);
    Json expectedLines = Json::array();
    // The lines left alone are rewritten together with the order, so they are expected in the form
    // the cache writes.
    for (const Json &line : lines)
        expectedLines.push_back(storedLine(line));
    QString lineId = u"l1"_s;
    if (operation == u"add"_s) {
        AddOrderItemDto line = catalogLine(2, 150);
        line.engravingLetters = 40;
        line.notes = u"у входа"_s;
        const OrderItem added = runTask(repo->addOrderItem(u"o1"_s, line));
        QVERIFY(added.id.startsWith(u"offline-"_s));
        // The prefix "offline-" is 8 characters long; what follows it must be a UUID, which keeps
        // ids made on different devices apart.
        QVERIFY(isUuid(added.id.mid(8)));
        QCOMPARE(added.orderId, u"o1"_s);
        QCOMPARE(added.code, u"PM-7"_s);
        // The line given sets neither VAT rate nor discount, so 21 and 0 are the defaults for an
        // added line.
        QCOMPARE(added.vatRate, 21);
        QCOMPARE(added.discount, 0.0);
        QCOMPARE(added.engravingLetters, 40);
        // Only the letters were given, and the portraits come back as an empty list.
        QCOMPARE(added.engravingPortraits, QStringList());
        QCOMPARE(added.notes, u"у входа"_s);
        QCOMPARE(added.totalPrice, lineTotal);
        expectedLines.push_back(added.toJson());
        lineId = added.id;
        // value(0) gives an empty row when nothing was queued, so the test fails on a comparison
        // instead of reading past the end.
        const QueueRow row = queueRows().value(0);
        QCOMPARE(row.operation, u"CREATE"_s);
        QCOMPARE(row.entityId, added.id);
        // A creation keeps the line apart under "data" with the order's id beside it, while an
        // update mixes orderId in with the changed keys and a deletion sends nothing else.
        QCOMPARE(row.payload, (Json { { "orderId", "o1" }, { "data", line.toJson() } }));
    } else if (operation == u"update"_s) {
        const OrderItem changed = runTask(repo->updateOrderItem(u"o1"_s, u"l1"_s, update));
        QCOMPARE(changed.totalPrice, lineTotal);
        expectedLines[0] = changed.toJson();
        QCOMPARE(queueRows().value(0).payload, with(update, "orderId", "o1"));
    } else {
        runTask(repo->deleteOrderItem(u"o1"_s, u"l1"_s));
        expectedLines.erase(0);
        QCOMPARE(queueRows().value(0).payload, (Json { { "orderId", "o1" } }));
    }
    const Json row = cachedOrder(u"o1"_s);
    QCOMPARE(row["totalAmount"], Json(newTotal));
    QCOMPARE(row["items"], expectedLines);
    // Parsed before the comparison, so the way the timestamp is written does not matter.
    QCOMPARE(DateTime::parse(QString::fromStdString(row["updatedAt"].get<std::string>())),
        DateTime::local(2026, 5, 6, 7, 8, 9));
    const QList<QueueRow> rows = queueRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].entityType, u"order_item"_s);
    QCOMPARE(rows[0].entityId, lineId);
}

void TestOrdersRepository::offlineLineFieldUpdates_data()
{
    QTest::addColumn<Json>("update");
    QTest::addColumn<Json>("changed"); // keys of the line afterwards; null: absent

    QTest::newRow("notes null clears")
        << Json { { "notes", nullptr } } << Json { { "notes", nullptr }, { "qty", 1.0 } };
    // A key that is not sent means "leave as it is", whereas null in the row above means "clear";
    // the two must not be mixed up.
    QTest::newRow("no notes key keeps them")
        << Json { { "qty", 2 } } << Json { { "notes", "полировка" }, { "totalPrice", 200.0 } };
    QTest::newRow("new notes") << Json { { "notes", "новое" } } << Json { { "notes", "новое" } };
    QTest::newRow("three engraving keys null clear them")
        << Json { { "engravingPortraits", nullptr }, { "engravingLetters", nullptr },
               { "engravingElements", nullptr } }
        << Json { { "engravingPortraits", nullptr }, { "engravingLetters", nullptr },
               { "engravingElements", nullptr }, { "notes", "полировка" } };
    // The engraving keys act as a group: giving one resets the others to their empty values, so
    // the cached portrait and the 12 letters are gone.
    QTest::newRow("one engraving key sets all three")
        << Json { { "engravingElements", 2 } }
        << Json { { "engravingPortraits", Json::array() }, { "engravingLetters", 0 },
               { "engravingElements", 2 } };
    // The fraction is cut off, not rounded, which would give 11.
    QTest::newRow("vat rate cut to whole")
        << Json { { "vatRate", 10.7 } } << Json { { "vatRate", 10 } };
    // For these texts null means "keep": uom stays "pcs", unlike notes, which null clears.
    QTest::newRow("texts given or kept")
        << Json { { "code", "X-1" }, { "uom", nullptr }, { "name", "Плита" } }
        << Json { { "code", "X-1" }, { "uom", "pcs" }, { "name", "Плита" },
               { "catalogItemId", "cat-1" } };
    // Offline the custom price passes through to the queue without touching the cached line, which
    // stays at 1 x 100.
    QTest::newRow("custom price does not change the line")
        << Json { { "customPrice", 10 } }
        << Json { { "unitPrice", 100.0 }, { "totalPrice", 100.0 } };
    QTest::newRow("cost and discount") << Json { { "costPrice", 40 }, { "discount", 5 } }
                                       << Json { { "costPrice", 40 }, { "discount", 5 } };
}

void TestOrdersRepository::offlineLineFieldUpdates()
{
    QFETCH(Json, update);
    QFETCH(Json, changed);

    // The second line is there to show that an update reaches only the line it names.
    cacheRow(u"order"_s, u"o1"_s,
        cachedOrderJson(u"o1"_s, u"NEW"_s, u"BYN"_s, 100.0,
            Json::array({ lineJson(u"l1"_s, 1, 100), lineJson(u"l2"_s, 1, 5) })));
    const OrderItem item = runTask(repository(false)->updateOrderItem(u"o1"_s, u"l1"_s, update));
    const Json row = cachedOrder(u"o1"_s);
    const Json line = row["items"][0];
    QCOMPARE(line, item.toJson());
    QCOMPARE(row["items"][1], storedLine(lineJson(u"l2"_s, 1, 5)));
    for (auto it = changed.begin(); it != changed.end(); ++it) {
        if (it->is_null())
            QVERIFY2(absentOrNull(line, it.key().c_str()), it.key().c_str());
        else
            QCOMPARE(line[it.key()], *it);
    }
}

void TestOrdersRepository::offlineUpdateOfUncachedLine()
{
    const Json before = cachedOrderJson(
        u"o1"_s, u"NEW"_s, u"BYN"_s, 100.0, Json::array({ lineJson(u"l1"_s, 1, 100) }));
    cacheRow(u"order"_s, u"o1"_s, before);
    const auto repo = repository(false);

    // A line the cache does not know (added on another device) is still queued.
    QTest::ignoreMessage(QtWarningMsg, "updateOrderItem cache miss, returning stub: itemId=l9");
    const OrderItem stub = runTask(
        repo->updateOrderItem(u"o1"_s, u"l9"_s, Json { { "qty", 2 }, { "name", "Ваза" } }));
    QCOMPARE(stub.toJson(),
        storedLine(Json { { "id", "l9" }, { "orderId", "o1" }, { "catalogItemId", "" },
            { "code", "" }, { "name", "Ваза" }, { "uom", "pcs" }, { "qty", 2.0 },
            { "unitPrice", 0.0 }, { "totalPrice", 0.0 }, { "vatRate", 21 }, { "discount", 0.0 } }));
    // The order must not gain the made-up line; only the queue row carries the change to the
    // server.
    QCOMPARE(cachedOrder(u"o1"_s), before);
    QCOMPARE(queueRows().size(), 1);
    QCOMPARE(queueRows()[0].entityId, u"l9"_s);

    QTest::ignoreMessage(QtWarningMsg, "updateOrderItem cache miss: orderId=o9");
    // An order that is not cached is an error, unlike the unknown line above, and nothing is
    // queued for it.
    QCOMPARE(failureOf(repo->updateOrderItem(u"o9"_s, u"l1"_s, Json { { "qty", 2 } })),
        u"StateError: Order not found in cache for updateOrderItem: o9"_s);
    QTest::ignoreMessage(QtWarningMsg, "addOrderItem cache miss: orderId=o9");
    QCOMPARE(failureOf(repo->addOrderItem(u"o9"_s, catalogLine(1, 1))),
        u"StateError: Order not found in cache for addOrderItem: o9"_s);
    QTest::ignoreMessage(QtWarningMsg, "deleteOrderItem cache miss: orderId=o9");
    QCOMPARE(failureOf(repo->deleteOrderItem(u"o9"_s, u"l1"_s)),
        u"StateError: Order not found in cache for deleteOrderItem: o9"_s);
    QTest::ignoreMessage(QtWarningMsg, "getOrder cache miss: orderId=o9");
    QCOMPARE(failureOf(repo->getOrder(u"o9"_s)), u"StateError: Order not found in cache"_s);
    // An empty order id is refused online too, before anything is sent.
    for (const bool online : { true, false }) {
        QCOMPARE(failureOf(repository(online)->updateOrderItem(QString(), u"l1"_s, Json::object())),
            u"ArgumentError: Invalid argument (orderId): must be non-empty: \"\""_s);
    }
    // Still the single row for l9: none of the refused calls above has queued anything.
    QCOMPARE(queueRows().size(), 1);
    QCOMPARE(m_backend->requestCount(), 0);
}

void TestOrdersRepository::failedOfflineWritesLeaveNothing_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("prefix"); // how the error begins

    QTest::newRow("createOrder") << u"createOrder"_s << u""_s;
    QTest::newRow("updateOrder") << u"updateOrder"_s << u""_s;
    QTest::newRow("updateStatus") << u"updateStatus"_s << u""_s;
    QTest::newRow("updateProgress") << u"updateProgress"_s << u""_s;
    // The methods that add and update a line log the database error and wrap it in a StateError.
    // The others pass it on as it is, so their prefix is empty and any beginning matches.
    QTest::newRow("addOrderItem") << u"addOrderItem"_s
                                  << u"StateError: Failed to enqueue offline addOrderItem: "_s;
    QTest::newRow("updateOrderItem")
        << u"updateOrderItem"_s << u"StateError: Failed to enqueue offline updateOrderItem: "_s;
    QTest::newRow("deleteOrderItem") << u"deleteOrderItem"_s << u""_s;
}

void TestOrdersRepository::failedOfflineWritesLeaveNothing()
{
    QFETCH(QString, operation);
    QFETCH(QString, prefix);

    // A quote, so the status change is allowed and fails only at the database.
    const Json before = cachedOrderJson(
        u"o1"_s, u"QUOTE"_s, u"BYN"_s, 100.0, Json::array({ lineJson(u"l1"_s, 1, 100) }));
    // Seeded before the triggers exist; afterwards this insert would be refused too.
    cacheRow(u"order"_s, u"o1"_s, before);
    // The cache write fails inside the transaction that also writes the queue row.
    runSql("CREATE TRIGGER refuse_insert BEFORE INSERT ON cached_entities "
           "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // Both ways of writing are blocked: the insert for a newly created order, the update for
    // changing o1. ABORT undoes only the failing statement and leaves the transaction open, so a
    // queue row already written goes away only if the whole transaction is rolled back.
    runSql("CREATE TRIGGER refuse_update BEFORE UPDATE ON cached_entities "
           "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    if (!prefix.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(u"^"_s + operation + u" offline enqueue failed: .*disk full"_s));

    const auto repo = repository(false);
    QString outcome;
    if (operation == u"createOrder"_s)
        outcome = failureOf(repo->createOrder({ .customerId = u"c1"_s }));
    else if (operation == u"updateOrder"_s)
        outcome = failureOf(repo->updateOrder(u"o1"_s, Json { { "notes", "x" } }));
    else if (operation == u"updateStatus"_s)
        outcome = failureOf(repo->updateStatus(u"o1"_s, OrderStatus::contract));
    else if (operation == u"updateProgress"_s)
        outcome = failureOf(repo->updateProgress(u"o1"_s, u"Распил"_s, 0.3));
    else if (operation == u"addOrderItem"_s)
        outcome = failureOf(repo->addOrderItem(u"o1"_s, catalogLine(1, 1)));
    else if (operation == u"updateOrderItem"_s)
        outcome = failureOf(repo->updateOrderItem(u"o1"_s, u"l1"_s, Json { { "qty", 2 } }));
    else
        outcome = failureOf(repo->deleteOrderItem(u"o1"_s, u"l1"_s));

    // An empty prefix matches everything, so the second half of the condition is what proves the
    // failure came from the trigger.
    QVERIFY2(outcome.startsWith(prefix) && outcome.contains(u"disk full"_s), qPrintable(outcome));
    QCOMPARE(queueRows().size(), 0);
    QCOMPARE(cachedOrder(u"o1"_s), before);
    // A new order would have an id of its own, which the check of o1 cannot notice; the count can.
    QCOMPARE(countCachedRows(m_path, u"order"_s), 1);
}

void TestOrdersRepository::writesTheServerCannotTake_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("failure"); // "down", "time-out" or an HTTP status
    QTest::addColumn<QString>("queued"); // the queue row's type and operation; empty: none
    QTest::addColumn<bool>("cached"); // whether the order o1 is cached

    // Each write with the type and operation its queue row should have, joined by a space as they
    // are compared below.
    const QList<QPair<QString, QString>> operations {
        { u"createOrder"_s, u"order CREATE"_s },
        { u"updateOrder"_s, u"order UPDATE"_s },
        { u"updateStatus"_s, u"order_status UPDATE"_s },
        { u"updateProgress"_s, u"order_progress UPDATE"_s },
        { u"addOrderItem"_s, u"order_item CREATE"_s },
        { u"updateOrderItem"_s, u"order_item UPDATE"_s },
        { u"deleteOrderItem"_s, u"order_item DELETE"_s },
    };
    for (const auto &[operation, queued] : operations) {
        const QByteArray name = operation.toUtf8();
        QTest::newRow(name + ", server down") << operation << u"down"_s << queued << true;
        QTest::newRow(name + ", time-out") << operation << u"time-out"_s << queued << true;
        // A conflict is an answer: the server took the request and refused it, so repeating it
        // from the queue would not help.
        QTest::newRow(name + ", 409") << operation << u"409"_s << u""_s << true;
    }
    QTest::newRow("updateStatus, 400") << u"updateStatus"_s << u"400"_s << u""_s << true;
    // The offline road cannot change an order it does not have: the caller learns why.
    QTest::newRow("updateStatus, server down, not cached")
        << u"updateStatus"_s << u"down"_s << u""_s << false;
    QTest::newRow("addOrderItem, time-out, not cached")
        << u"addOrderItem"_s << u"time-out"_s << u""_s << false;
}

// Server down with the link up: a write the server could not take is queued as offline, and a
// creation's row repeats its online request under the same key; a refusal is no such write.
void TestOrdersRepository::writesTheServerCannotTake()
{
    QFETCH(QString, operation);
    QFETCH(QString, failure);
    QFETCH(QString, queued);
    QFETCH(bool, cached);

    if (cached)
        cacheRow(u"order"_s, u"o1"_s,
            cachedOrderJson(
                u"o1"_s, u"QUOTE"_s, u"BYN"_s, 100.0, Json::array({ lineJson(u"l1"_s, 1, 100) })));
    // Prepares the backend for the failure named and returns the gate, which is kept until the
    // outcome is known.
    const auto gate = failRequestsAs(*m_backend, failure);
    if (!queued.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(u"^"_s + operation + u" server unreachable, queued offline: "_s));

    // Only "down" needs an address nobody answers; time-outs and HTTP refusals come from the fake
    // backend itself.
    const auto repo = repository(true, failure == u"down"_s ? unreachableBaseUrl() : QString());
    auto outcome = std::make_shared<std::optional<QString>>();
    // Started without blocking, because in the time-out rows the test has to move the clock while
    // the write is waiting.
    QCoro::Task<void> driver = collect(write(repo, operation), outcome);
    if (failure == u"time-out"_s)
        QVERIFY(timeOutWaitingRequest(*m_backend, *m_clock));
    QVERIFY(waitUntil([&] { return outcome->has_value(); }));
    gate->open();

    // A queued write counts as success for the caller. If it was not queued because the order is
    // not cached, the network error comes through; otherwise the failure is the HTTP status from
    // the table.
    QCOMPARE(**outcome,
        !queued.isEmpty() ? u"ok"_s
            : !cached     ? u"NetworkException"_s
                          : u"BackendApiException "_s + failure);
    // Read through the database object and not queueRows(), as the idempotency key is needed below
    // and QueueRow does not carry it.
    const QList<OfflineQueueData> rows = runTask(m_database->getPendingOperations());
    QCOMPARE(rows.size(), queued.isEmpty() ? 0 : 1);
    if (queued.isEmpty())
        return;
    QCOMPARE(rows[0].entityType + u' ' + rows[0].operation, queued);
    // With the server down no request was recorded to compare with, and the key is checked for
    // creations only.
    if (failure != u"time-out"_s || rows[0].operation != u"CREATE"_s)
        return;
    // The attempt may have reached the server: the replay sends its key, and an order its id.
    const RecordedRequest sent = m_backend->requests().constFirst();
    // Checked first because a missing key on both sides would make the next comparison succeed.
    QVERIFY(!sent.header("Idempotency-Key").isEmpty());
    QCOMPARE(rows[0].idempotencyKey.value_or(QString()).toUtf8(), sent.header("Idempotency-Key"));
    // The queued order keeps the id the first attempt sent, so a replay names the same order and
    // not a second one.
    if (operation == u"createOrder"_s)
        QCOMPARE(sent.json().at("id"), toJson(*rows[0].entityId));
}

void TestOrdersRepository::repeatedStatusChange_data()
{
    QTest::addColumn<QString>("message"); // of the server's 409
    QTest::addColumn<QString>("result"); // the status given, or the error

    // The label in the message is that of the status asked for, so the change had already taken
    // effect and counts as done.
    QTest::newRow("already in the target status")
        << u"Заказ уже находится в статусе «Договор»."_s << u"CONTRACT"_s;
    // The same sentence with another label is a real conflict, because the order is not where the
    // caller wanted it.
    QTest::newRow("already in another status")
        << u"Заказ уже находится в статусе «Новый»."_s << u"BackendApiException 409"_s;
    // The target's label appears here too, but in a refusal to move, so finding the label in the
    // message is not enough.
    QTest::newRow("another refusal")
        << u"Нельзя перевести заказ из «Закрыт» в «Договор»."_s << u"BackendApiException 409"_s;
}

// A status change whose first answer was lost finds the order already moved: done.
void TestOrdersRepository::repeatedStatusChange()
{
    QFETCH(QString, message);
    QFETCH(QString, result);

    m_backend->on(
        u"PUT"_s, "/api/orders/o1/status", FakeReply::json(Json { { "message", message } }, 409));
    // Answers CONTRACT in each row, including the failing ones, so the outcome depends on the text
    // of the 409 alone.
    m_backend->on(
        u"GET"_s, "/api/orders/o1", FakeReply::json(serverOrderJson(u"o1"_s, u"CONTRACT"_s)));
    const bool done = !result.contains(u"Exception"_s);
    if (done)
        QTest::ignoreMessage(QtWarningMsg,
            "updateStatus already applied on the server: orderId=o1, status=CONTRACT");

    QString answer;
    try {
        answer = orderStatusWireName(
            runTask(repository(true)->updateStatus(u"o1"_s, OrderStatus::contract)).status);
    } catch (...) {
        answer = failureText(std::current_exception());
    }
    QCOMPARE(answer, result);
    const Json row = cachedOrder(u"o1"_s);
    // Nothing was cached beforehand: success must store the order read from the server, and
    // failure must leave no row.
    QCOMPARE(row.is_object() ? row.at("status") : Json(), done ? Json("CONTRACT") : Json());
    QCOMPARE(queueRows().size(), 0);
}

void TestOrdersRepository::onlineWritesAndTheCache()
{
    // Locked by its status and in a foreign currency, so offline both gates would stand in the way
    // of adding a line.
    const Json cached = cachedOrderJson(
        u"o1"_s, u"PREPAID"_s, u"EUR"_s, 100.0, Json::array({ lineJson(u"l1"_s, 1, 100) }));
    m_backend->on(u"PUT"_s, "/api/orders/o1", FakeReply::json(serverOrderJson(u"o1"_s)));
    // The server's DELIVERY is read as ready, and the IN_PROGRESS of the next route as producing;
    // the cache holds the client's names READY and PRODUCING.
    m_backend->on(u"PUT"_s, "/api/orders/o1/status",
        FakeReply::json(serverOrderJson(u"o1"_s, u"DELIVERY"_s)));
    m_backend->on(u"PUT"_s, "/api/orders/o1/progress",
        FakeReply::json(serverOrderJson(u"o1"_s, u"IN_PROGRESS"_s)));
    m_backend->on(u"POST"_s, "/api/orders", FakeReply::json(serverOrderJson(u"n1"_s)));
    m_backend->on(u"POST"_s, "/api/orders/o1/items", FakeReply::json(serverLineJson(u"l2"_s)));
    m_backend->on(u"PUT"_s, "/api/orders/items/l1", FakeReply::json(serverLineJson(u"l1"_s)));
    m_backend->on(u"DELETE"_s, "/api/orders/items/l1", FakeReply::empty(204));
    const auto repo = repository(true);

    // Orders the server wrote are written through; a created one is not cached.
    cacheRow(u"order"_s, u"o1"_s, cached);
    const Order updated = runTask(repo->updateOrder(u"o1"_s, Json { { "notes", "x" } }));
    QCOMPARE(updated.totalAmount, 250.5);
    QCOMPARE(Order::fromJson(cachedOrder(u"o1"_s)), updated);
    QCOMPARE(orderStatusWireName(runTask(repo->updateStatus(u"o1"_s, OrderStatus::ready)).status),
        orderStatusWireName(OrderStatus::ready));
    QCOMPARE(cachedOrder(u"o1"_s)["status"], Json("READY"));
    QCOMPARE(orderStatusWireName(runTask(repo->updateProgress(u"o1"_s, u"Монтаж"_s, 1)).status),
        orderStatusWireName(OrderStatus::producing));
    QCOMPARE(cachedOrder(u"o1"_s)["status"], Json("PRODUCING"));
    QCOMPARE(runTask(repo->createOrder({ .customerId = u"c1"_s })).id, u"n1"_s);
    // The new order has to come from the next read, not from a cached copy of this answer.
    QVERIFY(!readCachedJson(m_path, u"order"_s, u"n1"_s));

    // Line writes go to the server whatever the cached order says, and drop its copy.
    cacheRow(u"order"_s, u"o1"_s, cached);
    QCOMPARE(runTask(repo->addOrderItem(u"o1"_s, catalogLine(1, 10))).id, u"l2"_s);
    QVERIFY(!readCachedJson(m_path, u"order"_s, u"o1"_s));
    // Put back before each line write, since the one before removed it; otherwise the check that
    // the row is gone would prove nothing.
    cacheRow(u"order"_s, u"o1"_s, cached);
    QCOMPARE(runTask(repo->updateOrderItem(u"o1"_s, u"l1"_s, Json { { "qty", 2 } })).qty, 2.0);
    QVERIFY(!readCachedJson(m_path, u"order"_s, u"o1"_s));
    cacheRow(u"order"_s, u"o1"_s, cached);
    runTask(repo->deleteOrderItem(u"o1"_s, u"l1"_s));
    QVERIFY(!readCachedJson(m_path, u"order"_s, u"o1"_s));
    QCOMPARE(queueRows().size(), 0);

    // Without a cache the server's answers are all there is.
    const auto bare = std::make_shared<OrdersRepositoryImpl>(
        std::make_shared<OrdersBackendDatasource>(m_client), nullptr, false, m_clock);
    // Built with online set to false, yet not offline: without a local store there is no offline
    // road to take, and calls go to the server.
    QVERIFY(!bare->isOffline());
    QCOMPARE(orderStatusWireName(runTask(bare->updateStatus(u"o1"_s, OrderStatus::ready)).status),
        orderStatusWireName(OrderStatus::ready));
    runTask(bare->deleteOrderItem(u"o1"_s, u"l1"_s));
    // Seven calls through the first repository and two through the one without a cache, each
    // sending one request.
    QCOMPARE(m_backend->requestCount(), 9);
}

void TestOrdersRepository::providersFollowConnectivityAndFilters()
{
    // Left open at first, so the container starts with connectivity undecided until the test
    // completes it.
    Completer<bool> online;
    ProviderContainer container({
        clockProvider.overrideWithValue(m_clock),
        backendApiClientProvider.overrideWithValue(m_client),
        appDatabaseProvider.overrideWithValue(m_database),
        isOnlineProvider.overrideWith([online](Ref &) { return online.future().wait(); }),
    });
    m_backend->on(u"GET"_s, "/api/orders",
        FakeReply::json(Json { { "orders", Json::array() }, { "page", 1 }, { "pageSize", 20 },
            { "total", 0 }, { "pages", 0 } }));
    // Declared before the watch that counts into it, so it is destroyed after the watch and the
    // captured reference stays valid.
    int pageChanges = 0;
    const auto pageWatch
        = container.listen(ordersPageProvider, [&](const int *, const int &) { ++pageChanges; });
    int filterChanges = 0;
    const auto filterWatch = container.listen(ordersFiltersProvider,
        [&](const OrdersFilters *, const OrdersFilters &) { ++filterChanges; });

    // Connectivity still unknown: the server is asked.
    {
        // Watched only inside this block, so the list is no longer listened to when page and
        // filters change below.
        auto listWatch
            = container.listen(ordersListProvider, [](const AsyncValue<OrderListResponse> &) {});
        runTask(container.read(ordersListProvider.future()));
        QCOMPARE(m_backend->requests().constLast().queryValue(u"pageSize"_s), u"20"_s);
    }

    const auto page = container.read(ordersPageProvider.notifier());
    const auto filters = container.read(ordersFiltersProvider.notifier());
    // Pages start at 1 and lower numbers are raised to it. Page 1 was already set, so this call is
    // not counted as a change.
    page->setPage(0);
    QCOMPARE(container.read(ordersPageProvider), 1);
    page->setPage(2);
    page->setPage(2);
    // Of the three calls so far only the first setPage(2) changed anything; repeating a value does
    // not notify.
    QCOMPARE(pageChanges, 1);
    page->setPage(3);
    // Setting a filter to the value it already has must not throw the user back to page 1, so page
    // 3 stays.
    filters->setStatus(std::nullopt); // the current one
    QCOMPARE(container.read(ordersPageProvider), 3);
    QCOMPARE(filterChanges, 0);
    filters->setStatus(OrderStatus::quote);
    // A real filter change returns to page 1, because page 3 of the former list may not exist in
    // the new one.
    QCOMPARE(container.read(ordersPageProvider), 1);
    page->setPage(2);
    // An empty search is not the same as none, so this counts as a change and resets the page as
    // well.
    filters->setSearch(u""_s); // none before: a change
    QCOMPARE(container.read(ordersPageProvider), 1);
    QCOMPARE(container.read(ordersFiltersProvider), (OrdersFilters { OrderStatus::quote, u""_s }));
    QCOMPARE(filterChanges, 2);

    // Sign-out: no filters, page 1.
    page->setPage(4);
    // Clears what belongs to the signed-in user, so the next one does not start with the former
    // page and filters.
    invalidateTenantScopedProviders(container);
    QCOMPARE(container.read(ordersPageProvider), 1);
    QCOMPARE(container.read(ordersFiltersProvider), OrdersFilters {});

    const auto first
        = std::dynamic_pointer_cast<OrdersRepositoryImpl>(container.read(ordersRepositoryProvider));
    // Undecided connectivity counts as online.
    QVERIFY(first && !first->isOffline());
    // Completing with false makes the provider build a new repository. The object handed out
    // earlier keeps its mode, so callers have to read the provider again to get the offline one.
    online.complete(false);
    const auto second
        = std::dynamic_pointer_cast<OrdersRepositoryImpl>(container.read(ordersRepositoryProvider));
    QVERIFY(second && second != first && second->isOffline());
}

LAPIDOR_TEST_MAIN(TestOrdersRepository)
} // namespace tst_orders_repository
#include "tst_orders_repository.moc"
