/*
 * Runs ProductionBackendDatasource against a fake HTTP backend and checks both the requests it
 * puts on the wire and the tasks, buckets or exceptions it hands back. A test registers canned
 * replies on m_backend, drives a datasource call through runTask, then compares the recorded
 * requests as text, so parameter order and JSON key order count too. init opens the fixture and
 * builds the datasource on its client; cleanup checks for unexpected requests, then releases the
 * datasource before the fixture closes. Replies are mostly built from one sample document, whose
 * fixed values many assertions repeat.
 */
#include "core/network/backend_api_client.h"
#include "core/utils/errors.h"
#include "features/tasks/data/production_backend_datasource.h"
#include "support/backend_database_fixture.h"
#include "support/fake_backend.h"
#include "support/run_task.h"

#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_production_datasource {

namespace {

const QString token = u"access-1"_s;
// The id part is one segment without a slash, so an id such as a/b fits it whole as a%2Fb.
const QRegularExpression anyTaskPath(u"/api/production/tasks/[^/]+"_s);

// A task document as the server sends it: nested order, process and assignee, no copied
// display fields, progress as text.
Json serverTask(const QString &id, const QString &status = u"PENDING"_s)
{
    // Assertions further down depend on these literals: progress "35" must come back as 35.0, and
    // 1024, c1 and the customer name are reachable through the nested order alone. Change them
    // together with the tests that compare them.
    return Json { { "id", id }, { "orderId", "o1" }, { "type", "ENGRAVING" },
        { "stage", "PENDING" }, { "status", status }, { "progress", "35" },
        { "order",
            { { "id", "o1" }, { "orderNumber", "1024" }, { "customerId", "c1" },
                { "customer", { { "fullName", "Петрова Анна" } } } } },
        { "process", { { "name", "Гравировка" } } }, { "assignee", { { "fullName", "Иван" } } },
        { "createdAt", "2024-05-01T09:00:00Z" }, { "updatedAt", "2024-05-02T09:00:00Z" } };
}

Json taskPage(const QStringList &ids, Json paging)
{
    // Starting from an explicit array makes an empty id list yield "items": [] instead of null,
    // which the empty-page case needs.
    Json items = Json::array();
    for (const QString &id : ids)
        items.push_back(serverTask(id));
    Json page { { "items", std::move(items) } };
    // Paging keys land at the top level beside items. A null paging value, as {} gives here,
    // iterates over nothing and leaves a page with items alone.
    for (const auto &[key, value] : paging.items())
        page[key] = value;
    return page;
}

QString queryOf(const RecordedRequest &request)
{
    // Values appear decoded, so an order id is written as o/1 2 in expectations, and the pairs
    // keep their recorded order.
    QStringList pairs;
    for (const auto &[key, value] : request.query)
        pairs += key + u'=' + value;
    return pairs.join(u'&');
}

// "PUT /api/production/tasks/t1 {body}" per request, one a line.
QString requestLines(const QList<RecordedRequest> &requests)
{
    QStringList lines;
    for (const RecordedRequest &request : requests) {
        // Unlike the query, the path stays in its encoded form, which lets a test see a%2Fb or
        // t%231.
        QString line = request.method + u' ' + request.path;
        if (!request.rawQuery.isEmpty())
            line += u'?' + queryOf(request);
        // The body is taken byte for byte, so key order and number format, such as 27.0 against
        // 27, are part of the comparison.
        if (!request.body.isEmpty())
            line += u' ' + QString::fromUtf8(request.body);
        lines += line;
    }
    return lines.join(u'\n');
}

QString idsOf(const QList<Task> &tasks)
{
    QStringList ids;
    for (const Task &task : tasks)
        ids += task.id;
    return ids.join(u',');
}

} // namespace

// Qt Test runs the private slots as tests, feeds each X() from its X_data() rows, and calls init
// and cleanup around every row, so requests and replies must be set up anew each time. The private
// base supplies m_backend and m_client.
class TestProductionDatasource : public QObject, private BackendDatabaseFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void pathsAndQueries();
    void createBodies_data();
    void createBodies();
    void updateRequests_data();
    void updateRequests();
    void refusedStatusSendsNoFields();
    void pagesReadWhileMoreReported_data();
    void pagesReadWhileMoreReported();
    void documentsNormalisedOrRefused();
    void kanbanKeepsEveryBucket();
    void installationRoutesAsSent();
    void failuresPassThrough();

private:
    // Built in init, not in a constructor, because it needs the client that the fixture has opened
    // by then.
    std::unique_ptr<ProductionBackendDatasource> m_datasource;
};

void TestProductionDatasource::init()
{
    // QVERIFY returns from init on failure, so no datasource is built on a client that did not
    // open, and Qt Test skips the test itself.
    QVERIFY(openBackendAndDatabase(token));
    m_datasource = std::make_unique<ProductionBackendDatasource>(m_client);
}

void TestProductionDatasource::cleanup()
{
    // Qt Test calls cleanup even after a failed init, so the backend pointer is tested before use.
    if (m_backend)
        QCOMPARE(m_backend->unexpectedRequests(), QStringList());
    // The datasource was constructed from the fixture's client, so it goes first, while that
    // client is still there.
    m_datasource.reset();
    closeBackendAndDatabase();
}

void TestProductionDatasource::pathsAndQueries()
{
    // The page carries no paging fields, so each getTasks call below makes a single request.
    m_backend->on(u"GET"_s, "/api/production/tasks", FakeReply::json(taskPage({ u"t1"_s }, {})));
    m_backend->on(u"GET"_s, anyTaskPath, FakeReply::json(serverTask(u"a/b"_s)));
    m_backend->on(u"DELETE"_s, anyTaskPath, FakeReply::empty(204));
    m_backend->on(u"PUT"_s, QRegularExpression(u"/api/production/tasks/[^/]+/geo-check(in|out)"_s),
        FakeReply::json(Json { { "ok", true } }));
    m_backend->on(u"GET"_s, "/api/production/kanban", FakeReply::json(Json::object()));

    runTask(m_datasource->getTasks(std::nullopt, std::nullopt));
    // An empty order id counts as no filter: this call and the one before it must produce the same
    // query, without orderId.
    runTask(m_datasource->getTasks(u""_s, std::nullopt));
    runTask(m_datasource->getTasks(u"o/1 2"_s, u"PAUSED"_s));
    QCOMPARE(runTask(m_datasource->getTask(u"a/b"_s)).id, u"a/b"_s);
    runTask(m_datasource->deleteTask(u"t#1"_s));
    runTask(m_datasource->geoCheckin(u"t?1"_s, 53.9023, 27.0));
    // The integer 180 must still go out as 180.0, because coordinates are sent as floating-point
    // numbers.
    runTask(m_datasource->geoCheckout(u"t1"_s, -0.5, 180));
    runTask(m_datasource->getKanbanBoard(std::nullopt));
    // An id that would change the endpoint is refused before any request.
    QVERIFY_THROWS_EXCEPTION(ArgumentError, runTask(m_datasource->getTask(u".."_s)));

    // Nine calls leave eight lines: the refused ".." id adds none. In ids, the slash, # and ? must
    // arrive as %2F, %23 and %3F, otherwise they would split the path or start a fragment or
    // query.
    QCOMPARE(requestLines(m_backend->requests()),
        u"GET /api/production/tasks?pageSize=200\n"
        u"GET /api/production/tasks?pageSize=200\n"
        u"GET /api/production/tasks?orderId=o/1 2&status=PAUSED&pageSize=200\n"
        u"GET /api/production/tasks/a%2Fb\n"
        u"DELETE /api/production/tasks/t%231\n"
        u"PUT /api/production/tasks/t%3F1/geo-checkin {\"latitude\":53.9023,\"longitude\":27.0}\n"
        u"PUT /api/production/tasks/t1/geo-checkout {\"latitude\":-0.5,\"longitude\":180.0}\n"
        u"GET /api/production/kanban"_s);
}

void TestProductionDatasource::createBodies_data()
{
    QTest::addColumn<QByteArray>("payload"); // CreateTaskDto JSON
    QTest::addColumn<QByteArray>("body");

    // The payload has type before stage and processId, while the body must follow the fixed order
    // orderId, processId, stage, type. The date gains milliseconds: 08:00:00Z becomes
    // 08:00:00.000Z.
    QTest::newRow("every field, in the server's order")
        << R"({"orderId":"o1","type":"INSTALLATION","stage":"Монтаж","processId":"p1",
              "assigneeId":"u1","assigneeName":"Иван","notes":"Установка по заказу 1024",
              "plannedDate":"2024-06-01T08:00:00Z"})"_ba
        << R"({"orderId":"o1","processId":"p1","stage":"Монтаж","type":"INSTALLATION",
              "assigneeId":"u1","assigneeName":"Иван","notes":"Установка по заказу 1024",
              "plannedDate":"2024-06-01T08:00:00.000Z"})"_ba;
    // Absent fields must not appear as null; the body holds just the three that were given.
    QTest::newRow("unset fields left out")
        << R"({"orderId":"o1","type":"PRODUCTION","stage":"PENDING"})"_ba
        << R"({"orderId":"o1","stage":"PENDING","type":"PRODUCTION"})"_ba;
    // A date without a zone stays without one: 10:30:00 becomes 10:30:00.000, with no Z added. The
    // assignee name goes out even though there is no assigneeId.
    QTest::newRow("typed assignee without id")
        << R"({"orderId":"o1","type":"DELIVERY","stage":"PENDING","assigneeName":"Пётр",
              "plannedDate":"2024-06-01T10:30:00"})"_ba
        << R"({"orderId":"o1","stage":"PENDING","type":"DELIVERY","assigneeName":"Пётр",
              "plannedDate":"2024-06-01T10:30:00.000"})"_ba;
}

void TestProductionDatasource::createBodies()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, body);
    m_backend->on(u"POST"_s, "/api/production/tasks", FakeReply::json(serverTask(u"srv-1"_s)));

    const Task created = runTask(
        m_datasource->createTask(CreateTaskDto::fromJson(jsonParse(payload)), u"key-1"_s));
    QCOMPARE(created.id, u"srv-1"_s);
    QCOMPARE(created.orderNumber.value_or(QString()), u"1024"_s);
    const RecordedRequest request = m_backend->requests().constFirst();
    // Parsing and dumping the expected text removes its line breaks and indentation but keeps its
    // key order, so a body with reordered keys fails.
    QCOMPARE(request.body, jsonDump(jsonParse(body)));
    QCOMPARE(request.header("Idempotency-Key"), "key-1"_ba);
}

void TestProductionDatasource::updateRequests_data()
{
    QTest::addColumn<QByteArray>("changes");
    // Each line is a method, a space, then whatever follows the task path. "PUT  {}" has two
    // spaces because the second belongs between path and body, and "GET " ends in a space because
    // nothing follows the path.
    QTest::addColumn<QString>("requests"); // after "/api/production/tasks/t1"

    // The input order is reschedules, type, notes; the output order is notes, type, reschedules.
    // The keys orderNumber and id are dropped.
    QTest::newRow("fixed order; reschedules go along, display fields do not")
        << R"({"reschedules":[{"from":"2024-05-10T00:00:00.000Z","to":null,
              "at":"2024-05-12T08:00:00.000Z","byName":"Анна","reason":"нет камня"}],
              "type":"INSTALLATION","notes":"позвонить","orderNumber":"1024","id":"t1"})"_ba
        << uR"(PUT  {"notes":"позвонить","type":"INSTALLATION","reschedules":[{"from":"2024-05-10T00:00:00.000Z","to":null,"at":"2024-05-12T08:00:00.000Z","byName":"Анна","reason":"нет камня"}]})"_s;
    // An explicit null is a change and must be sent, unlike a key that is absent.
    QTest::newRow("null clears the planned date") << R"({"plannedDate":null})"_ba
                                                  << uR"(PUT  {"plannedDate":null})"_s;
    QTest::newRow("legacy assignee keeps its name")
        << R"({"assigneeId":null,"assigneeName":"Пётр"})"_ba
        << uR"(PUT  {"assigneeId":null,"assigneeName":"Пётр"})"_s;
    // Here both customerName and processId are left out of the body, and stage precedes orderId.
    QTest::newRow("change of order")
        << R"({"orderId":"o2","customerName":null,"stage":"Гравировка","processId":"p2"})"_ba
        << uR"(PUT  {"stage":"Гравировка","orderId":"o2"})"_s;
    // No changes still cost one PUT with an empty object, whose reply provides the returned task.
    QTest::newRow("empty changes") << "{}"_ba << uR"(PUT  {})"_s;
    QTest::newRow("progress alone is not a field") << R"({"progress":50})"_ba
                                                   << uR"(PUT  {})"_s;
    // Status and progress travel together in the status call and completedAt is not sent. With no
    // field left to PUT, a GET fetches the task to return.
    QTest::newRow("queued completion goes through the status call, then is read back")
        << R"({"status":"COMPLETED","completedAt":"2024-05-12T18:00:00.000","progress":100.0})"_ba
        << u"PUT /status {\"status\":\"COMPLETED\",\"progress\":100.0}\nGET "_s;
    QTest::newRow("queued start without progress")
        << R"({"status":"IN_PROGRESS","startedAt":"2024-05-12T08:00:00.000"})"_ba
        << u"PUT /status {\"status\":\"IN_PROGRESS\"}\nGET "_s;
    // With a field left over, the second PUT already answers with the full task, so no GET
    // follows. Progress 40 goes out as 40.0 in the status call and is not repeated.
    QTest::newRow("status and fields: status first")
        << R"({"notes":"готово","status":"PAUSED","progress":40})"_ba
        << u"PUT /status {\"status\":\"PAUSED\",\"progress\":40.0}\nPUT  {\"notes\":\"готово\"}"_s;
}

void TestProductionDatasource::updateRequests()
{
    QFETCH(QByteArray, changes);
    QFETCH(QString, requests);
    m_backend->on(u"PUT"_s, "/api/production/tasks/t1", FakeReply::json(serverTask(u"t1"_s)));
    m_backend->on(u"GET"_s, "/api/production/tasks/t1", FakeReply::json(serverTask(u"t1"_s)));
    // This reply holds just an id, so it cannot supply the returned task; the full document has to
    // come from the PUT or GET on the task path.
    m_backend->on(u"PUT"_s, "/api/production/tasks/t1/status",
        FakeReply::json(Json { { "id", "t1" } }));

    const Task updated = runTask(m_datasource->updateTask(u"t1"_s, jsonParse(changes)));
    QCOMPARE(updated.id, u"t1"_s);
    // The value is 35 even in rows that send progress 40, 50 or 100, which shows that the result
    // is read from the server's document and not from the submitted changes.
    QCOMPARE(updated.progress, 35.0);
    QString expected;
    for (const QString &line : requests.split(u'\n')) {
        const QString method = line.section(u' ', 0, 0);
        // section with an open end keeps all later spaces, so bodies with spaces inside their text
        // survive. For "PUT /status {...}" the rest is "/status {...}", which is appended to the
        // task path.
        const QString rest = line.section(u' ', 1);
        expected += (expected.isEmpty() ? QString() : u"\n"_s) + method
            + u" /api/production/tasks/t1"_s + rest;
    }
    QCOMPARE(requestLines(m_backend->requests()), expected.trimmed());
}

// The server refuses moves outside its table; the fields of the same change stay unsent.
void TestProductionDatasource::refusedStatusSendsNoFields()
{
    m_backend->on(u"PUT"_s, "/api/production/tasks/t1/status",
        FakeReply::json(Json { { "message", "Invalid transition" } }, 409));
    try {
        runTask(m_datasource->updateTask(
            u"t1"_s, Json { { "status", "PENDING" }, { "notes", "x" } }));
        QFAIL("the refusal did not reach the caller");
    } catch (const BackendApiException &error) {
        QCOMPARE(error.statusCode(), 409);
    }
    // The single request is the refused status call, so the notes were not sent.
    QCOMPARE(m_backend->requestCount(), 1);
}

void TestProductionDatasource::pagesReadWhileMoreReported_data()
{
    // An entry's ids are expanded into full task documents and its other keys become the paging
    // fields; an entry without ids is sent as it stands.
    QTest::addColumn<QByteArray>("pages"); // the server's answers in order
    // A dash stands for a request without a page parameter, which is how the first page is asked
    // for.
    QTest::addColumn<QString>("queries"); // the page parameter of each request
    QTest::addColumn<QString>("ids");

    QTest::newRow("one page without paging")
        << R"([{"ids":["a","b"]}])"_ba << u"-"_s << u"a,b"_s;
    QTest::newRow("three pages by their count")
        << R"([{"ids":["a","b"],"page":1,"pages":3,"total":5},
              {"ids":["c","d"],"page":2,"pages":3,"total":5},
              {"ids":["e"],"page":3,"pages":3,"total":5}])"_ba
        << u"-,2,3"_s << u"a,b,c,d,e"_s;
    // After page one, 2 tasks of 3 are read, so page 2 is requested; then 3 of 3 ends the reading.
    // The total arrives as the string "3" and must still count as a number.
    QTest::newRow("by the total when pages are missing, numbers as text")
        << R"([{"ids":["a","b"],"total":"3"},{"ids":["c"],"total":"3"}])"_ba << u"-,2"_s
        << u"a,b,c"_s;
    // Five pages are promised, but the empty second one stops the loop after two requests.
    QTest::newRow("an empty page ends the reading")
        << R"([{"ids":["a"],"pages":5},{"ids":[],"pages":5}])"_ba << u"-,2"_s << u"a"_s;
    // Both answers claim to be page 1 of 2. The reader goes by its own count, stops after two
    // requests and does not remove the duplicate, hence a,a.
    QTest::newRow("a server that ignores the page stops at its count")
        << R"([{"ids":["a"],"page":1,"pages":2},{"ids":["a"],"page":1,"pages":2}])"_ba
        << u"-,2"_s << u"a,a"_s;
    // A string in place of the list reads as no tasks, and the reported second page is not
    // requested.
    QTest::newRow("items that are no list") << R"([{"items":"none","pages":2}])"_ba << u"-"_s
                                            << QString();
}

void TestProductionDatasource::pagesReadWhileMoreReported()
{
    QFETCH(QByteArray, pages);
    QFETCH(QString, queries);
    QFETCH(QString, ids);

    QList<FakeReply> replies;
    // The loop variable is a copy because the body edits it.
    for (Json page : jsonParse(pages)) {
        if (page.contains("ids")) {
            QStringList pageIds;
            for (const Json &id : page["ids"])
                pageIds += asString(id);
            // Without this, taskPage would copy the ids key into the reply as if it were a paging
            // field.
            page.erase("ids");
            page = taskPage(pageIds, page);
        }
        replies += FakeReply::json(page);
    }
    m_backend->onSequence(u"GET"_s, "/api/production/tasks", replies);

    const QList<Task> tasks = runTask(m_datasource->getTasks(u"o1"_s, std::nullopt));
    QCOMPARE(idsOf(tasks), ids);
    QStringList asked;
    for (const RecordedRequest &request : m_backend->requests()) {
        asked += request.queryValue(u"page"_s).value_or(u"-"_s);
        // The filter and page size must be repeated on follow-up pages, not just on the first
        // request.
        QCOMPARE(request.queryValue(u"orderId"_s), u"o1"_s);
        QCOMPARE(request.queryValue(u"pageSize"_s), u"200"_s);
    }
    QCOMPARE(asked.join(u','), queries);
}

void TestProductionDatasource::documentsNormalisedOrRefused()
{
    Json untyped = serverTask(u"t2"_s);
    untyped.erase("type");
    // The nested order still says 1024, so reading 77 later shows that a top-level value wins over
    // the nested one.
    untyped["orderNumber"] = "77";
    Json unreadable = serverTask(u"t3"_s);
    // This word is not a number, so unlike "35" it cannot be converted and the document must be
    // refused.
    unreadable["progress"] = "много";
    // The replies are used in order, one per getTasks call below: a readable list, a list with
    // unreadable progress, and a list with a bare string among its items.
    m_backend->onSequence(u"GET"_s, "/api/production/tasks",
        {
            FakeReply::json(Json { { "items", Json::array({ serverTask(u"t1"_s), untyped }) } }),
            FakeReply::json(Json { { "items", Json::array({ serverTask(u"t1"_s), unreadable }) } }),
            FakeReply::json(Json { { "items", Json::array({ serverTask(u"t1"_s), "t2" }) } }),
        });

    const QList<Task> tasks = runTask(m_datasource->getTasks(std::nullopt, std::nullopt));
    QCOMPARE(tasks.size(), 2);
    const Task &first = tasks[0];
    QCOMPARE(first.progress, 35.0);
    QCOMPARE(first.orderNumber, u"1024"_s);
    QCOMPARE(first.customerId, u"c1"_s);
    QCOMPARE(first.customerName, u"Петрова Анна"_s);
    QCOMPARE(first.processName, u"Гравировка"_s);
    QCOMPARE(first.assigneeName, u"Иван"_s);
    // A missing type falls back to PRODUCTION instead of failing the document.
    QCOMPARE(tasks[1].type, u"PRODUCTION"_s);
    QCOMPARE(tasks[1].orderNumber, u"77"_s);

    // One bad document fails the whole list.
    QVERIFY_THROWS_EXCEPTION(TypeError, runTask(m_datasource->getTasks(std::nullopt, std::nullopt)));
    QVERIFY_THROWS_EXCEPTION(TypeError, runTask(m_datasource->getTasks(std::nullopt, std::nullopt)));
}

void TestProductionDatasource::kanbanKeepsEveryBucket()
{
    Json unreadable = serverTask(u"t3"_s);
    unreadable.erase("updatedAt");
    unreadable.erase("type");
    // Two values are no lists, a string and a boolean; each must still give a bucket, with no
    // documents. The DONE key also differs from the COMPLETED status inside it, so bucket names
    // come from the keys.
    const Json board { { "PENDING", Json::array({ serverTask(u"t1"_s) }) },
        { "DONE", Json::array({ serverTask(u"t2"_s, u"COMPLETED"_s), unreadable }) },
        { "PAUSED", "none" }, { "__truncated__", true } };
    m_backend->onSequence(u"GET"_s, "/api/production/kanban",
        { FakeReply::json(board),
            FakeReply::json(Json { { "PENDING", Json::array({ serverTask(u"t1"_s), 5 }) } }) });

    const QList<TaskBucket> buckets = runTask(m_datasource->getKanbanBoard(u"o1"_s));
    QStringList shape;
    for (const TaskBucket &bucket : buckets)
        shape += bucket.name + u':' + QString::number(bucket.documents.size());
    // The buckets follow the key order of the reply.
    QCOMPARE(shape.join(u','), u"PENDING:1,DONE:2,PAUSED:0,__truncated__:0"_s);
    // Normalised but not read: the bucket keeps a document that would not read as a task.
    QCOMPARE(buckets[1].documents[1]["type"], Json("PRODUCTION"));
    QCOMPARE(buckets[1].documents[1]["customerName"], Json("Петрова Анна"));
    QCOMPARE(buckets[0].documents[0]["progress"], Json(35.0));
    QCOMPARE(m_backend->requests().constFirst().rawQuery, u"orderId=o1"_s);

    // The second reply has the number 5 inside a list. A value that is no list gives an empty
    // bucket, but an entry that is no object fails the whole board.
    QVERIFY_THROWS_EXCEPTION(TypeError, runTask(m_datasource->getKanbanBoard(std::nullopt)));
}

void TestProductionDatasource::installationRoutesAsSent()
{
    // The numeric id, the decimal comma and the textual progress are all things that normalisation
    // could alter, so equality with this object further down shows that the stop was left as sent.
    const Json stop { { "taskId", 17 }, { "latitude", "53,9" }, { "progress", "35" } };
    m_backend->onSequence(u"GET"_s, "/api/production/installation-routes",
        { FakeReply::json(Json { { "date", "2024-06-01" },
              { "tasks", Json::array({ stop, Json { { "id", "t2" } } }) } }),
            FakeReply::json(Json { { "tasks", "none" } }),
            FakeReply::json(Json { { "tasks", Json::array({ stop, "t2" }) } }) });

    const InstallationRoutesResult routes
        = runTask(m_datasource->getInstallationRoutes(u"2024-06-01"_s, u"u 1"_s));
    QCOMPARE(routes.tasks.size(), 2);
    QCOMPARE(routes.tasks[0], stop); // copied without normalisation
    QVERIFY(!routes.truncated);
    // The reply has neither a total nor a truncation flag, so the total is the number of stops and
    // the flag stays false.
    QCOMPARE(routes.total, qint64(2));
    QCOMPARE(queryOf(m_backend->requests().constFirst()), u"date=2024-06-01&assigneeId=u 1"_s);

    const InstallationRoutesResult empty
        = runTask(m_datasource->getInstallationRoutes(u"2024-06-02"_s, std::nullopt));
    // A tasks value that is no list means an empty route with total 0, not an error; the third
    // reply, with a string among the stops, does throw.
    QVERIFY(empty.tasks.isEmpty());
    QCOMPARE(empty.total, qint64(0));
    QCOMPARE(m_backend->requests()[1].rawQuery, u"date=2024-06-02"_s);
    QVERIFY_THROWS_EXCEPTION(
        TypeError, runTask(m_datasource->getInstallationRoutes(u"2024-06-03"_s, std::nullopt)));
}

void TestProductionDatasource::failuresPassThrough()
{
    m_backend->on(u"GET"_s, "/api/production/tasks/gone",
        FakeReply::json(Json { { "message", "Not found" } }, 404));
    m_backend->on(u"GET"_s, "/api/production/tasks", FakeReply::json(Json::array({ 1 })));
    m_backend->on(u"DELETE"_s, "/api/production/tasks/t1", FakeReply::empty(403));
    m_backend->on(u"POST"_s, "/api/production/tasks", FakeReply::text("<html>", 502));

    // Returns the status carried by the exception, or 0 when the call succeeds, so a failure that
    // gets swallowed shows up as 0 in the comparisons. Other exception types are not caught and
    // fail the test.
    const auto statusOf = [](auto task) {
        try {
            runTask(std::move(task));
        } catch (const BackendApiException &error) {
            return error.statusCode();
        }
        return 0;
    };
    QCOMPARE(statusOf(m_datasource->getTask(u"gone"_s)), 404);
    // The server's reply is valid JSON but an array where a page object is expected; the caller
    // must see that as a BackendApiException with status 500.
    QCOMPARE(statusOf(m_datasource->getTasks(std::nullopt, std::nullopt)), 500);
    QCOMPARE(statusOf(m_datasource->deleteTask(u"t1"_s)), 403);
    // The 502 must survive a body that is not JSON.
    QCOMPARE(statusOf(m_datasource->createTask(
                 CreateTaskDto { u"o1"_s, u"PRODUCTION"_s, u"PENDING"_s }, {})),
        502);
}

// The .moc include below brings in the meta-object code that Q_OBJECT requires for a class defined
// in a .cpp file; without it the test does not link.
LAPIDOR_TEST_GUILESS_MAIN(TestProductionDatasource)
} // namespace tst_production_datasource
#include "tst_production_datasource.moc"
