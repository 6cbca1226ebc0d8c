/*
 * Replays queued offline task changes against a fake backend and pulls the server's tasks back
 * into the local cache. TaskServer answers the task routes and keeps the documents, so a test can
 * compare the requests sent, the task on the server and the cached row. Queue rows go in through
 * writeOffline, a SyncService sends them with syncQueue, and syncCache fetches the change feed.
 * The routes work on shared state under one mutex, while the tests set up and read that state
 * through the locking public methods. The backend and the database must be open before TaskServer
 * registers its routes, which init does for each test.
 */
#include "core/network/backend_api_client.h"
#include "core/offline/database/app_database.h"
#include "core/offline/sync/sync_service.h"
#include "features/tasks/data/production_backend_datasource.h"
#include "features/tasks/domain/task.h"
#include "support/backend_database_fixture.h"
#include "support/database_file.h"
#include "support/fake_backend.h"
#include "support/run_task.h"

#include <QtTest>

#include <map>
#include <mutex>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

// The queue column of replayOutcomes_data keeps its lists in a QVariant, which needs the element
// type known to Qt's meta-type system. The macro specialises a Qt template, so it stands outside
// the namespaces and takes the full type name.
Q_DECLARE_METATYPE(lapidor::QueuedOperation)

namespace tst_tasks_sync {

namespace {

const QString token = u"access-1"_s;
// The id a task carries until the server gives it one. After a replayed creation no cached row may
// be left under it.
const QString localId = u"5f0c7d1e-2b3a-4c5d-8e9f-0a1b2c3d4e5f"_s;
// Ends in Z, unlike the stamps the tests queue as local changes, so a comparison shows which side
// a time came from.
const char *serverTime = "2024-06-03T08:00:00.000Z";

// The production task routes of the backend, with its state: ids of its own, the status table
// of the status call (another move is 409), documents in the server's shape (nested order and
// assignee, progress as text), removed tasks kept for the change feed.
class TaskServer
{
public:
    // The routes capture this, so no request may arrive once the object is gone. Each handler only
    // unpacks the request and leaves the work to a private method run under the lock.
    explicit TaskServer(FakeBackend &backend)
    {
        // The class [^/]+ stops at a slash, so the id captured from a path ending in srv-1/status
        // is srv-1 alone. The handlers read it as captures.at(0).
        const QRegularExpression one(u"/api/production/tasks/([^/]+)"_s);
        const QRegularExpression status(u"/api/production/tasks/([^/]+)/status"_s);
        backend.on(u"POST"_s, "/api/production/tasks", [this](const RecordedRequest &request) {
            return locked([&] { return create(request.json()); });
        });
        backend.on(u"GET"_s, one, [this](const RecordedRequest &request) {
            return locked([&] { return read(request.captures.at(0).toStdString()); });
        });
        backend.on(u"PUT"_s, one, [this](const RecordedRequest &request) {
            return locked([&] { return change(request.captures.at(0).toStdString(), request.json()); });
        });
        backend.on(u"PUT"_s, status, [this](const RecordedRequest &request) {
            return locked([&] { return move(request.captures.at(0).toStdString(), request.json()); });
        });
        backend.on(u"DELETE"_s, one, [this](const RecordedRequest &request) {
            return locked([&] { return remove(request.captures.at(0).toStdString()); });
        });
        // The request is ignored, its cursor included: each pull gets the whole feed, so a test
        // need not keep track of earlier pulls.
        backend.on(u"GET"_s, "/api/production/sync/tasks", [this](const RecordedRequest &) {
            return locked([&] { return feed(); });
        });
    }

    // Adds the document, or replaces the one with the same id. The document must carry a text id,
    // as at() throws without it.
    void put(const Json &document)
    {
        const std::lock_guard lock(m_mutex);
        m_tasks[document.at("id").get<std::string>()] = document;
    }
    // Puts a removal into the feed without the task ever having been on this server, as for a task
    // that was deleted before the test begins.
    void putRemoved(const std::string &id)
    {
        const std::lock_guard lock(m_mutex);
        m_removed.push_back(id);
    }
    // Returns a copy, so the caller can look at it after the lock is released while the routes go
    // on changing the original.
    std::optional<Json> task(const std::string &id) const
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_tasks.find(id);
        return it == m_tasks.end() ? std::nullopt : std::optional<Json>(it->second);
    }

private:
    // Holds the mutex for the whole reply. The private route methods rely on that and take no lock
    // themselves; as std::mutex is not recursive, they must not call put, putRemoved or task.
    template <class F> FakeReply locked(F reply)
    {
        const std::lock_guard lock(m_mutex);
        return reply();
    }

    // Takes over the fields of the body first and sets status, progress, order and the times after
    // them, so whatever a client sends for those is overwritten.
    FakeReply create(const Json &body)
    {
        // The counter is raised before use, so the first task created in a test is srv-1, the id
        // the expected requests name.
        const std::string id = "srv-" + std::to_string(++m_lastId);
        Json document { { "id", id } };
        for (const auto &[key, value] : body.items())
            document[key] = value;
        document["status"] = "PENDING";
        document["progress"] = "0";
        document["order"] = orderOf(body.value("orderId", ""));
        document["createdAt"] = serverTime;
        document["updatedAt"] = serverTime;
        m_tasks[id] = document;
        return FakeReply::json(document, 201);
    }

    FakeReply read(const std::string &id) const
    {
        const auto it = m_tasks.find(id);
        return it == m_tasks.end() ? notFound() : FakeReply::json(it->second);
    }

    // Copies only the listed fields. Status and progress are not among them, so a client that sent
    // them here would get a 200 and see no change; they go through the status call.
    FakeReply change(const std::string &id, const Json &body)
    {
        const auto it = m_tasks.find(id);
        if (it == m_tasks.end())
            return notFound();
        for (const char *key : { "orderId", "type", "stage", "processId", "assigneeId",
                 "assigneeName", "notes", "plannedDate", "reschedules" }) {
            // A key that is absent leaves the field alone, while a key with null overwrites it.
            // That is how an assignee is cleared when a typed crew name takes its place.
            if (body.contains(key))
                it->second[key] = body.at(key);
        }
        return FakeReply::json(it->second);
    }

    // Checks the move before it writes anything, so a refused one leaves the task as it was.
    FakeReply move(const std::string &id, const Json &body)
    {
        const auto it = m_tasks.find(id);
        if (it == m_tasks.end())
            return notFound();
        Json &task = it->second;
        const std::string from = task.value("status", "");
        const std::string to = body.value("status", "");
        static const std::map<std::string, std::vector<std::string>> moves {
            { "PENDING", { "IN_PROGRESS", "COMPLETED" } },
            { "IN_PROGRESS", { "PAUSED", "COMPLETED" } },
            { "PAUSED", { "IN_PROGRESS", "COMPLETED" } },
            { "COMPLETED", {} },
        };
        const auto allowed = moves.find(from);
        // A move to the same status passes, even for a completed task. A status missing from the
        // table allows no other move, and the end check comes first so the lookup never reads past
        // the table. From COMPLETED to IN_PROGRESS the list is empty, hence 409.
        if (to != from
            && (allowed == moves.end() || std::ranges::find(allowed->second, to) == allowed->second.end()))
            return FakeReply::json(
                Json { { "message", "Переход " + from + " → " + to + " запрещён" } }, 409);
        task["status"] = to;
        if (body.contains("progress"))
            task["progress"] = body.at("progress");
        // Stamped on every entry from another status, so resuming from PAUSED sets it too.
        // Repeating IN_PROGRESS does not.
        if (to == "IN_PROGRESS" && from != to)
            task["startedAt"] = "2024-06-04T09:00:00.000Z";
        // Completion sets progress to the number 100 whatever the body said, which replaces the
        // text form the task was created with.
        if (to == "COMPLETED") {
            task["completedAt"] = "2024-06-05T17:00:00.000Z";
            task["progress"] = 100;
        }
        return FakeReply::json(task);
    }

    // erase returns how many entries went, so a second deletion of the same id gives 404 and adds
    // no second removal to the feed.
    FakeReply remove(const std::string &id)
    {
        if (m_tasks.erase(id) == 0)
            return notFound();
        m_removed.push_back(id);
        return FakeReply::empty(204);
    }

    // One page with everything: the tasks in id order, then a deleted marker per removed id.
    // hasMore is false, so there is no next page to ask for.
    FakeReply feed() const
    {
        Json items = Json::array();
        for (const auto &[id, document] : m_tasks)
            items.push_back(document);
        for (const std::string &id : m_removed)
            items.push_back(Json { { "id", id }, { "deleted", true } });
        return FakeReply::json(Json { { "items", std::move(items) }, { "hasMore", false },
            { "cursor", { { "id", "last" }, { "updatedAt", serverTime } } } });
    }

    // Drops the first character of the id to make the number: o7 gives 2024-0 plus 7, so 2024-07.
    // An empty id makes substr throw, so a creation without an order must be stopped before it is
    // sent.
    static Json orderOf(const std::string &orderId)
    {
        return Json { { "id", orderId }, { "orderNumber", "2024-0" + orderId.substr(1) },
            { "customerId", "c-" + orderId }, { "customer", { { "fullName", "Петрова Анна" } } } };
    }

    static FakeReply notFound() { return FakeReply::json(Json { { "message", "Not found" } }, 404); }

    // Mutable because task() is const and still has to lock.
    mutable std::mutex m_mutex;
    std::map<std::string, Json> m_tasks;
    std::vector<std::string> m_removed;
    int m_lastId = 0;
};

// A task document of the server: display fields only as nested objects, progress as text.
Json serverTask(const std::string &id, const std::string &status)
{
    return Json { { "id", id }, { "orderId", "o7" }, { "type", "INSTALLATION" },
        { "stage", "PENDING" }, { "status", status }, { "progress", "0" },
        { "order",
            { { "orderNumber", "2024-07" }, { "customerId", "c-o7" },
                { "customer", { { "fullName", "Петрова Анна" } } } } },
        { "createdAt", serverTime }, { "updatedAt", serverTime } };
}

// "PUT /api/production/tasks/srv-1/status {body}" per request, one a line.
QString requestLines(const QList<RecordedRequest> &requests)
{
    // Bodies are compared as the text that was sent, so key order and number format count as well:
    // 40 and 40.0 differ here.
    QStringList lines;
    for (const RecordedRequest &request : requests) {
        QString line = request.method + u' ' + request.path;
        // Requests without a body end at the path, with no trailing space to write into the
        // expected text.
        if (!request.body.isEmpty())
            line += u' ' + QString::fromUtf8(request.body);
        lines += line;
    }
    return lines.join(u'\n');
}

// Without a payload the row holds none at all, which is how the deletions are queued; otherwise
// the JSON is stored as text.
QueuedOperation queued(const QString &operation, const std::optional<QString> &entityId,
    const std::optional<Json> &payload)
{
    return { entityId, u"task"_s, operation,
        payload ? std::optional<QString>(jsonDumpString(*payload)) : std::nullopt };
}

// One entry of a task's date history. The same value is queued, then expected in the request, on
// the server and in the cache, so a change on the way shows up.
const Json reschedule { { "from", "2024-06-10T00:00:00.000" }, { "to", "2024-06-12T00:00:00.000" },
    { "at", "2024-06-03T11:00:00.000" }, { "byName", "Мастер Олег" },
    { "reason", "Камень не доставлен" } };

} // namespace

// The fixture base supplies the backend, the client, the database and the path of its file. It is
// inherited privately, as only the tests here use it.
class TestTasksSync : public QObject, private BackendDatabaseFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void offlineTaskArrivesUnderServerId();
    void pullCachesTasksInTheirForm();
    void replayOutcomes_data();
    void replayOutcomes();

private:
    // The service with the registered task handler and no other, so a pull asks for tasks only.
    std::shared_ptr<SyncService> service() const
    {
        // The handler itself is a copy of the default one, so the tests exercise the real task
        // rules. Each call builds a new service over the same database, and the rows to send are
        // found there.
        auto handlers = std::make_shared<SyncHandlers>();
        handlers->entities.insert(
            u"task"_s, *defaultSyncHandlers()->entity(u"task"_s));
        return std::make_shared<SyncService>(m_database, u"tenant-1"_s, m_client, handlers);
    }

    // What the task's local datasource writes: the queue rows with the cache row, together.
    void writeOffline(QList<QueuedOperation> operations, QList<CacheWrite> cacheWrites = {})
    {
        runTask(m_database->writeOfflineChange({ std::move(operations), std::move(cacheWrites) }));
    }

    // Reads the row from the database file by its path instead of asking the sync service. An
    // empty result means there is no such row.
    std::optional<Json> cachedTask(const QString &id) const
    {
        return readCachedJson(m_path, u"task"_s, id);
    }

    // Made anew in init, so ids start at srv-1 and no task is carried over from the test before.
    std::unique_ptr<TaskServer> m_server;
};

void TestTasksSync::init()
{
    // QVERIFY leaves init when it fails, so TaskServer is never built on a backend that did not
    // open.
    QVERIFY(openBackendAndDatabase(token));
    m_server = std::make_unique<TaskServer>(*m_backend);
}

void TestTasksSync::cleanup()
{
    // The backend may be missing when init failed. The check has to run before the close below,
    // while the recorded requests can still be read.
    if (m_backend)
        QCOMPARE(m_backend->unexpectedRequests(), QStringList());
    m_server.reset();
    closeBackendAndDatabase();
}

void TestTasksSync::offlineTaskArrivesUnderServerId()
{
    // Created offline: the creation record with the status and progress a new task has.
    const CreateTaskDto dto { .orderId = u"o7"_s, .type = u"INSTALLATION"_s,
        .stage = u"PENDING"_s, .assigneeName = u"Иванов"_s, .notes = u"Установка памятника"_s,
        .plannedDate = DateTime::parse(u"2024-06-10T00:00:00.000"_s) };
    Json createPayload = dto.toJson();
    // Queued with the creation, yet absent from the POST expected below: the server sets both for
    // a new task by itself.
    createPayload["status"] = "PENDING";
    createPayload["progress"] = 0;
    Json cached = createPayload;
    cached["id"] = localId.toStdString();
    cached["deleted"] = false;
    cached["createdAt"] = "2024-06-03T10:00:00.000";
    cached["updatedAt"] = "2024-06-03T10:00:00.000";
    // The cached document goes through Task::fromJson and toJson, so the row has the shape the
    // task class writes and not the one spelled out here.
    writeOffline({ queued(u"CREATE"_s, localId, createPayload) },
        { { u"task"_s, localId, jsonDumpString(Task::fromJson(cached).toJson()) } });
    // Started, edited (a typed crew instead of a staff member, the date moved with a reason),
    // completed: as the repository queues them.
    writeOffline({ queued(u"UPDATE"_s, localId,
        Json { { "status", "IN_PROGRESS" }, { "startedAt", "2024-06-04T09:00:00.000" } }) });
    // Changes fields but no status, so it must become a single PUT to the task itself with no
    // status call.
    writeOffline({ queued(u"UPDATE"_s, localId,
        Json { { "assigneeId", nullptr }, { "assigneeName", "Бригада Петрова" },
            { "plannedDate", "2024-06-12T00:00:00.000" },
            { "reschedules", Json::array({ reschedule }) }, { "updatedAt", "2024-06-03T11:00:00.000" } }) });
    writeOffline({ queued(u"UPDATE"_s, localId,
        Json { { "status", "COMPLETED" }, { "completedAt", "2024-06-05T17:00:00.000" },
            { "progress", 100.0 } }) });

    const SyncResult result = runTask(service()->syncQueue());
    QCOMPARE(result.errors, (QMap<QString, QString>()));
    // Counts queue rows and not requests: one creation and three updates make 4, although seven
    // requests go out below.
    QCOMPARE(result.synced, 4);

    // The updates were queued under the local id and must go out under srv-1, known only from the
    // reply to the POST. The queued startedAt, completedAt and updatedAt are not sent. Each status
    // call is followed by a read of the task.
    QCOMPARE(requestLines(m_backend->requests()),
        u"POST /api/production/tasks {\"orderId\":\"o7\",\"stage\":\"PENDING\",\"type\":\"INSTALLATION\","
        "\"assigneeName\":\"Иванов\",\"notes\":\"Установка памятника\","
        "\"plannedDate\":\"2024-06-10T00:00:00.000\"}\n"
        "PUT /api/production/tasks/srv-1/status {\"status\":\"IN_PROGRESS\"}\n"
        "GET /api/production/tasks/srv-1\n"
        "PUT /api/production/tasks/srv-1 {\"assigneeId\":null,\"plannedDate\":\"2024-06-12T00:00:00.000\","
        "\"assigneeName\":\"Бригада Петрова\",\"reschedules\":[{\"from\":\"2024-06-10T00:00:00.000\","
        "\"to\":\"2024-06-12T00:00:00.000\",\"at\":\"2024-06-03T11:00:00.000\",\"byName\":\"Мастер Олег\","
        "\"reason\":\"Камень не доставлен\"}]}\n"
        "PUT /api/production/tasks/srv-1/status {\"status\":\"COMPLETED\",\"progress\":100.0}\n"
        "GET /api/production/tasks/srv-1\n"
        // The replay reads the task it made again.
        "GET /api/production/tasks/srv-1"_s);
    // The first request is the creation. With a key on it, a creation that is sent twice can be
    // recognised as the same one.
    QVERIFY(!m_backend->requests().constFirst().header("Idempotency-Key").isEmpty());

    const Json onServer = *m_server->task("srv-1");
    QCOMPARE(onServer["status"], Json("COMPLETED"));
    // The Z shows that this is the time set by the server on the move, not the queued local one.
    QCOMPARE(onServer["startedAt"], Json("2024-06-04T09:00:00.000Z"));
    QCOMPARE(onServer["assigneeName"], Json("Бригада Петрова"));
    QCOMPARE(onServer["reschedules"], Json::array({ reschedule }));

    // Nothing is left to send, and the cached task now has the server's id.
    QCOMPARE(runTask(m_database->getPendingOperations()).size(), 0);
    // The row under the local id has to go, or the same task would be in the cache twice.
    QVERIFY(!cachedTask(localId));
    QCOMPARE((*cachedTask(u"srv-1"_s))["id"], Json("srv-1"));

    // The next pull brings the server's copy in the task's own form.
    const SyncResult pulled = runTask(service()->syncCache());
    // The server's document has order fields nested and its own completion time, so the checks
    // below can pass only if the pull converted and stored it.
    QCOMPARE(pulled.errors, (QMap<QString, QString>()));
    const Json cachedCopy = *cachedTask(u"srv-1"_s);
    const Task task = Task::fromJson(cachedCopy);
    QCOMPARE(task.status, u"COMPLETED"_s);
    QCOMPARE(task.progress, 100.0);
    QCOMPARE(cachedCopy["orderNumber"], Json("2024-07"));
    QCOMPARE(cachedCopy["customerName"], Json("Петрова Анна"));
    QCOMPARE(cachedCopy["assigneeName"], Json("Бригада Петрова"));
    // Null has to survive the way to the server and back; the crew name stands without a staff
    // member.
    QCOMPARE(cachedCopy["assigneeId"], Json(nullptr));
    QCOMPARE(cachedCopy["completedAt"], Json("2024-06-05T17:00:00.000Z"));
    QCOMPARE(cachedCopy["reschedules"], Json::array({ reschedule }));
}

void TestTasksSync::pullCachesTasksInTheirForm()
{
    // No type, progress as text, display fields nested only.
    Json nested = serverTask("t-nested", "IN_PROGRESS");
    // A task without a type must be cached as PRODUCTION.
    nested.erase("type");
    // Text with blanks around the number must still be read, as 35.5.
    nested["progress"] = " 35.5 ";
    nested["process"] = Json { { "name", "Гравировка" } };
    nested["assignee"] = Json { { "fullName", "Сидоров Пётр" } };
    // Its own copies win over the nested ones.
    Json own = serverTask("t-own", "PAUSED");
    own["orderNumber"] = "A-1";
    own["customerName"] = "Иванова";
    // Progress that is no number makes the document unreadable. It must be left out of the cache
    // without failing the pull or the other tasks.
    Json unreadable = serverTask("t-bad", "PENDING");
    unreadable["progress"] = "треть";
    m_server->put(nested);
    m_server->put(own);
    m_server->put(unreadable);
    m_server->putRemoved("t-gone");
    // The row must exist before the pull; otherwise its absence afterwards would not show that the
    // removal was applied.
    runTask(m_database->upsertCachedEntity(u"task"_s, u"t-gone"_s, u"{\"id\":\"t-gone\"}"_s));

    const SyncResult result = runTask(service()->syncCache());
    QCOMPARE(result.errors, (QMap<QString, QString>()));
    // Three documents and one removal make 4: the unreadable task is counted although it is not
    // cached.
    QCOMPARE(result.counts.value(u"task"_s), 4);

    // Compares the whole document, so a missing default, an extra key or a leftover nested object
    // fails the test.
    QCOMPARE(*cachedTask(u"t-nested"_s),
        Json::parse(R"({"id":"t-nested","orderId":"o7","orderNumber":"2024-07","customerId":"c-o7",
            "customerName":"Петрова Анна","type":"PRODUCTION","stage":"PENDING","status":"IN_PROGRESS",
            "progress":35.5,"processId":null,"processName":"Гравировка","assigneeId":null,
            "assigneeName":"Сидоров Пётр","notes":null,"plannedDate":null,"reschedules":[],
            "startedAt":null,"completedAt":null,"deleted":false,"createdAt":"2024-06-03T08:00:00.000Z",
            "updatedAt":"2024-06-03T08:00:00.000Z"})"));
    const Json ownTask = *cachedTask(u"t-own"_s);
    QCOMPARE(ownTask["orderNumber"], Json("A-1"));
    QCOMPARE(ownTask["customerName"], Json("Иванова"));
    QCOMPARE(ownTask["type"], Json("INSTALLATION"));
    QVERIFY(!cachedTask(u"t-bad"_s));
    QVERIFY(!cachedTask(u"t-gone"_s));
}

// Each row gives the tasks on the server, the queue to replay, the exact requests expected, and
// how many rows are rejected and how many stay pending. A rejected row leaves the queue, so both
// numbers are needed to tell the outcomes apart.
void TestTasksSync::replayOutcomes_data()
{
    QTest::addColumn<QList<Json>>("onServer");
    QTest::addColumn<QList<QueuedOperation>>("queue");
    QTest::addColumn<QString>("requests");
    QTest::addColumn<int>("rejected");
    QTest::addColumn<int>("pending");

    const QList<Json> started { serverTask("srv-5", "IN_PROGRESS") };
    // Of the seven keys only notes goes out. With no status in the payload there is neither a
    // status call nor a read after it.
    QTest::newRow("local keys and copied fields stay home")
        << started
        << QList { queued(u"UPDATE"_s, u"srv-5"_s,
               Json { { "id", "srv-5" }, { "notes", "Срочно" }, { "orderNumber", nullptr },
                   { "customerName", nullptr }, { "createdAt", "2024-06-03T10:00:00.000" },
                   { "updatedAt", "2024-06-03T10:00:00.000" }, { "deleted", false } }) }
        << u"PUT /api/production/tasks/srv-5 {\"notes\":\"Срочно\"}"_s << 0 << 0;
    // Progress travels with the status and needs no PUT of its own. The queued whole number 40 is
    // sent as 40.0.
    QTest::newRow("paused with its progress")
        << started
        << QList { queued(u"UPDATE"_s, u"srv-5"_s, Json { { "status", "PAUSED" }, { "progress", 40 } }) }
        << u"PUT /api/production/tasks/srv-5/status {\"status\":\"PAUSED\",\"progress\":40.0}\n"
           "GET /api/production/tasks/srv-5"_s
        << 0 << 0;
    // Status first: a refused move sends none of the fields and is not tried again.
    QTest::newRow("move the server refuses")
        << QList { serverTask("srv-5", "COMPLETED") }
        << QList { queued(u"UPDATE"_s, u"srv-5"_s,
               Json { { "status", "IN_PROGRESS" }, { "notes", "Переделать" } }) }
        << u"PUT /api/production/tasks/srv-5/status {\"status\":\"IN_PROGRESS\"}"_s << 1 << 0;
    // The payload has no orderId, so the row is rejected before any request is made.
    QTest::newRow("creation without an order")
        << QList<Json>()
        << QList { queued(u"CREATE"_s, localId, Json { { "type", "PRODUCTION" }, { "stage", "PENDING" } }) }
        << QString() << 1 << 0;
    // A payload that cannot be read is given up at once: nothing is sent, and trying again would
    // not change it.
    QTest::newRow("status of the wrong kind")
        << started << QList { queued(u"UPDATE"_s, u"srv-5"_s, Json { { "status", 2 } }) }
        << QString() << 1 << 0;
    // Stricter than the pull, which accepts progress as text from the server; in a queued change
    // it has to be a number.
    QTest::newRow("progress as text")
        << started
        << QList { queued(u"UPDATE"_s, u"srv-5"_s, Json { { "status", "PAUSED" }, { "progress", "40" } }) }
        << QString() << 1 << 0;
    QTest::newRow("deletion")
        << started << QList { queued(u"DELETE"_s, u"srv-5"_s, std::nullopt) }
        << u"DELETE /api/production/tasks/srv-5"_s << 0 << 0;
    // The server answers 404, but the task is gone as wanted, so the row counts as done and not as
    // rejected.
    QTest::newRow("deletion of a task already gone")
        << QList<Json>() << QList { queued(u"DELETE"_s, u"srv-5"_s, std::nullopt) }
        << u"DELETE /api/production/tasks/srv-5"_s << 0 << 0;
    // A change of a task the server does not have will never go through.
    QTest::newRow("change of an unknown task")
        << QList<Json>() << QList { queued(u"UPDATE"_s, u"srv-5"_s, Json { { "notes", "x" } }) }
        << u"PUT /api/production/tasks/srv-5 {\"notes\":\"x\"}"_s << 1 << 0;
    // A server that cannot answer now keeps the row, and the rows behind it wait.
    QTest::newRow("server unavailable")
        << QList { serverTask("srv-down", "PENDING"), serverTask("srv-6", "PENDING") }
        << QList { queued(u"UPDATE"_s, u"srv-down"_s, Json { { "notes", "a" } }),
               queued(u"DELETE"_s, u"srv-6"_s, std::nullopt) }
        << u"PUT /api/production/tasks/srv-down {\"notes\":\"a\"}"_s << 0 << 2;
}

void TestTasksSync::replayOutcomes()
{
    QFETCH(QList<Json>, onServer);
    QFETCH(QList<QueuedOperation>, queue);
    QFETCH(QString, requests);
    QFETCH(int, rejected);
    QFETCH(int, pending);

    // The documents must be in place before the replay starts, since the replies depend on them.
    for (const Json &document : onServer)
        m_server->put(document);
    // TaskServer's pattern for a single task fits this path too; the last case needs this exact
    // route to answer instead. The other cases never ask for srv-down.
    m_backend->on(u"PUT"_s, "/api/production/tasks/srv-down", FakeReply::empty(503));
    writeOffline(queue);

    const SyncResult result = runTask(service()->syncQueue());
    QCOMPARE(requestLines(m_backend->requests()), requests);
    QCOMPARE(result.rejected, rejected);
    QCOMPARE(runTask(m_database->getPendingOperations()).size(), pending);
}

LAPIDOR_TEST_GUILESS_MAIN(TestTasksSync)
} // namespace tst_tasks_sync
#include "tst_tasks_sync.moc"
