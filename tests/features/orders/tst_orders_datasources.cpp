/*
 * Checks how orders travel between the app and the server and between the app and its SQLite
 * cache. One group of tests calls the backend datasource against scripted HTTP replies, then
 * inspects the recorded requests and the mapped orders. The other group writes through the local
 * datasource or straight into the database file, then compares lists, queue rows and cached JSON,
 * often through a second raw SQLite handle. Each test starts from a newly opened backend and
 * database, and the cleanup after it also checks that no unexpected request was made. Helpers at
 * the top build small JSON objects that tests change key by key.
 */
#include "core/network/backend_api_client.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/storage/secure_storage_keys.h"
#include "core/utils/errors.h"
#include "features/orders/data/orders_backend_datasource.h"
#include "features/orders/data/orders_local_datasource.h"
#include "support/backend_database_fixture.h"
#include "support/database_file.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <QTemporaryDir>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <limits>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_orders_datasources {

namespace {

const QString token = u"access-1"_s;

Json customerJson(const QString &id, const QString &name)
{
    return Json { { "id", id }, { "fullName", name }, { "createdAt", "2024-01-05T10:00:00Z" },
        { "updatedAt", "2024-01-06T10:00:00Z" } };
}

// The customer is fixed to c1, whichever order the deceased is put into.
Json deceasedJson(const QString &id, const QString &name)
{
    return Json { { "id", id }, { "customerId", "c1" }, { "fullName", name },
        { "createdAt", "2024-01-05T10:00:00Z" }, { "updatedAt", "2024-01-06T10:00:00Z" } };
}

// The one date given fills both createdAt and updatedAt, so the two are equal in an order built
// here. The arguments are positional: to set a date, a caller must also spell out customer, status
// and number.
Json orderJson(const QString &id, const QString &customerId = u"c1"_s,
    const QString &status = u"NEW"_s, const QString &number = u"ORD-1001"_s,
    const QString &createdAt = u"2024-02-01T10:00:00Z"_s)
{
    return Json { { "id", id }, { "orderNumber", number }, { "customerId", customerId },
        { "status", status }, { "createdAt", createdAt }, { "updatedAt", createdAt } };
}

// A line as the server sends it: numbers as decimal text.
Json serverLineJson(const QString &id)
{
    // The amounts agree with each other: 2 × 450.50 less no discount is 901.00. Tests that read
    // this line back expect the numbers 2.0, 450.5 and 901.0.
    return Json { { "id", id }, { "orderId", "o1" }, { "catalogItemId", "cat-1" },
        { "code", "PM-11-1" }, { "name", "Стела" }, { "uom", "pcs" }, { "qty", "2" },
        { "unitPrice", "450.50" }, { "totalPrice", "901.00" }, { "discount", "0" },
        { "costPrice", nullptr } };
}

// Takes the object by value, so the caller's JSON stays as it was and can be reused for a second
// variant. The key is added when missing and overwritten when present.
Json with(Json json, const char *key, Json value)
{
    json[key] = std::move(value);
    return json;
}

// Joins the ids in list order, so one string comparison checks members, order and count together.
// An empty list gives an empty string.
template <typename Record> QString idsOf(const QList<Record> &records)
{
    QStringList ids;
    for (const Record &record : records)
        ids.append(record.id);
    return ids.join(u',');
}

// Runs the task and turns its outcome into text, dropping any result. A task that succeeds gives
// "no failure", so a missing exception shows up as a readable mismatch in the comparison.
template <typename T> QString failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const ArgumentError &e) {
        // This handler stands before the general one so that an ArgumentError keeps its prefix and
        // its own message, which the tests compare whole.
        return u"ArgumentError: "_s + e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return u"no failure"_s;
}

} // namespace

// Qt Test calls init and cleanup around each test function, and once more for each data row where
// a function has a partner ending in _data. The fixture base supplies the fake backend, the
// client, the database, its path and the clock. Since the class has Q_OBJECT inside a .cpp file,
// the .moc include at the end is needed for it to link.
class TestOrdersDatasources : public QObject, private BackendDatabaseFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void backendPathsAndBodies();
    void lineBodies_data();
    void lineBodies();
    void orderReplyMapping_data();
    void orderReplyMapping();
    void listEntriesAndLines();

    void cachedFilters_data();
    void cachedFilters();
    void malformedRows();
    void upgradedFileListsItsRows();
    void cachedDeceased_data();
    void cachedDeceased();
    void queuePayloadsInTheFile();
    void refusedWritesLeaveNothing();

private:
    // Writes through the database and not through OrdersLocalDatasource, so a test can place rows
    // that the datasource's own writes need not produce. Text that is not valid JSON can't go
    // through here, because the value is dumped from a Json object.
    void cacheRow(const QString &type, const QString &id, const Json &json)
    {
        runTask(m_database->upsertCachedEntity(type, id, jsonDumpString(json)));
    }

    // Built on the fixture's database in init and released in cleanup before that database is
    // closed.
    std::shared_ptr<OrdersLocalDatasource> m_local;
};

void TestOrdersDatasources::init()
{
    QVERIFY(openBackendAndDatabase(token));
    m_local = std::make_shared<OrdersLocalDatasource>(m_database);
}

void TestOrdersDatasources::cleanup()
{
    // Catches requests that a test did not expect but also did not look for itself, for example
    // one to a wrongly encoded path. The null check lets cleanup run without a backend.
    if (m_backend)
        QCOMPARE(m_backend->unexpectedRequests(), QStringList());
    m_local.reset();
    closeBackendAndDatabase();
}

// Makes one call after another and then checks the recorded requests by index, so the order of the
// calls below is part of the test. A call inserted in the middle shifts every later index.
void TestOrdersDatasources::backendPathsAndBodies()
{
    // The counters fit together: 51 orders at 50 a page make 2 pages, and the second page holds
    // the one order left over.
    const Json page { { "orders", Json::array({ orderJson(u"o1"_s) }) }, { "page", 2 },
        { "pageSize", 50 }, { "total", 51 }, { "pages", 2 } };
    m_backend->on(u"GET"_s, "/api/orders", FakeReply::json(page));
    // The ids contain characters with a meaning in URLs, and the routes are registered in encoded
    // form: / as %2F, space as %20, # as %23 and ? as %3F. An id put into the path as it stands
    // would miss its route.
    m_backend->on(u"GET"_s, "/api/orders/a%2Fb", FakeReply::json(orderJson(u"a/b"_s)));
    m_backend->on(u"POST"_s, "/api/orders", FakeReply::json(orderJson(u"n1"_s)));
    m_backend->on(u"PUT"_s, "/api/orders/o%201", FakeReply::json(orderJson(u"o 1"_s)));
    m_backend->on(u"DELETE"_s, "/api/orders/o%231", FakeReply::empty(204));
    m_backend->on(u"PUT"_s, "/api/orders/o1/status",
        FakeReply::json(orderJson(u"o1"_s, u"c1"_s, u"DELIVERY"_s)));
    m_backend->on(u"PUT"_s, "/api/orders/o1/progress", FakeReply::json(orderJson(u"o1"_s)));
    m_backend->on(u"POST"_s, "/api/orders/o%3F1/items", FakeReply::json(serverLineJson(u"l1"_s)));
    m_backend->on(u"PUT"_s, "/api/orders/items/l%2F1", FakeReply::json(serverLineJson(u"l/1"_s)));
    // An empty 200 must be accepted for a deletion just as the empty 204 above.
    m_backend->on(u"DELETE"_s, "/api/orders/items/offline-1", FakeReply::empty(200));

    OrdersBackendDatasource datasource(m_client);
    // An empty search counts as no search: the query checked below has only page and pageSize.
    runTask(datasource.getOrders(std::nullopt, u""_s, std::nullopt, 1, 20));
    const OrderListResponse listed
        = runTask(datasource.getOrders(OrderStatus::completed, u"ORD 1"_s, u"c/1"_s, 2, 50));
    QCOMPARE(idsOf(listed.orders), u"o1"_s);
    QCOMPARE(listed.total, 51);
    QCOMPARE(runTask(datasource.getOrder(u"a/b"_s)).id, u"a/b"_s);
    // The id sent differs from the id in the reply, which shows that the returned order is read
    // from the reply and not from the payload.
    const CreateOrderDto payload { .id = u"6f1c-uuid"_s, .customerId = u"c1"_s };
    QCOMPARE(runTask(datasource.createOrder(payload)).id, u"n1"_s);
    runTask(datasource.updateOrder(u"o 1"_s, Json { { "notes", nullptr }, { "id", "x" } }));
    runTask(datasource.deleteOrder(u"o#1"_s));
    // OrderStatus::ready is DELIVERY on the wire. This line checks the reading direction, and the
    // body of request 6 checks the writing one.
    QVERIFY(runTask(datasource.updateStatus(u"o1"_s, OrderStatus::ready)).status
        == OrderStatus::ready);
    runTask(datasource.updateProgress(u"o1"_s, u"Гравировка"_s, 0.75));
    // The value comes from the reply, where qty is the text "2". The same holds for the next call:
    // it sends a quantity of 3 and still reads unitPrice 450.5 from the reply.
    QCOMPARE(runTask(datasource.addOrderItem(u"o?1"_s, { .catalogItemId = u"cat-1"_s })).qty, 2.0);
    QCOMPARE(runTask(datasource.updateOrderItem(u"l/1"_s, Json { { "qty", 3 } })).unitPrice, 450.5);
    runTask(datasource.deleteOrderItem(u"offline-1"_s));

    const QList<RecordedRequest> requests = m_backend->requests();
    // Two lists, one read, then create, update, delete, status, progress, and three calls for
    // lines: indexes 0 to 10.
    QCOMPARE(requests.size(), 11);
    QCOMPARE(requests[0].rawQuery, u"page=1&pageSize=20"_s);
    QStringList query;
    // The pairs are compared decoded, hence the plain space in "ORD 1" and the plain slash in
    // "c/1". Joining them also fixes the order of the parameters.
    for (const auto &[key, value] : requests[1].query)
        query.append(key + u'=' + value);
    QCOMPARE(
        query.join(u'&'), u"status=ACT_SIGNED&search=ORD 1&customerId=c/1&page=2&pageSize=50"_s);
    // The creation keeps every key, nulls included, and the client's id.
    QCOMPARE(requests[3].json(), payload.toJson());
    // The eight keys are id, customerId, deceasedId, address, cemetery, desiredDate, currency and
    // notes.
    QCOMPARE(requests[3].json().size(), size_t(8));
    // An order update goes out as given, with its null and its id, unlike an update of a line,
    // which is filtered and renamed.
    QCOMPARE(requests[4].json(), (Json { { "notes", nullptr }, { "id", "x" } }));
    QCOMPARE(requests[6].json(), (Json { { "status", "DELIVERY" } }));
    QCOMPARE(requests[7].body, R"({"stage":"Гравировка","percent":0.75})"_ba);
    QCOMPARE(requests[9].json(), (Json { { "quantity", 3 } }));
}

void TestOrdersDatasources::lineBodies_data()
{
    QTest::addColumn<bool>("add");
    QTest::addColumn<QByteArray>("input"); // an AddOrderItemDto's JSON, or the update map
    QTest::addColumn<QByteArray>("body");

    // Of the twelve keys given, three are sent. The quantity turns from 2 into 2.0 because it
    // passes through the DTO, which holds it as a double.
    QTest::newRow("catalogue line: no free-line keys, no empty portraits, never costPrice")
        << true << R"({"catalogItemId":"cat-1","quantity":2,"customPrice":null,"notes":"угол",
              "code":"PM","name":"Стела","uom":"pcs","unitPrice":10,"costPrice":7,
              "engravingPortraits":[],"engravingLetters":null,"engravingElements":null})"_ba
        << R"({"catalogItemId":"cat-1","quantity":2.0,"notes":"угол"})"_ba;
    // The zeros for unitPrice and engravingElements are sent, so zero is not treated as absent.
    // The missing code, in contrast, is left out rather than sent as null.
    QTest::newRow("free line without code: uom and unitPrice always")
        << true << R"({"catalogItemId":"custom:cfg-engraving","quantity":1,"customPrice":90,
              "name":"Гравировка","uom":"set","unitPrice":0,"engravingPortraits":["30×40"],
              "engravingLetters":120,"engravingElements":0})"_ba
        << R"({"catalogItemId":"custom:cfg-engraving","quantity":1.0,"customPrice":90.0,
              "name":"Гравировка","uom":"set","unitPrice":0.0,"engravingPortraits":["30×40"],
              "engravingLetters":120,"engravingElements":0})"_ba;
    QTest::newRow("update: unitPrice is the custom price") << false << R"({"unitPrice":12})"_ba
                                                           << R"({"customPrice":12})"_ba;
    // The preferred name wins wherever it stands: qty comes last here and still beats quantity, so
    // 3 is sent and not 5. For the price, customPrice 2 beats unitPrice 1.
    QTest::newRow("update: qty wins over quantity, customPrice over unitPrice")
        << false << R"({"unitPrice":1,"quantity":5,"customPrice":2,"qty":3})"_ba
        << R"({"quantity":3,"customPrice":2})"_ba;
    QTest::newRow("update: a null qty gives way to quantity")
        << false << R"({"qty":null,"quantity":4})"_ba
        << R"({"quantity":4})"_ba;
    // Null has two meanings here. For notes and engravingLetters it is sent on as null, while for
    // discount the key is dropped. The body also puts notes first although the input has the
    // letters first.
    QTest::newRow("update: null notes clear, null discount is not sent, others dropped")
        << false
        << R"({"engravingLetters":null,"discount":null,"notes":null,"name":"x","orderId":"o1"})"_ba
        << R"({"notes":null,"engravingLetters":null})"_ba;
    // A list holding one empty string is not an empty list and is sent. Whole numbers stay 5 and
    // 2, since an update map does not pass through a DTO. The unknown key total is dropped.
    QTest::newRow("update: discount and signs in the fixed order")
        << false << R"({"engravingElements":2,"engravingPortraits":[""],"discount":5,"total":9})"_ba
        << R"({"discount":5,"engravingPortraits":[""],"engravingElements":2})"_ba;
}

void TestOrdersDatasources::lineBodies()
{
    QFETCH(bool, add);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, body);

    // Both routes are registered for each row, though a row uses just one; the count of one
    // request below confirms that.
    m_backend->on(u"POST"_s, "/api/orders/o1/items", FakeReply::json(serverLineJson(u"l1"_s)));
    m_backend->on(u"PUT"_s, "/api/orders/items/l1", FakeReply::json(serverLineJson(u"l1"_s)));
    OrdersBackendDatasource datasource(m_client);
    // An addition is read through the DTO, while an update passes the raw map. That is why bodies
    // of additions expect 2.0 and bodies of updates expect 3.
    if (add)
        runTask(datasource.addOrderItem(u"o1"_s, AddOrderItemDto::fromJson(jsonParse(input))));
    else
        runTask(datasource.updateOrderItem(u"l1"_s, jsonParse(input)));
    QCOMPARE(m_backend->requests().size(), 1);
    // Parsing and dumping the expected text removes the line breaks of the raw literals but keeps
    // key order and number form, so the comparison still covers both.
    QCOMPARE(m_backend->requests().constFirst().body, jsonDump(jsonParse(body)));
}

void TestOrdersDatasources::orderReplyMapping_data()
{
    QTest::addColumn<QByteArray>("changes"); // merged into an order reply
    // For a status row this is the enum name without its prefix. For amounts it is
    // total/cost/progress, with "none" for an absent amount. The word "fails" means that reading
    // must throw.
    QTest::addColumn<QString>("expected"); // what the read gives, or its failure

    QTest::newRow("INSTALLATION") << R"({"status":"INSTALLATION"})"_ba << u"installing"_s;
    // Both spellings, INSTALLATION and INSTALLING, read as the same status.
    QTest::newRow("INSTALLING sent back") << R"({"status":"INSTALLING"})"_ba << u"installing"_s;
    QTest::newRow("IN_PROGRESS") << R"({"status":"IN_PROGRESS"})"_ba << u"producing"_s;
    QTest::newRow("ACT_SIGNED") << R"({"status":"ACT_SIGNED"})"_ba << u"completed"_s;
    QTest::newRow("unknown status") << R"({"status":"SHIPPED"})"_ba << u"fails"_s;
    QTest::newRow("lower-case status") << R"({"status":"new"})"_ba << u"fails"_s;
    QTest::newRow("amounts as text with blanks")
        << R"({"totalAmount":" 1250.50 ","costAmount":"800","progress":"0.5"})"_ba
        << u"1250.5/800/0.5"_s;
    // The reply has no costAmount, so the middle part is "none" and not 0.
    QTest::newRow("amounts as numbers")
        << R"({"totalAmount":12,"progress":1})"_ba << u"12/none/1"_s;
    QTest::newRow("text that is no number") << R"({"totalAmount":"12 BYN"})"_ba << u"fails"_s;
    // The C function strtod accepts nan, inf and 0x10, so a reading based on it alone would let
    // this row and the next two through.
    QTest::newRow("nan is no number") << R"({"totalAmount":"nan"})"_ba << u"fails"_s;
    QTest::newRow("inf is no number") << R"({"costAmount":"inf"})"_ba << u"fails"_s;
    QTest::newRow("hex is no number") << R"({"progress":"0x10"})"_ba << u"fails"_s;
    QTest::newRow("comma is no point") << R"({"totalAmount":"12,5"})"_ba << u"fails"_s;
}

void TestOrdersDatasources::orderReplyMapping()
{
    QFETCH(QByteArray, changes);
    QFETCH(QString, expected);

    Json reply = orderJson(u"o1"_s);
    // Overwrites keys such as status in the base order and adds the amounts, which the base order
    // lacks.
    reply.update(jsonParse(changes));
    m_backend->on(u"GET"_s, "/api/orders/o1", FakeReply::json(reply));
    OrdersBackendDatasource datasource(m_client);

    // A bad value makes the whole read throw; it is not replaced by a default or by an absent
    // amount.
    if (expected == u"fails"_s) {
        QVERIFY_THROWS_EXCEPTION(std::exception, runTask(datasource.getOrder(u"o1"_s)));
        return;
    }
    const Order order = runTask(datasource.getOrder(u"o1"_s));
    // The branch is chosen by the row's own JSON: a row that names a status is checked for the
    // status alone.
    if (changes.contains("status")) {
        QCOMPARE(toString(order.status), u"OrderStatus."_s + expected);
        // The pull caches the same mapping, read and written back.
        QCOMPARE(Order::fromJson(mapServerOrder(reply)).toJson()["status"],
            Json(orderStatusWireName(order.status)));
        return;
    }
    // QString::number prints up to six significant digits without trailing zeros, so the text "
    // 1250.50 " comes out as 1250.5 and "800" as 800.
    const auto text
        = [](std::optional<double> value) { return value ? QString::number(*value) : u"none"_s; };
    QCOMPARE(text(order.totalAmount) + u'/' + text(order.costAmount) + u'/'
            + QString::number(order.progress),
        expected);
}

void TestOrdersDatasources::listEntriesAndLines()
{
    Json entry = orderJson(u"o1"_s);
    // A customer inside a list entry may come without createdAt and with a null updatedAt. Reading
    // then takes the order's own times, as the checks on customer below show.
    entry["customer"] = Json { { "id", "c1" }, { "fullName", "Анна" }, { "updatedAt", nullptr } };
    entry["deceasedId"] = "d1";
    entry["deceased"] = deceasedJson(u"d1"_s, u"Иван"_s);
    Json freeLine = serverLineJson(u"l1"_s);
    // A free line arrives without catalogItemId and carries its reference in customRef, which is
    // then read as the catalogItemId.
    freeLine.erase("catalogItemId");
    freeLine["customRef"] = "custom:cfg-engraving";
    // When both references are present, catalogItemId wins and customRef is ignored. The nested
    // catalogItem holds nothing but an id and is left out of the line that is read.
    Json catalogueLine = with(serverLineJson(u"l2"_s), "catalogItem", Json { { "id", "cat-1" } });
    catalogueLine["customRef"] = "custom:ignored";
    entry["items"] = Json::array({ freeLine, catalogueLine });
    const Json page { { "orders", Json::array({ entry }) }, { "page", 1 }, { "pageSize", 20 },
        { "total", 1 }, { "pages", 1 } };
    // The replies are served in turn: the first list call gets the good page, the second gets one
    // whose orders is the text "none".
    m_backend->onSequence(u"GET"_s, "/api/orders",
        { FakeReply::json(page), FakeReply::json(with(page, "orders", "none")) });
    Json single = entry;
    // The single reply carries a complete customer, so this read does not depend on times borrowed
    // from the order.
    single["customer"] = customerJson(u"c1"_s, u"Анна"_s);
    m_backend->on(u"GET"_s, "/api/orders/o1", FakeReply::json(single));
    OrdersBackendDatasource datasource(m_client);

    const OrderListResponse listed
        = runTask(datasource.getOrders(std::nullopt, std::nullopt, std::nullopt, 1, 20));
    QCOMPARE(listed.orders.size(), 1);
    const Order &order = listed.orders.constFirst();
    QVERIFY(order.customer->createdAt == order.createdAt);
    QVERIFY(order.customer->updatedAt == order.updatedAt);
    // A list entry loses its deceased object but keeps deceasedId, so the link to the deceased is
    // not lost.
    QVERIFY(!order.deceased);
    QCOMPARE(order.deceasedId, u"d1"_s);
    QCOMPARE(order.items[0].catalogItemId, u"custom:cfg-engraving"_s);
    QCOMPARE(order.items[1].catalogItemId, u"cat-1"_s);
    QVERIFY(!order.items[1].catalogItem);
    QCOMPARE(order.items[0].totalPrice, 901.0);

    // Alone the same order keeps its deceased; the mapping works on a copy.
    QCOMPARE(runTask(datasource.getOrder(u"o1"_s)).deceased->fullName, u"Иван"_s);
    QVERIFY(mapServerOrder(entry, true) != entry);
    // In the source the quantity is still the text "2", although the order read from the same data
    // holds numbers.
    QCOMPARE(entry["items"][0]["qty"], Json("2"));

    // A page whose orders are no list has none; its counters still count.
    const OrderListResponse odd
        = runTask(datasource.getOrders(std::nullopt, std::nullopt, std::nullopt, 1, 20));
    QVERIFY(odd.orders.isEmpty());
    QCOMPARE(odd.total, 1);
}

void TestOrdersDatasources::cachedFilters_data()
{
    QTest::addColumn<QString>("customerId");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("ids");

    // The dates run from March 2024 for o2 down to November 2023 for upper. The hidden order
    // "gone" is missing from this list and from the rows below.
    QTest::newRow("all, newest first")
        << QString() << QString() << QString() << u"o2,o3,under,o1,percent,upper"_s;
    // Taken as a LIKE pattern, c_1 would also match the customer cx1 of o3 and, ignoring case, C_1
    // of upper.
    QTest::newRow("customer with _ is exact") << u"c_1"_s << QString() << QString() << u"under"_s;
    // As a pattern, c%1 would also match c1, cx1 and c_1.
    QTest::newRow("customer with % is exact") << u"c%1"_s << QString() << QString() << u"percent"_s;
    QTest::newRow("status is exact") << QString() << QString() << u"QUOTE"_s << u"o3"_s;
    QTest::newRow("customer and status") << u"c1"_s << QString() << u"NEW"_s << u"o2,o1"_s;
    // Finds o3 and o1 by order number. Order o2 has the same words in its notes and its customer's
    // name and must not appear.
    QTest::newRow("offline prefix, lower case, numbers only")
        << QString() << u"ord-off"_s << QString() << u"o3,o1"_s;
    QTest::newRow("search ignores case") << QString() << u"Ord-1002"_s << QString() << u"o2"_s;
    // An empty string is passed on as a filter and must change nothing, unlike a null column,
    // which stands for no filter given.
    QTest::newRow("empty search is none") << u"c1"_s << u""_s << QString() << u"o2,o1"_s;
    QTest::newRow("nothing") << u"c1"_s << QString() << u"CLOSED"_s << QString();
}

void TestOrdersDatasources::cachedFilters()
{
    QFETCH(QString, customerId);
    QFETCH(QString, search);
    QFETCH(QString, status);
    QFETCH(QString, ids);

    cacheRow(u"order"_s, u"o1"_s,
        orderJson(u"o1"_s, u"c1"_s, u"NEW"_s, u"ORD-OFFLINE-4f1c"_s, u"2024-01-01T10:00:00Z"_s));
    Json o2 = orderJson(u"o2"_s, u"c1"_s, u"NEW"_s, u"ORD-1002"_s, u"2024-03-01T10:00:00Z"_s);
    o2["customer"] = customerJson(u"c1"_s, u"Ord-Offline Иван"_s); // names are not searched
    o2["notes"] = "ORD-OFFLINE";
    cacheRow(u"order"_s, u"o2"_s, o2);
    cacheRow(u"order"_s, u"o3"_s,
        orderJson(u"o3"_s, u"cx1"_s, u"QUOTE"_s, u"ORD-OFFLINE-9a"_s, u"2024-02-15T10:00:00Z"_s));
    cacheRow(u"order"_s, u"under"_s,
        orderJson(u"under"_s, u"c_1"_s, u"NEW"_s, u"ORD-1"_s, u"2024-02-01T10:00:00Z"_s));
    cacheRow(u"order"_s, u"percent"_s,
        orderJson(u"percent"_s, u"c%1"_s, u"NEW"_s, u"ORD-2"_s, u"2023-12-01T10:00:00Z"_s));
    cacheRow(u"order"_s, u"upper"_s,
        orderJson(u"upper"_s, u"C_1"_s, u"NEW"_s, u"ORD-3"_s, u"2023-11-01T10:00:00Z"_s));
    // Marked deleted, while its number, customer and status would match several of the filters.
    cacheRow(u"order"_s, u"gone"_s,
        with(orderJson(u"gone"_s, u"c_1"_s, u"QUOTE"_s, u"ORD-OFFLINE-x"_s), "deleted", true));

    // From here on any warning fails the test, so none of these well-formed rows may be reported
    // as skipped.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    // The test is isNull and not isEmpty, so the row with an empty search hands over a real empty
    // string.
    const QList<Order> orders = runTask(
        m_local->getCachedOrders(customerId.isNull() ? std::nullopt : std::optional(customerId),
            search.isNull() ? std::nullopt : std::optional(search),
            status.isNull() ? std::nullopt : orderStatusFromString(status)));
    QCOMPARE(idsOf(orders), ids);
}

// Rows that can't be read are skipped with a warning each and a summary, and the readable order
// still comes back. Of the five rows, one is good, three are malformed and one is hidden.
void TestOrdersDatasources::malformedRows()
{
    cacheRow(u"order"_s, u"good"_s, orderJson(u"good"_s));
    // Valid JSON but an array, which gets its own message, while the next row is cut off and fails
    // in the parser.
    runTask(m_database->upsertCachedEntity(u"order"_s, u"list"_s, u"[1,2]"_s));
    runTask(m_database->upsertCachedEntity(u"order"_s, u"cut"_s, u"{\"id\":\"cut\","_s));
    // Amounts as text are accepted in server replies but not in the cache, which holds orders
    // already mapped to numbers.
    cacheRow(u"order"_s, u"text"_s, with(orderJson(u"text"_s), "totalAmount", "1250.50"));
    // The unknown status SHIPPED would make this row malformed, but it is marked deleted and
    // therefore passed over without a warning. It counts among the 5 rows, not among the 3
    // skipped.
    cacheRow(u"order"_s, u"hidden"_s,
        with(orderJson(u"hidden"_s, u"c1"_s, u"SHIPPED"_s), "deleted", true));

    const QString prefix
        = u"OrdersLocalDatasource.getCachedOrders: skipped malformed cached order id="_s;
    // ignoreMessage also demands the message: the test fails if an announced warning doesn't
    // appear. The two patterns after this one leave the end open, since the error's own wording
    // follows there.
    QTest::ignoreMessage(QtWarningMsg, (prefix + u"list (not a JSON object)"_s).toUtf8());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^"_s + prefix + u"cut: "_s));
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(u"^"_s + prefix + u"text: .*totalAmount"_s));
    QTest::ignoreMessage(
        QtWarningMsg, "OrdersLocalDatasource.getCachedOrders: skipped 3 of 5 cached order(s)");
    QCOMPARE(idsOf(runTask(m_local->getCachedOrders())), u"good"_s);

    QTest::ignoreMessage(QtWarningMsg,
        "OrdersLocalDatasource.getCachedOrder: skipped malformed cached order id=list (not a "
        "JSON object)");
    QVERIFY(!runTask(m_local->getCachedOrder(u"list"_s)));
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(u"^OrdersLocalDatasource.getCachedOrder: skipped malformed cached "
                           "order id=text: "_s));
    QVERIFY(!runTask(m_local->getCachedOrder(u"text"_s)));
    // Set only after the expected warnings. A hidden or missing order gives no value and must do
    // so silently.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    QVERIFY(!runTask(m_local->getCachedOrder(u"hidden"_s)));
    QVERIFY(!runTask(m_local->getCachedOrder(u"missing"_s)));
    QCOMPARE(runTask(m_local->getCachedOrder(u"good"_s))->id, u"good"_s);
}

// A file of the previous version keeps its rows; the lists index them once, on first use, and
// page them in SQL from then on. Rows written later are indexed as they are written.
void TestOrdersDatasources::upgradedFileListsItsRows()
{
    const QString path = m_dir->filePath(u"v2.db"_s);
    {
        // Builds the older file by hand. The block closes the statement and the raw handle before
        // AppDatabase opens the same path.
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec(
            R"(CREATE TABLE "cached_entities" ("entity_type" TEXT NOT NULL, "entity_id" TEXT NOT NULL, "json_data" TEXT NOT NULL, "synced_at" INTEGER NOT NULL, PRIMARY KEY ("entity_type", "entity_id")))");
        raw.exec(
            R"(CREATE TABLE "offline_queue" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "operation" TEXT NOT NULL, "entity_type" TEXT NOT NULL, "entity_id" TEXT NULL, "payload" TEXT NULL, "created_at" INTEGER NOT NULL, "synced" INTEGER NOT NULL DEFAULT 0 CHECK ("synced" IN (0, 1)), "error_message" TEXT NULL, "idempotency_key" TEXT NULL))");
        raw.exec(
            R"(CREATE TABLE "sync_metadata" ("entity_type" TEXT NOT NULL, "last_synced_at" INTEGER NOT NULL, PRIMARY KEY ("entity_type")))");
        SQLite::Statement insert(raw, "INSERT INTO cached_entities VALUES (?, ?, ?, 0)");
        const auto add = [&insert](const char *type, const char *id, const QString &json) {
            insert.bind(1, type);
            insert.bind(2, id);
            insert.bind(3, json.toStdString());
            insert.exec();
            // SQLite refuses new bindings on a statement that has run until it is reset, so
            // without this the second row would fail.
            insert.reset();
        };
        // Newest first: o4, o2, o3, o1 (o3 and o2 share their time: the store's order).
        add("order", "o1",
            jsonDumpString(
                orderJson(u"o1"_s, u"c1"_s, u"NEW"_s, u"ORD-1001"_s, u"2024-01-01T10:00:00Z"_s)));
        // The number is in lower case on purpose: the search "Ord-2" further down must find it
        // together with ORD-2004.
        add("order", "o2",
            jsonDumpString(
                orderJson(u"o2"_s, u"c1"_s, u"NEW"_s, u"ord-2002"_s, u"2024-03-01T10:00:00Z"_s)));
        // 13:00 at +03:00 is 10:00 UTC, the same moment as o2. Compared as text it would sort as
        // later and come before o2.
        add("order", "o3",
            jsonDumpString(orderJson(
                u"o3"_s, u"c2"_s, u"NEW"_s, u"ORD-2003"_s, u"2024-03-01T13:00:00+03:00"_s)));
        add("order", "o4",
            jsonDumpString(
                orderJson(u"o4"_s, u"c1"_s, u"QUOTE"_s, u"ORD-2004"_s, u"2024-04-01T10:00:00Z"_s)));
        // Has the latest date of all, so it would head the list if the deleted mark were ignored.
        add("order", "gone",
            jsonDumpString(with(
                orderJson(u"gone"_s, u"c1"_s, u"NEW"_s, u"ORD-2005"_s, u"2024-05-01T10:00:00Z"_s),
                "deleted", true)));
        add("order", "bad", jsonDumpString(with(orderJson(u"bad"_s), "totalAmount", "x")));
        add("customer", "c1", jsonDumpString(customerJson(u"c1"_s, u"Анна"_s)));
        // The version number in the file tells AppDatabase on opening that the tables are of the
        // older schema.
        raw.exec("PRAGMA user_version = 2");
    }
    auto database = std::make_shared<AppDatabase>(createDatabaseConnection(path), m_clock);
    OrdersLocalDatasource local(database);
    // Gives the ids of one page and the total of all matches in one string, for example "o2,o3 of
    // 4".
    const auto pageOf = [&](std::optional<QString> customer, std::optional<QString> search,
                            std::optional<OrderStatus> status, qint64 offset, qint64 limit) {
        const OrdersLocalDatasource::Page page
            = runTask(local.getCachedOrdersPage(customer, search, status, offset, limit));
        return idsOf(page.orders) + u" of "_s + QString::number(page.total);
    };

    const QString badRow = u"^OrdersLocalDatasource.getCachedOrders: skipped malformed cached "
                           "order id=bad: .*totalAmount"_s;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(badRow));
    // The six are o1 to o4, the deleted row and the bad one. The total of 4 leaves out the last
    // two.
    QTest::ignoreMessage(
        QtWarningMsg, "OrdersLocalDatasource.getCachedOrders: skipped 1 of 6 cached order(s)");
    // A limit of -1 means no limit. This first list is also what fills the index columns checked
    // next.
    QCOMPARE(pageOf(std::nullopt, std::nullopt, std::nullopt, 0, -1), u"o4,o2,o3,o1 of 4"_s);
    {
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(raw.execAndGet("PRAGMA user_version").getInt(), appDatabaseSchemaVersion);
        // Every row was indexed once; the customer waits for its own list.
        QCOMPARE(raw.execAndGet("SELECT count(*) FROM cached_entities WHERE list_state IS NULL "
                                "AND entity_type = 'order'")
                     .getInt(),
            0);
        QCOMPARE(raw.execAndGet("SELECT count(*) FROM cached_entities WHERE list_state IS NULL")
                     .getInt(),
            1);
    }

    // The malformed row is reported again on the second unfiltered list, even though the rows have
    // been indexed by then.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(badRow));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"skipped 1 of 6"_s));
    QCOMPARE(pageOf(std::nullopt, std::nullopt, std::nullopt, 1, 2), u"o2,o3 of 4"_s);
    // Warnings are forbidden from here, as no filter below matches the bad row: its number
    // ORD-1001 contains no 2, its customer is c1 and its status NEW.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    QCOMPARE(pageOf(u"c1"_s, u"Ord-2"_s, std::nullopt, 0, 10), u"o4,o2 of 2"_s);
    // Two NEW orders have a 2 in their number, o2 and o3. Offset 1 skips o2, while the total still
    // counts both.
    QCOMPARE(pageOf(std::nullopt, u"2"_s, OrderStatus::newOrder, 1, 10), u"o3 of 2"_s);
    // The offset lies past the only match, so the page is empty but the total stays 1.
    QCOMPARE(pageOf(u"c2"_s, std::nullopt, std::nullopt, 5, 10), u" of 1"_s);

    // A row written now is indexed in its write: a raw reader sees its columns at once.
    runTask(local.cacheOrder(local.wipeGuard(), u"o5"_s,
        orderJson(u"o5"_s, u"c9"_s, u"CONTRACT"_s, u"ORD-3005"_s, u"2025-01-01T00:00:00Z"_s)));
    {
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement row(raw,
            "SELECT list_state, owner_id, status, search_text "
            "FROM cached_entities WHERE entity_id = 'o5'");
        QVERIFY(row.executeStep());
        QCOMPARE(row.getColumn(0).getInt(), 1);
        QCOMPARE(row.getColumn(1).getString(), std::string("c9"));
        QCOMPARE(row.getColumn(2).getString(), std::string("CONTRACT"));
        // The search column holds the order number in lower case, which makes searches independent
        // of case.
        QCOMPARE(row.getColumn(3).getString(), std::string("ord-3005"));
    }
    QCOMPARE(pageOf(std::nullopt, std::nullopt, OrderStatus::contract, 0, 1), u"o5 of 1"_s);
}

void TestOrdersDatasources::cachedDeceased_data()
{
    // An empty array means that no deceased row is written at all, which differs from a row
    // holding the empty list "[]".
    QTest::addColumn<QByteArray>("row"); // the cached deceased row, empty for none
    QTest::addColumn<QString>("name"); // the deceased the order reads with, empty for none
    QTest::addColumn<QString>("warning");

    const QByteArray fresh = jsonDump(deceasedJson(u"d1"_s, u"Иван Петров"_s));
    QTest::newRow("cached copy wins") << fresh << u"Иван Петров"_s << QString();
    // The order carries a deceased of its own, yet a missing cache row removes it from the order
    // read: the cache row decides, not the embedded copy.
    QTest::newRow("missing is dropped") << QByteArray() << QString() << QString();
    QTest::newRow("hidden is dropped")
        << jsonDump(with(jsonParse(fresh), "deleted", true)) << QString() << QString();
    // Falls back to the embedded copy without a warning, whereas the two unreadable rows below
    // fall back with one.
    QTest::newRow("not an object leaves the order") << "[]"_ba << u"Иван"_s << QString();
    QTest::newRow("unreadable leaves the order")
        << jsonDump(with(jsonParse(fresh), "fullName", 5)) << u"Иван"_s
        << u"OrdersLocalDatasource: skipped malformed cached deceased id=d1: "_s;
    QTest::newRow("undecodable leaves the order")
        << "{\"id\":"_ba << u"Иван"_s
        << u"OrdersLocalDatasource: skipped malformed cached deceased id=d1: "_s;
}

void TestOrdersDatasources::cachedDeceased()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, name);
    QFETCH(QString, warning);

    Json order = orderJson(u"o1"_s);
    order["deceasedId"] = "d1";
    // The embedded name is the short "Иван" and the fresh cache row has "Иван Петров", so the name
    // that comes back tells which copy was used.
    order["deceased"] = deceasedJson(u"d1"_s, u"Иван"_s);
    cacheRow(u"order"_s, u"o1"_s, order);
    if (!row.isEmpty())
        runTask(m_database->upsertCachedEntity(u"deceased"_s, u"d1"_s, QString::fromUtf8(row)));

    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^"_s + warning));
    const std::optional<Order> read = runTask(m_local->getCachedOrder(u"o1"_s));
    QVERIFY(read);
    QCOMPARE(read->deceased ? read->deceased->fullName : QString(), name);
    // Lists leave the order as cached.
    QCOMPARE(runTask(m_local->getCachedOrders()).constFirst().deceased->fullName, u"Иван"_s);
}

void TestOrdersDatasources::queuePayloadsInTheFile()
{
    const WipeGuard guard = m_local->wipeGuard();
    // Its notes differ from those in the creation payload, which shows that the cached copy and
    // the queued change are stored separately.
    const Json copy = with(orderJson(u"A"_s), "notes", "offline copy");
    runTask(m_local->enqueueCreateOrder(
        guard, u"A"_s, { .id = u"A"_s, .customerId = u"c1"_s, .address = u"Минск"_s }, copy));
    runTask(m_local->enqueueUpdateOrder(guard, u"A"_s, Json { { "notes", "n" }, { "id", "A" } }));
    const AddOrderItemDto line { .catalogItemId = u"cat-1"_s, .quantity = 2, .costPrice = 7.5 };
    runTask(m_local->enqueueAddOrderItem(guard, u"A"_s, u"offline-1"_s, line));
    runTask(m_local->enqueueUpdateOrderItem(
        guard, u"A"_s, u"L"_s, Json { { "qty", 2 }, { "notes", nullptr } }));
    // The order id passed as an argument replaces the B inside the map and keeps that key's place.
    // In the change before, which has no orderId, it is appended at the end.
    runTask(m_local->enqueueUpdateOrderItem(
        guard, u"A"_s, u"L"_s, Json { { "orderId", "B" }, { "qty", 1 } }));
    runTask(m_local->enqueueDeleteOrderItem(guard, u"A"_s, u"offline-1"_s));
    runTask(m_local->enqueueUpdateStatus(guard, u"A"_s, OrderStatus::producing));
    runTask(m_local->enqueueUpdateProgress(
        guard, u"A"_s, u"Гравировка"_s, 0.75, with(copy, "progress", 0.75)));

    struct Expected
    {
        QString type, operation, entityId;
        QByteArray payload;
    };
    // Payloads are compared byte by byte, so key order counts. In the creation the id is null
    // although the DTO had A; the id is carried by the entity id column instead.
    const QList<Expected> expected {
        { u"order"_s, u"CREATE"_s, u"A"_s,
            R"({"id":null,"customerId":"c1","deceasedId":null,"address":"Минск","cemetery":null,"desiredDate":null,"currency":"BYN","notes":null})" },
        { u"order"_s, u"UPDATE"_s, u"A"_s, R"({"notes":"n","id":"A"})" },
        { u"order_item"_s, u"CREATE"_s, u"offline-1"_s,
            R"({"orderId":"A","data":)" + jsonDump(line.toJson()) + "}" },
        { u"order_item"_s, u"UPDATE"_s, u"L"_s, R"({"qty":2,"notes":null,"orderId":"A"})" },
        { u"order_item"_s, u"UPDATE"_s, u"L"_s, R"({"orderId":"A","qty":1})" },
        { u"order_item"_s, u"DELETE"_s, u"offline-1"_s, R"({"orderId":"A"})" },
        { u"order_status"_s, u"UPDATE"_s, u"A"_s, R"({"status":"PRODUCING"})" },
        { u"order_progress"_s, u"UPDATE"_s, u"A"_s, R"({"stage":"Гравировка","percent":0.75})" },
    };
    const QList<QueueFileRow> rows = readQueueRows(m_path);
    // Compared before the loop, which uses the same index for both lists.
    QCOMPARE(rows.size(), expected.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].entityType, expected[i].type);
        QCOMPARE(rows[i].operation, expected[i].operation);
        QCOMPARE(rows[i].entityId, expected[i].entityId);
        QCOMPARE(rows[i].payload->toUtf8(), expected[i].payload);
    }
    // A queued line keeps all twelve keys of the DTO's JSON, nulls included. The trimming seen in
    // the request bodies is not applied to the queue.
    QCOMPARE(jsonParse(rows[2].payload->toUtf8())["data"].size(), size_t(12));
    // The copy given with the last change is the cached order.
    QCOMPARE(readCachedJson(m_path, u"order"_s, u"A"_s), with(copy, "progress", 0.75));
    // Changes given without a copy add no cached order; the first and the last change both write
    // the single row A.
    QCOMPARE(countCachedRows(m_path, u"order"_s), 1);

    QVERIFY(runTask(m_local->hasQueuedOrderChange(u"A"_s)));
    QVERIFY(!runTask(m_local->hasQueuedOrderChange(u"B"_s)));
    // Changes of lines alone name their order too.
    runTask(m_database->clearAll());
    // clearAll makes earlier guards stale, so a fresh one is taken. This change has the line L as
    // its entity and names order B only in its payload, which is why B is found and L is not.
    runTask(m_local->enqueueDeleteOrderItem(m_local->wipeGuard(), u"B"_s, u"L"_s));
    QVERIFY(runTask(m_local->hasQueuedOrderChange(u"B"_s)));
    QVERIFY(!runTask(m_local->hasQueuedOrderChange(u"L"_s)));
}

void TestOrdersDatasources::refusedWritesLeaveNothing()
{
    // The cache write of an offline change fails: its queue row must not stay behind.
    {
        // The trigger, set through a second handle, makes every insert into the cache table fail
        // while the queue table stays writable.
        SQLite::Database file(m_path.toStdString(), SQLite::OPEN_READWRITE);
        file.exec("CREATE TRIGGER refuse BEFORE INSERT ON cached_entities "
                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    }
    const WipeGuard guard = m_local->wipeGuard();
    QVERIFY(failureOf(m_local->enqueueUpdateStatus(guard, u"A"_s, OrderStatus::quote,
                          orderJson(u"A"_s, u"c1"_s, u"QUOTE"_s)))
                .contains(u"disk full"_s));
    // The queue row and the cache row must be saved together or not at all. Otherwise a change
    // reported as failed would still wait in the queue.
    QCOMPARE(readQueueRows(m_path).size(), 0);
    {
        SQLite::Database file(m_path.toStdString(), SQLite::OPEN_READWRITE);
        // Removed so that the refusals below come from the argument checks and the guard, not from
        // the trigger.
        file.exec("DROP TRIGGER refuse");
    }

    // JSON has no way to write NaN as a number, so such a percent is refused as an argument.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QCOMPARE(failureOf(m_local->enqueueUpdateProgress(guard, u"A"_s, u"Монтаж"_s, nan)),
        u"ArgumentError: Non-finite progress percent"_s);
    // A stage made of blanks counts as empty.
    QCOMPARE(failureOf(m_local->enqueueUpdateProgress(guard, u"A"_s, u"  "_s, 0.5)),
        u"ArgumentError: Empty production stage"_s);
    // A line change needs its order's id as well as its own, since the order is found through the
    // payload.
    QCOMPARE(failureOf(m_local->enqueueDeleteOrderItem(guard, QString(), u"L"_s)),
        u"ArgumentError: Empty order id"_s);
    QCOMPARE(failureOf(m_local->enqueueAddOrderItem(guard, u"A"_s, QString(), {})),
        u"ArgumentError: Empty line id"_s);

    // A write begun before a sign-out wipe writes nothing after it.
    runTask(m_database->clearAll());
    // The guard was taken before clearAll, so it stands for the earlier state of the store. Both
    // an offline change and a plain cache write must refuse it.
    QVERIFY_THROWS_EXCEPTION(StoreWiped,
        runTask(
            m_local->enqueueUpdateStatus(guard, u"A"_s, OrderStatus::quote, orderJson(u"A"_s))));
    QVERIFY_THROWS_EXCEPTION(
        StoreWiped, runTask(m_local->cacheOrder(guard, u"A"_s, orderJson(u"A"_s))));
    QCOMPARE(readQueueRows(m_path).size(), 0);
    QCOMPARE(countCachedRows(m_path, u"order"_s), 0);
}

LAPIDOR_TEST_MAIN(TestOrdersDatasources)
} // namespace tst_orders_datasources
#include "tst_orders_datasources.moc"
