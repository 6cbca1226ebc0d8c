/*
 * Runs the sync service against a loopback HTTP server and a real database file, and checks what
 * reaches each side for orders, their lines and payments. A typical test queues operations or
 * prepares a feed, runs syncQueue() or syncCache() to its end, then compares the requests the
 * backend recorded, the orders OrderServer holds and the rows in the file. OrderServer answers by
 * changing its own map, so a later request sees the effect of an earlier one. Some tests register
 * a fixed reply over one of its routes to force a conflict or a timeout. The fixture must be open
 * before OrderServer registers its routes, which init() sees to.
 */
#include "core/network/backend_api_client.h"
#include "core/offline/database/app_database.h"
#include "core/offline/sync/sync_handlers.h"
#include "core/offline/sync/sync_service.h"
#include "features/orders/data/orders_backend_datasource.h"
#include "features/orders/data/orders_local_datasource.h"
#include "features/orders/data/orders_repository_impl.h"
#include "features/orders/domain/order.h"
#include "features/orders/domain/payment.h"
#include "support/backend_database_fixture.h"
#include "support/database_file.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/held_request.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QUrl>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <map>
#include <mutex>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_orders_sync {

namespace {

const QString token = u"access-1"_s;
const char *const stamp = "2026-03-01T10:00:00.000Z";

// An order as the server sends it: its own status names, amounts as decimal text.
Json serverOrder(const QString &id, const QString &status = u"NEW"_s,
    const Json &currency = "BYN")
{
    // Amounts are text here because the cached form holds numbers, and the pull test checks that
    // conversion. Tests that need lines push them into the empty items array.
    return Json { { "id", id }, { "orderNumber", "ORD-" + id.toStdString() },
        { "customerId", "c1" }, { "status", status }, { "currency", currency },
        { "totalAmount", "0.00" }, { "progress", 0 }, { "createdAt", stamp },
        { "updatedAt", stamp }, { "items", Json::array() } };
}

QString captured(const RecordedRequest &request, int index = 0)
{
    // Route patterns split on raw slashes, so an id is matched while still encoded and decoded
    // only afterwards: "o%2F1" fits [^/]+ and becomes "o/1", the key used in m_orders.
    return QUrl::fromPercentEncoding(request.captures.at(index).toUtf8());
}

FakeReply notFound()
{
    return FakeReply::json(Json { { "message", "not found" } }, 404);
}

// Orders and their lines on a loopback server that keeps what it is sent, enough of the real
// one for the replay: client-given order ids (409 when taken), server-made line ids, 404 for
// what it does not have. Its own gates are left out: the client's gates are what is tested.
class OrderServer
{
public:
    // Registers its routes on the backend, with handlers that capture this and so work on this
    // object's map. Every handler takes m_mutex before it touches the orders, because the test
    // body reads and seeds the same map.
    explicit OrderServer(FakeBackend &backend)
        : m_backend(&backend)
    {
        backend.on(u"POST"_s, "/api/orders", [this](const RecordedRequest &request) {
            const Json body = request.json();
            std::lock_guard lock(m_mutex);
            // The id is kept when the client gave one as a string, otherwise one is made. m_next
            // is shared with the line ids but moves only when an id is made here, so an order that
            // brings its own id leaves the first line as srv-line-1.
            const QString id = body.value("id", Json()).is_string()
                ? QString::fromStdString(body["id"].get<std::string>())
                : u"srv-order-%1"_s.arg(++m_next);
            // The check comes before the insert, so a repeated creation leaves the stored order
            // and the changes made to it untouched.
            if (m_orders.contains(id))
                return FakeReply::json(Json { { "message", "taken" } }, 409);
            Json order = serverOrder(id, u"NEW"_s, body.value("currency", Json("BYN")));
            order["customerId"] = body.value("customerId", Json(""));
            order["notes"] = body.value("notes", Json());
            m_orders[id] = order;
            return FakeReply::json(order, 201);
        });
        // Wraps the steps common to routes that name one order: lock, decode the id, look it up,
        // answer 404 if it is absent. The action then gets a reference to the stored order and
        // edits it in place. It runs with m_mutex already held, and std::mutex is not recursive,
        // so an action must not lock again or call seed() or order().
        const auto withOrder = [this](const QString &method, const char *pattern,
                                   std::function<FakeReply(Json &, const RecordedRequest &)> act) {
            // act is captured by value because the handler outlives this constructor, where the
            // parameter lives.
            m_backend->on(method, QRegularExpression(QString::fromLatin1(pattern)),
                [this, act](const RecordedRequest &request) {
                    std::lock_guard lock(m_mutex);
                    auto it = m_orders.find(captured(request));
                    return it == m_orders.end() ? notFound() : act(it->second, request);
                });
        };
        withOrder(u"GET"_s, "/api/orders/([^/]+)",
            [](Json &order, const RecordedRequest &) { return FakeReply::json(order); });
        withOrder(u"PUT"_s, "/api/orders/([^/]+)", [](Json &order, const RecordedRequest &request) {
            // The body is held in a named variable because items() only refers to it and the loop
            // needs it alive throughout.
            const Json changes = request.json();
            // A shallow merge: each key sent replaces the stored value, and a null is stored as
            // null instead of removing the key.
            for (const auto &[key, value] : changes.items())
                order[key] = value;
            return FakeReply::json(order);
        });
        // Deletion does not go through withOrder, since an action there sees only the order and
        // cannot erase it from the map. erase() returns 0 for an unknown id, which becomes the
        // 404.
        backend.on(u"DELETE"_s, QRegularExpression(u"/api/orders/([^/]+)"_s),
            [this](const RecordedRequest &request) {
                std::lock_guard lock(m_mutex);
                return m_orders.erase(captured(request)) ? FakeReply::empty(204) : notFound();
            });
        withOrder(u"PUT"_s, "/api/orders/([^/]+)/status",
            [](Json &order, const RecordedRequest &request) {
                order["status"] = request.json().at("status");
                return FakeReply::json(order);
            });
        withOrder(u"PUT"_s, "/api/orders/([^/]+)/progress",
            [](Json &order, const RecordedRequest &request) {
                order["progress"] = request.json().at("percent");
                order["productionStage"] = request.json().at("stage");
                return FakeReply::json(order);
            });
        withOrder(u"POST"_s, "/api/orders/([^/]+)/items",
            [this](Json &order, const RecordedRequest &request) {
                const Json body = request.json();
                // Line ids are numbered in order of arrival, so a test that adds two lines to an
                // order with its own id can expect srv-line-1 and then srv-line-2. The catalogue
                // id and quantity are read with at(), so a body without them throws instead of
                // giving a half-filled line.
                const Json line { { "id", u"srv-line-%1"_s.arg(++m_next).toStdString() },
                    { "orderId", order["id"] }, { "catalogItemId", body.at("catalogItemId") },
                    { "code", body.value("code", Json("PM-1")) },
                    { "name", body.value("name", Json("Стела")) }, { "uom", "pcs" },
                    { "qty", jsonDumpString(body.at("quantity")).toStdString() },
                    { "unitPrice", "100.00" }, { "totalPrice", "100.00" } };
                order["items"].push_back(line);
                return FakeReply::json(line, 201);
            });
        // Line routes carry no order id, so the handler searches the lines of every order for the
        // one named. The action gets the whole items array and an index, not the line itself, so
        // that DELETE can erase it.
        const auto withLine = [this](const QString &method,
                                  std::function<FakeReply(Json &, qsizetype)> act) {
            m_backend->on(method, QRegularExpression(u"/api/orders/items/([^/]+)"_s),
                [this, act](const RecordedRequest &request) {
                    std::lock_guard lock(m_mutex);
                    const std::string id = captured(request).toStdString();
                    for (auto &[orderId, order] : m_orders) {
                        Json &items = order["items"];
                        for (size_t i = 0; i < items.size(); ++i)
                            if (items[i]["id"] == id) {
                                // Passes the body to the action, whose signature has no request.
                                // It is set under the same lock the action runs in, so it belongs
                                // to the current request. An empty body, as a DELETE may have,
                                // becomes null and is not parsed.
                                m_lastLineBody = request.body.isEmpty() ? Json() : request.json();
                                // Returning at once matters after a DELETE, because the erase has
                                // shifted the indexes this loop was counting on.
                                return act(items, qsizetype(i));
                            }
                    }
                    return notFound();
                });
        };
        withLine(u"PUT"_s, [this](Json &items, qsizetype i) {
            Json &line = items[size_t(i)];
            // Only the quantity is applied; other fields are accepted and ignored here. Tests that
            // care about them compare the recorded request body instead.
            if (m_lastLineBody.contains("quantity"))
                line["qty"] = jsonDumpString(m_lastLineBody["quantity"]).toStdString();
            return FakeReply::json(line);
        });
        withLine(u"DELETE"_s, [](Json &items, qsizetype i) {
            items.erase(size_t(i));
            return FakeReply::empty(204);
        });
    }

    // Puts an order in place without a request, so it does not show up among the recorded ones. An
    // order already held under the same id is replaced.
    void seed(const Json &order)
    {
        std::lock_guard lock(m_mutex);
        m_orders[QString::fromStdString(order.at("id").get<std::string>())] = order;
    }

    std::optional<Json> order(const QString &id) const
    {
        std::lock_guard lock(m_mutex);
        auto it = m_orders.find(id);
        // Hands out a copy, so the caller can read it after the lock is released.
        return it == m_orders.end() ? std::nullopt : std::optional<Json>(it->second);
    }

private:
    FakeBackend *m_backend = nullptr;
    // Mutable so that the const order() can lock it. It guards the map, the counter and the last
    // line body.
    mutable std::mutex m_mutex;
    std::map<QString, Json> m_orders;
    int m_next = 0;
    Json m_lastLineBody;
};

// Collects one field from every line, in line order. Strings are taken as they are and other
// values are dumped as JSON, so the server's text "2" and a cached number 2.0 give "2" and "2.0",
// which lets a test see which form was stored.
QStringList linesOf(const Json &order, const char *key)
{
    QStringList values;
    for (const Json &line : order.at("items"))
        values.append(line.at(key).is_string() ? QString::fromStdString(line.at(key).get<std::string>())
                                               : jsonDumpString(line.at(key)));
    return values;
}

// Reads the keys of the queued creations straight from the file over its own read-only connection,
// in row order, which is the order they were queued in.
QStringList idempotencyKeysInFile(const QString &path)
{
    SQLite::Database file(path.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(file,
        "SELECT idempotency_key FROM offline_queue WHERE operation = 'CREATE' ORDER BY id");
    QStringList keys;
    while (query.executeStep())
        keys.append(QString::fromStdString(query.getColumn(0).getString()));
    return keys;
}

} // namespace

// The private base supplies the backend, client, clock, database and file path used below. A fresh
// set is opened before each test row and closed after it, so no row sees another's queue or
// requests.
class TestOrdersSync : public QObject, private BackendDatabaseFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void pullCachesOrdersAndPayments();
    void offlineOrderWithLinesReachesTheServer();
    void lineGatesReadTheLiveOrder_data();
    void lineGatesReadTheLiveOrder();
    void orderCreateConflict_data();
    void orderCreateConflict();
    void orderChangesAsSent();
    void timedOutCreationRepeatsItsRequest();
    void repeatedStatusChange_data();
    void repeatedStatusChange();

private:
    std::shared_ptr<SyncService> service() const
    {
        // Each call builds a new service over the same database and client, so what a test queued
        // earlier is found through the database and not through the service object.
        return std::make_shared<SyncService>(m_database, u"tenant-1"_s, m_client);
    }

    // Queues a row directly, bypassing the local datasource, so a test can choose the exact
    // payload a handler will read. An empty entityId is stored as no id and a missing payload as
    // none. The returned row id is the number in the error key, as in "queue_7" for row 7.
    qint64 enqueue(const QString &entityId, const QString &type, const QString &operation,
        const std::optional<Json> &payload)
    {
        return runTask(m_database->enqueueOperation(
            entityId.isEmpty() ? std::nullopt : std::optional<QString>(entityId), type, operation,
            payload ? std::optional<QString>(jsonDumpString(*payload)) : std::nullopt));
    }

    std::unique_ptr<OrderServer> m_server;
    std::shared_ptr<OrdersLocalDatasource> m_local;
};

void TestOrdersSync::init()
{
    // Must come first: the next two lines use the backend and the database it opens. On failure
    // QVERIFY leaves init() before they are touched.
    QVERIFY(openBackendAndDatabase(token));
    m_server = std::make_unique<OrderServer>(*m_backend);
    m_local = std::make_shared<OrdersLocalDatasource>(m_database);
}

void TestOrdersSync::cleanup()
{
    if (m_backend)
        QCOMPARE(m_backend->unexpectedRequests(), QStringList());
    m_local.reset();
    m_server.reset();
    closeBackendAndDatabase();
}

// The program's own handlers: every feed it pulls is answered, those of other features empty.
void TestOrdersSync::pullCachesOrdersAndPayments()
{
    // The catch-all lets a whole pull run without naming the other features' feeds. The orders and
    // payments feeds get their own replies below.
    m_backend->on(u"GET"_s, QRegularExpression(u"/api/.*sync.*"_s),
        FakeReply::json(Json { { "items", Json::array() }, { "hasMore", false } }));
    Json producing = serverOrder(u"o1"_s, u"IN_PROGRESS"_s);
    producing["totalAmount"] = "1250.50";
    producing["items"] = Json::array({ Json { { "id", "l1" }, { "orderId", "o1" },
        { "catalogItemId", nullptr }, { "customRef", "custom:frame" }, { "code", "" },
        { "name", "Рамка" }, { "uom", "pcs" }, { "qty", "2" }, { "unitPrice", "625.25" },
        { "totalPrice", "1250.50" } } });
    Json unknownStatus = serverOrder(u"o2"_s, u"SHIPPED"_s);
    m_backend->on(u"GET"_s, "/api/orders/sync",
        FakeReply::json(Json { { "items",
                                   Json::array({ producing, unknownStatus,
                                       Json { { "id", "gone" }, { "deleted", true } } }) },
            { "hasMore", false } }));
    const Json payment { { "id", "p1" }, { "orderId", "o1" }, { "amount", "300.10" },
        { "method", "CASH" }, { "status", "COMPLETED" }, { "currency", "usd" },
        { "paidAt", stamp }, { "createdAt", stamp }, { "updatedAt", stamp },
        { "order", { { "id", "o1" }, { "orderNumber", "ORD-o1" } } } };
    m_backend->on(u"GET"_s, "/api/finance/sync/payments",
        FakeReply::json(Json { { "items", Json::array({ payment }) }, { "hasMore", false } }));
    // The cached row gives the feed's deletion mark something to remove; without it the last check
    // on "gone" would pass even if deletions were ignored.
    runTask(m_database->upsertCachedEntity(u"order"_s, u"gone"_s, u"{}"_s));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"skipped malformed o2"_s));
    // Three entries came and one was bad, so the deletion mark counts towards the total but not as
    // skipped. An expected message that never arrives fails the test, so both lines also check the
    // warnings.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"order : skipped 1 of 3"_s));
    const SyncResult result = runTask(service()->syncCache());
    // One malformed order is dropped with a warning and does not turn the pull into a failed one.
    QVERIFY(!result.hasErrors);

    const std::optional<Json> order = readCachedJson(m_path, u"order"_s, u"o1"_s);
    QVERIFY(order);
    QCOMPARE(order->at("status"), Json("PRODUCING"));
    QCOMPARE(order->at("totalAmount"), Json(1250.5));
    // The feed sent catalogItemId as null with a customRef beside it; the cached line carries that
    // reference as its catalogItemId.
    QCOMPARE(linesOf(*order, "catalogItemId"), QStringList { u"custom:frame"_s });
    QCOMPARE(linesOf(*order, "qty"), QStringList { u"2.0"_s });
    QCOMPARE(Order::fromJson(*order).toJson(), *order); // the cached form reads back as it is
    QVERIFY(!readCachedJson(m_path, u"order"_s, u"o2"_s));
    QVERIFY(!readCachedJson(m_path, u"order"_s, u"gone"_s));

    const std::optional<Json> cachedPayment = readCachedJson(m_path, u"payment"_s, u"p1"_s);
    QVERIFY(cachedPayment);
    const Payment read = Payment::fromJson(*cachedPayment);
    QCOMPARE(read.amount, 300.1);
    QCOMPARE(read.orderNumber.value_or(QString()), u"ORD-o1"_s);
}

// An order made offline, given two lines; one line is then changed and deleted, the other
// changed; then the order moves on. Everything reaches the server in queue order, the lines by
// the ids the server gave them, and the cache follows those ids.
void TestOrdersSync::offlineOrderWithLinesReachesTheServer()
{
    const QString orderId = u"3f0c9a4e-order"_s;
    const QString lineA = u"offline-aaaa"_s;
    const QString lineB = u"offline-bbbb"_s;
    const WipeGuard guard = m_local->wipeGuard();
    // Builds the order snapshot stored along with each queued change, with the line ids it should
    // hold at that moment and the amount as a number, as the cache keeps it.
    const auto cached = [&](const QStringList &lines) {
        Json order = serverOrder(orderId);
        order["status"] = "NEW";
        order["totalAmount"] = 0.0;
        for (const QString &line : lines)
            order["items"].push_back(Json { { "id", line }, { "orderId", orderId } });
        return order;
    };
    CreateOrderDto create;
    create.customerId = u"c1"_s;
    create.notes = u"Гранит"_s;
    runTask(m_local->enqueueCreateOrder(guard, orderId, create, cached({})));
    AddOrderItemDto line { .catalogItemId = u"cat-1"_s, .quantity = 1 };
    runTask(m_local->enqueueAddOrderItem(guard, orderId, lineA, line, cached({ lineA })));
    line.catalogItemId = u"custom:фото"_s;
    line.name = u"Фото"_s;
    runTask(m_local->enqueueAddOrderItem(guard, orderId, lineB, line, cached({ lineA, lineB })));
    runTask(m_local->enqueueUpdateOrderItem(
        guard, orderId, lineA, Json { { "qty", 3 } }, cached({ lineA, lineB })));
    runTask(m_local->enqueueDeleteOrderItem(guard, orderId, lineA, cached({ lineB })));
    runTask(m_local->enqueueUpdateOrderItem(
        guard, orderId, lineB, Json { { "qty", 2 } }, cached({ lineB })));
    runTask(m_local->enqueueUpdateStatus(guard, orderId, OrderStatus::producing));
    runTask(m_local->enqueueUpdateProgress(guard, orderId, u"Распил"_s, 0.25));

    const SyncResult result = runTask(service()->syncQueue());
    // The extra parentheses keep the comma in the template arguments from splitting the macro's
    // arguments.
    QCOMPARE(result.errors, (QMap<QString, QString> {}));
    // One creation, two added lines, two changes and a delete, a status and a progress: eight
    // rows, all sent in a single run.
    QCOMPARE(result.synced, 8);

    const std::optional<Json> onServer = m_server->order(orderId);
    QVERIFY(onServer);
    QCOMPARE(linesOf(*onServer, "id"), QStringList { u"srv-line-2"_s });
    // Line B was added with quantity 1 and then changed to 2. The queued "qty" must go out as
    // "quantity", the only name the fake server applies, or this would still read "1".
    QCOMPARE(linesOf(*onServer, "qty"), QStringList { u"2"_s });
    QCOMPARE(onServer->at("status"), Json("IN_PROGRESS"));
    QCOMPARE(onServer->at("productionStage"), Json("Распил"));
    QCOMPARE(onServer->at("notes"), Json("Гранит"));
    QCOMPARE(m_backend->requests(u"DELETE"_s, u"/api/orders/items/srv-line-1"_s).size(), 1);
    // A temporary line id in any path would mean a later row was sent before it was given the
    // server's id.
    for (const RecordedRequest &request : m_backend->requests())
        QVERIFY2(!request.path.contains(u"offline-"_s), qPrintable(request.path));

    // Every creation carried its row's key, stored before the send.
    const QStringList keys = idempotencyKeysInFile(m_path);
    QStringList sent;
    for (const RecordedRequest &request : m_backend->requests())
        if (request.method == u"POST"_s)
            sent.append(QString::fromUtf8(request.header("Idempotency-Key")));
    QCOMPARE(sent, keys);
    // In Qt a null QString equals an empty one, so this catches a row stored without a key even
    // when both lists agree.
    QVERIFY(!keys.contains(QString()));

    // The later rows and the cached order name the server's lines.
    const QList<QueueFileRow> rows = readQueueRows(m_path);
    // Rows count from 0 in queue order: 0 to 2 are the creations, 3 and 4 the change and delete of
    // line A, 5 the change of line B.
    QCOMPARE(rows.at(3).entityId, u"srv-line-1"_s);
    QCOMPARE(rows.at(4).entityId, u"srv-line-1"_s);
    QCOMPARE(rows.at(5).entityId, u"srv-line-2"_s);
    const std::optional<Json> cachedOrder = readCachedJson(m_path, u"order"_s, orderId);
    QVERIFY(cachedOrder);
    QCOMPARE(linesOf(*cachedOrder, "id"), QStringList { u"srv-line-2"_s });
}

void TestOrdersSync::lineGatesReadTheLiveOrder_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("serverStatus");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("refusal"); // empty: the change is sent

    QTest::newRow("add to a new BYN order") << u"CREATE"_s << u"NEW"_s << u"BYN"_s << QString();
    QTest::newRow("add, empty currency counts as BYN")
        << u"CREATE"_s << u"CONTRACT"_s << u""_s << QString();
    QTest::newRow("add to a prepaid order")
        << u"CREATE"_s << u"PREPAID"_s << u"BYN"_s
        << u"Заказ в статусе «Предоплата» закрыт: позиции не редактируются (orderId=o1, "
           "gate=item-add)"_s;
    QTest::newRow("add to a EUR order")
        << u"CREATE"_s << u"QUOTE"_s << u"EUR"_s
        << u"Order currency mismatch for order o1: order is EUR, catalog prices are BYN"_s;
    // The server's name is mapped before the gate reads it.
    QTest::newRow("change on a delivered order")
        << u"UPDATE"_s << u"DELIVERY"_s << u"BYN"_s
        << u"Заказ в статусе «Готов» закрыт: позиции не редактируются (orderId=o1, "
           "gate=item-update)"_s;
    // Together with the EUR row above, this shows that the currency check stops only added lines;
    // changing a line on a EUR order still goes out.
    QTest::newRow("change on a EUR quote") << u"UPDATE"_s << u"QUOTE"_s << u"EUR"_s << QString();
    QTest::newRow("delete on a producing order")
        << u"DELETE"_s << u"IN_PROGRESS"_s << u"BYN"_s
        << u"Заказ в статусе «В производстве» закрыт: позиции не редактируются (orderId=o1, "
           "gate=item-delete)"_s;
}

void TestOrdersSync::lineGatesReadTheLiveOrder()
{
    QFETCH(QString, operation);
    QFETCH(QString, serverStatus);
    QFETCH(QString, currency);
    QFETCH(QString, refusal);
    Json order = serverOrder(u"o1"_s, serverStatus, currency);
    order["items"].push_back(Json { { "id", "l1" }, { "orderId", "o1" }, { "catalogItemId", "cat-1" },
        { "code", "PM-1" }, { "name", "Стела" }, { "uom", "pcs" }, { "qty", "1" },
        { "unitPrice", "100.00" }, { "totalPrice", "100.00" } });
    m_server->seed(order);
    const qint64 row = operation == u"CREATE"_s
        ? enqueue(u"offline-1"_s, u"order_item"_s, operation,
              Json { { "orderId", "o1" },
                  { "data", AddOrderItemDto { .catalogItemId = u"cat-1"_s, .quantity = 2 }.toJson() } })
        : enqueue(u"l1"_s, u"order_item"_s, operation,
              operation == u"UPDATE"_s ? Json { { "orderId", "o1" }, { "qty", 4 } }
                                       : Json { { "orderId", "o1" } });
    // Registered only for refusals, because an expected warning that does not come would fail the
    // rows where the change is sent.
    if (!refusal.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"rejected permanently"_s));

    const SyncResult result = runTask(service()->syncQueue());

    // Reads are left out, since fetching the live order to judge it changes nothing. A refused
    // line must leave this list empty, so the gate has to act before the send.
    const QStringList changes = [&] {
        QStringList sent;
        for (const RecordedRequest &request : m_backend->requests())
            if (request.method != u"GET"_s)
                sent.append(request.method + u' ' + request.path);
        return sent;
    }();
    if (refusal.isEmpty()) {
        QCOMPARE(result.synced, 1);
        QCOMPARE(changes.size(), 1);
        return;
    }
    QCOMPARE(result.rejected, 1);
    QVERIFY(changes.isEmpty());
    const QString error = result.errors.value(u"queue_%1"_s.arg(row));
    // Only the start is compared, so text may follow the refusal without breaking the test.
    QVERIFY2(error.startsWith(u"sync-rejected: "_s + refusal), qPrintable(error));
    QCOMPARE(linesOf(*m_server->order(u"o1"_s), "id"), QStringList { u"l1"_s });
}

void TestOrdersSync::orderCreateConflict_data()
{
    QTest::addColumn<bool>("alreadyThere");
    QTest::newRow("an earlier send went through") << true;
    QTest::newRow("the id belongs to nobody we know") << false;
}

// The server answers 409 to an order id it has; whether that is this order's earlier send is
// asked of the server.
void TestOrdersSync::orderCreateConflict()
{
    QFETCH(bool, alreadyThere);
    // Replaces the fake server's own creation route, so the 409 comes back even when no such order
    // was seeded. The two rows then differ only in what GET finds: the order, or a 404.
    m_backend->on(u"POST"_s, "/api/orders",
        FakeReply::json(Json { { "message", "Заказ с таким id уже существует" } }, 409));
    if (alreadyThere)
        m_server->seed(serverOrder(u"o1"_s));
    CreateOrderDto create;
    create.customerId = u"c1"_s;
    runTask(m_local->enqueueCreateOrder(m_local->wipeGuard(), u"o1"_s, create));
    if (!alreadyThere)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"rejected permanently"_s));

    const SyncResult result = runTask(service()->syncQueue());

    QCOMPARE(result.synced, alreadyThere ? 1 : 0);
    QCOMPARE(result.rejected, alreadyThere ? 0 : 1);
    const QList<RecordedRequest> posts = m_backend->requests(u"POST"_s, u"/api/orders"_s);
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first().json().at("id"), Json("o1"));
    QCOMPARE(posts.first().json().at("currency"), Json("BYN"));
    // Exactly one lookup settles the conflict in both rows, and the POST is not tried again.
    QCOMPARE(m_backend->requests(u"GET"_s, u"/api/orders/o1"_s).size(), 1);
}

// Paths, bodies and outcomes of the order's own changes.
void TestOrdersSync::orderChangesAsSent()
{
    // The slash in "o/1" and the space in "l 1" are there to prove that ids are encoded in paths;
    // a raw slash would split the id into two segments and miss the route.
    m_server->seed(serverOrder(u"o/1"_s));
    m_server->seed([] {
        Json order = serverOrder(u"o2"_s);
        order["items"].push_back(Json { { "id", "l 1" }, { "orderId", "o2" },
            { "catalogItemId", "cat-1" }, { "code", "PM-1" }, { "name", "Стела" },
            { "uom", "pcs" }, { "qty", "1" }, { "unitPrice", "100.00" },
            { "totalPrice", "100.00" } });
        return order;
    }());
    enqueue(u"o/1"_s, u"order"_s, u"UPDATE"_s,
        Json { { "id", "o/1" }, { "orderNumberLower", "ord-1" }, { "notes", "Ограда" },
            { "address", nullptr }, { "updatedAt", stamp } });
    enqueue(u"o/1"_s, u"order_status"_s, u"UPDATE"_s, Json { { "status", "COMPLETED" } });
    enqueue(u"o/1"_s, u"order_progress"_s, u"UPDATE"_s,
        Json { { "stage", " Гравировка" }, { "percent", 1 } });
    enqueue(u"l 1"_s, u"order_item"_s, u"UPDATE"_s,
        Json { { "orderId", "o2" }, { "engravingLetters", 0 }, { "notes", "Золото" } });
    // The order does not exist on the server, yet the row has to count among the six synced: a 404
    // on delete means the goal is already reached.
    enqueue(u"missing"_s, u"order"_s, u"DELETE"_s, std::nullopt);
    enqueue(u"o2"_s, u"order"_s, u"DELETE"_s, std::nullopt);

    const SyncResult result = runTask(service()->syncQueue());
    QCOMPARE(result.errors, (QMap<QString, QString> {}));
    QCOMPARE(result.synced, 6);

    // Returns the body only if the request went out exactly once. Otherwise it returns a text with
    // the count, which can never equal the expected object and shows up in the failure output.
    const auto bodyOf = [this](const QString &method, const QString &path) {
        const QList<RecordedRequest> sent = m_backend->requests(method, path);
        return sent.size() == 1 ? sent.first().json() : Json(u"%1 sent %2 times"_s.arg(path).arg(sent.size()).toStdString());
    };
    // Of the queued fields only notes and address are sent; id, orderNumberLower and updatedAt are
    // dropped. The null address must survive, because it clears the field and does not mean
    // "unchanged".
    QCOMPARE(bodyOf(u"PUT"_s, u"/api/orders/o%2F1"_s),
        (Json { { "notes", "Ограда" }, { "address", nullptr } }));
    QCOMPARE(bodyOf(u"PUT"_s, u"/api/orders/o%2F1/status"_s), (Json { { "status", "ACT_SIGNED" } }));
    // JSON numbers compare by value, so the queued 1 and the expected 1.0 are equal here whichever
    // form is sent.
    QCOMPARE(bodyOf(u"PUT"_s, u"/api/orders/o%2F1/progress"_s),
        (Json { { "stage", " Гравировка" }, { "percent", 1.0 } }));
    // Empty engraving signs clear all three fields.
    QCOMPARE(bodyOf(u"PUT"_s, u"/api/orders/items/l%201"_s),
        (Json { { "notes", "Золото" }, { "engravingPortraits", nullptr },
            { "engravingLetters", nullptr }, { "engravingElements", nullptr } }));
    QCOMPARE(m_backend->requests(u"DELETE"_s, u"/api/orders/missing"_s).size(), 1);
    QVERIFY(!m_server->order(u"o2"_s));
    QCOMPARE(m_server->order(u"o/1"_s)->at("status"), Json("ACT_SIGNED"));
}

// A creation whose answer never came is queued; its replay is the same request under the same
// key, which the server answers once.
void TestOrdersSync::timedOutCreationRepeatsItsRequest()
{
    const auto gate = std::make_shared<FakeGate>();
    // The sequence holds one reply, kept back by the gate, so the first POST never reaches the
    // fake server's own route. The replay does, and therefore meets no 409 and creates the order.
    m_backend->onSequence(
        u"POST"_s, "/api/orders", { FakeReply::json(Json::object()).heldBy(gate) });
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(u"^createOrder server unreachable, queued offline: "_s));
    const auto repo = std::make_shared<OrdersRepositoryImpl>(
        std::make_shared<OrdersBackendDatasource>(m_client), m_local, true, m_clock);
    CreateOrderDto create;
    create.customerId = u"c1"_s;
    create.notes = u"Ограда"_s;
    std::optional<Order> made;
    // The lambda captures nothing and takes everything as parameters, because the closure is gone
    // after this statement while the coroutine is still suspended. made is passed by reference and
    // is declared before driver, so it outlives the task.
    QCoro::Task<void> driver
        = [](auto repo, CreateOrderDto create, std::optional<Order> &made) -> QCoro::Task<void> {
        made = co_await repo->createOrder(create);
    }(repo, create, made);
    QVERIFY(timeOutWaitingRequest(*m_backend, *m_clock));
    // The repository must answer with an offline order while the reply is still held; the gate
    // opens only after that.
    QVERIFY(waitUntil([&] { return made.has_value(); }));
    gate->open();
    QVERIFY(made->orderNumber.startsWith(u"ORD-OFFLINE-"_s));

    const SyncResult result = runTask(service()->syncQueue());
    QCOMPARE(result.synced, 1);
    const QList<RecordedRequest> posts = m_backend->requests(u"POST"_s, u"/api/orders"_s);
    QCOMPARE(posts.size(), 2);
    QVERIFY(!posts[0].header("Idempotency-Key").isEmpty());
    QCOMPARE(posts[1].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
    // The bodies are compared as raw bytes, so the replay has to send the stored request and not
    // one rebuilt with other values or key order.
    QCOMPARE(posts[1].body, posts[0].body);
    QCOMPARE(posts[0].json().at("id"), toJson(made->id));
    QVERIFY(m_server->order(made->id));
}

void TestOrdersSync::repeatedStatusChange_data()
{
    QTest::addColumn<QString>("message"); // of the server's 409
    QTest::addColumn<bool>("done");

    QTest::newRow("already in the target status")
        << u"Заказ уже находится в статусе «Договор»."_s << true;
    QTest::newRow("already in another status")
        << u"Заказ уже находится в статусе «Новый»."_s << false;
    // This message also names the target status «Договор», so finding the label is not enough; the
    // text must say the order is already in it.
    QTest::newRow("another refusal")
        << u"Нельзя перевести заказ из «Закрыт» в «Договор»."_s << false;
}

// A status change sent twice (its first answer lost) is done, not failed.
void TestOrdersSync::repeatedStatusChange()
{
    QFETCH(QString, message);
    QFETCH(bool, done);

    m_backend->on(
        u"PUT"_s, "/api/orders/o1/status", FakeReply::json(Json { { "message", message } }, 409));
    enqueue(u"o1"_s, u"order_status"_s, u"UPDATE"_s, Json { { "status", "CONTRACT" } });
    if (!done)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"rejected permanently"_s));

    const SyncResult result = runTask(service()->syncQueue());
    QCOMPARE(result.synced, done ? 1 : 0);
    QCOMPARE(result.rejected, done ? 0 : 1);
    // Holds for both outcomes: a refused change is settled too and does not stay pending for
    // another try.
    QVERIFY(runTask(m_database->getPendingOperations()).isEmpty());
}

LAPIDOR_TEST_GUILESS_MAIN(TestOrdersSync)
} // namespace tst_orders_sync
#include "tst_orders_sync.moc"
