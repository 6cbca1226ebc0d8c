/*
 * Checks the tasks repository against a fake HTTP backend and an SQLite file, with connectivity
 * given as a flag when the repository is built. Online reads go to the server and fill the cache;
 * the cache answers when the repository is offline or the server gives no usable answer. Offline
 * writes go to the queue together with the change to the cached row, and an online write is queued
 * the same way if the server cannot be reached. Tests seed the cache directly, run the calls to
 * their end and then read the stored rows back. Expected log messages have to be registered before
 * the call that logs them.
 */
#include "core/async/shared_future.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/backend_api_exception.h"
#include "core/offline/database/app_database.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/utils/errors.h"
#include "core/utils/uuid.h"
#include "features/tasks/data/kanban_board_view.h"
#include "features/tasks/data/production_backend_datasource.h"
#include "features/tasks/data/tasks_local_datasource.h"
#include "features/tasks/data/tasks_providers.h"
#include "features/tasks/data/tasks_repository_impl.h"
#include "features/tasks/domain/task_guards.h"
#include "support/backend_database_fixture.h"
#include "support/database_file.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <QtTest>
#include <SQLiteCpp/SQLiteCpp.h>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_tasks_repository {

namespace {

const QString token = u"access-1"_s;
// Used with the method * to give one answer on whichever route an operation takes.
const QRegularExpression anyPath(u".*"_s);

// A task in the cached (client) form.
Json cachedTask(const QString &id, const QString &orderId, const QString &status, Json extra = {})
{
    // The client form is flat: the order's number and customer stand beside the task's own fields,
    // where the server nests them under order. There are no notes, assignee or planned date here;
    // a test that needs such a key, or the deleted mark, passes it in extra, which also overrides
    // the keys set here.
    Json task { { "id", id }, { "orderId", orderId }, { "orderNumber", "1024" },
        { "customerId", "c1" }, { "customerName", "Петрова Анна" }, { "type", "PRODUCTION" },
        { "stage", "PENDING" }, { "status", status }, { "progress", 10.0 }, { "processId", "p1" },
        { "processName", "Полировка" },
        { "reschedules",
            Json::array({ { { "from", "2024-05-10T00:00:00.000Z" }, { "to", nullptr },
                { "at", "2024-05-12T08:00:00.000Z" }, { "byName", "Анна" },
                { "reason", "нет камня" } } }) },
        { "createdAt", "2024-05-01T09:00:00.000Z" }, { "updatedAt", "2024-05-02T09:00:00.000Z" } };
    for (const auto &[key, value] : extra.items())
        task[key] = value;
    return task;
}

// A task document as the server sends it.
Json serverTask(const QString &id, const QString &status = u"PENDING"_s)
{
    // Progress is the text 35 and the order's data is nested, so reading this document has to
    // convert both before the task can be cached.
    return Json { { "id", id }, { "orderId", "o1" }, { "type", "ENGRAVING" },
        { "stage", "PENDING" }, { "status", status }, { "progress", "35" },
        { "order", { { "orderNumber", "1024" }, { "customerId", "c1" } } },
        { "createdAt", "2024-05-01T09:00:00Z" }, { "updatedAt", "2024-05-02T09:00:00Z" } };
}

Json taskPage(const QStringList &ids)
{
    // Starting from an array keeps an empty id list as [] and not null. The totals describe one
    // single page, so a reader that follows the page count has nothing more to fetch.
    Json items = Json::array();
    for (const QString &id : ids)
        items.push_back(serverTask(id));
    return Json { { "items", std::move(items) }, { "total", ids.size() }, { "page", 1 },
        { "pageSize", 200 }, { "pages", 1 } };
}

QString idsOf(const QList<Task> &tasks)
{
    QStringList ids;
    for (const Task &task : tasks)
        ids += task.id;
    return ids.join(u',');
}

// In no particular order from the cache.
QString sortedIds(const QList<Task> &tasks)
{
    // Splitting an empty text would give one empty id; skipping empty parts lets an empty list
    // come back as empty text.
    QStringList ids = idsOf(tasks).split(u',', Qt::SkipEmptyParts);
    ids.sort();
    return ids.join(u',');
}

// "PENDING:t1,t2 | IN_PROGRESS: | ..." in board order.
QString boardText(const KanbanBoard &board)
{
    // The truncation marker is a bucket like the others here and appears as __truncated__: without
    // ids, so an expected text also tells whether the board is marked as incomplete.
    QStringList columns;
    for (const KanbanBucket &bucket : board)
        columns += bucket.name + u':' + idsOf(bucket.tasks);
    return columns.join(u" | "_s);
}

QString failureText(const std::exception_ptr &error)
{
    // The handlers go from the specific to the general. A broader one placed first could take a
    // NamedArgumentError and lose the argument's name, or take a server error and lose its status
    // code. Of a server error just the status is kept, so expected texts do not depend on the
    // body.
    try {
        std::rethrow_exception(error);
    } catch (const NamedArgumentError &e) {
        return u"ArgumentError(%1): "_s.arg(e.name()) + e.message();
    } catch (const ArgumentError &e) {
        return u"ArgumentError: "_s + e.message();
    } catch (const StateError &e) {
        return u"StateError: "_s + e.message();
    } catch (const BackendApiException &e) {
        return u"BackendApiException(%1)"_s.arg(e.statusCode());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

template <typename T> QString failureOf(QCoro::Task<T> task)
{
    // Runs the task to its end and drops its value. Success gives a fixed text, so a comparison
    // with an expected error shows plainly that nothing was thrown.
    try {
        runTask(std::move(task));
    } catch (...) {
        return failureText(std::current_exception());
    }
    return u"no failure"_s;
}

// A queue row with its payload already parsed, so that tests can look up keys. The payload is
// empty if the row stores none.
struct QueueRow
{
    QString operation;
    QString entityId;
    std::optional<Json> payload;
};

} // namespace

// The fixture base supplies the backend, client, store, clock and database with its file path.
// QObject has to stay the first base, as moc requires.
class TestTasksRepository : public QObject, private BackendDatabaseFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void modeByConnectivity();
    void withoutCacheOfflineFailsAtOnce();
    void onlineOnlyOperations();
    void readFallback_data();
    void readFallback();
    void queuedTaskOutlivesA404();
    void cachedRowsSkippedOrHidden();
    void serverBoard();
    void cacheBoard();
    void onlineWrites();
    void writesTheServerCannotTake_data();
    void writesTheServerCannotTake();

    void offlineCreate();
    void offlineUpdate_data();
    void offlineUpdate();
    void offlineUpdatesMergeInTurn();
    void offlineStatus_data();
    void offlineStatus();
    void refusedOfflineWritesWriteNothing_data();
    void refusedOfflineWritesWriteNothing();
    void failedOfflineWriteLeavesNeither();
    void nothingCachedAfterSignOut();

    void providers();

private:
    std::shared_ptr<TasksRepositoryImpl> repository(bool online, const QString &baseUrl = QString())
    {
        // Each call builds a new repository over the same cache and clock, so a test can fill the
        // cache through an online one and read it through an offline one. A base URL is passed to
        // reach an address where nothing listens; that client still uses the same store and clock.
        auto client = baseUrl.isEmpty()
            ? m_client
            : std::make_shared<BackendApiClient>(baseUrl, m_store, m_clock);
        return std::make_shared<TasksRepositoryImpl>(
            std::make_shared<ProductionBackendDatasource>(client), m_local, online, m_clock);
    }

    void cacheRow(const QString &id, const Json &json)
    {
        // Goes past the repository, so a test can store content that is no task at all, and
        // nothing is queued by seeding.
        runTask(m_database->upsertCachedEntity(u"task"_s, id, jsonDumpString(json)));
    }

    QList<QueueRow> queueRows() const
    {
        QList<QueueRow> rows;
        // Read from the database file by its path and not through the repository, so the tests
        // judge what was stored and not what the repository reports.
        for (const QueueFileRow &row : readQueueRows(m_path)) {
            rows.append({ row.operation, row.entityId,
                row.payload ? std::optional(jsonParse(row.payload->toUtf8())) : std::nullopt });
        }
        return rows;
    }

    std::optional<Json> cachedRow(const QString &id) const
    {
        return readCachedJson(m_path, u"task"_s, id);
    }

    std::shared_ptr<TasksLocalDatasource> m_local;
};

void TestTasksRepository::init()
{
    // The datasource needs the open database, so it is made after the fixture is ready. The
    // clock's time reappears as 2024-06-03T10:15:00.000 in the stamps of offline writes; being
    // local, it carries no Z.
    QVERIFY(openBackendAndDatabase(token));
    m_local = std::make_shared<TasksLocalDatasource>(m_database);
    m_clock->setNow(DateTime::local(2024, 6, 3, 10, 15));
}

void TestTasksRepository::cleanup()
{
    // The backend can be null if opening failed. The datasource shares the database, so it is
    // released before the fixture closes it.
    if (m_backend)
        QCOMPARE(m_backend->unexpectedRequests(), QStringList());
    m_local.reset();
    closeBackendAndDatabase();
}

void TestTasksRepository::modeByConnectivity()
{
    cacheRow(u"c1"_s, cachedTask(u"c1"_s, u"o1"_s, u"PAUSED"_s));
    m_backend->on(
        u"GET"_s, "/api/production/tasks", FakeReply::json(taskPage({ u"s1"_s, u"s2"_s })));
    m_backend->on(u"GET"_s, "/api/production/tasks/s9", FakeReply::json(serverTask(u"s9"_s)));

    // Online: the server answers and its tasks are cached in the client form.
    const auto online = repository(true);
    QVERIFY(!online->isOffline());
    QCOMPARE(idsOf(runTask(online->getTasks(u"o1"_s))), u"s1,s2"_s);
    QCOMPARE(runTask(online->getTask(u"s9"_s)).id, u"s9"_s);
    const std::optional<Json> row = cachedRow(u"s1"_s);
    QVERIFY(row);
    // Caching converts the document: the number nested under order moves to the top level, and the
    // progress text 35 becomes the number 35.0.
    QCOMPARE(Task::fromJson(*row).orderNumber.value_or(QString()), u"1024"_s);
    QCOMPARE((*row)["progress"], Json(35.0));
    QCOMPARE(m_backend->requests().constFirst().queryValue(u"orderId"_s), u"o1"_s);

    // Offline: the cache answers at once, the server is never asked.
    const int asked = m_backend->requestCount();
    const auto offline = repository(false);
    QVERIFY(offline->isOffline());
    // c1 was seeded, s1 and s2 came with the online list and s9 with the single read. These four
    // belong to o1, so the order filter keeps them.
    QCOMPARE(sortedIds(runTask(offline->getTasks(u"o1"_s))), u"c1,s1,s2,s9"_s);
    QCOMPARE(runTask(offline->getTask(u"s9"_s)).id, u"s9"_s);
    QCOMPARE(failureOf(offline->getTask(u"nope"_s)), u"Task nope not found in cache"_s);
    // A board built from the cache ends with the truncation marker, so it cannot pass for the
    // server's full board.
    QCOMPARE(runTask(offline->getKanbanBoard()).constLast().name, QString(kanbanTruncatedMarker));
    QCOMPARE(m_backend->requestCount(), asked);
}

void TestTasksRepository::withoutCacheOfflineFailsAtOnce()
{
    // The null datasource together with the offline flag leaves the repository neither a server
    // nor a cache to turn to.
    const auto repo = std::make_shared<TasksRepositoryImpl>(
        std::make_shared<ProductionBackendDatasource>(m_client), nullptr, false, m_clock);
    // Registers the expected warning and returns the expected error text. The blocks below call it
    // in a statement of its own, ahead of the operation: within one QCOMPARE the order of
    // evaluation would be open, and a warning logged before it is registered is not matched.
    const auto refusal = [](const char *operation) {
        QTest::ignoreMessage(QtWarningMsg,
            (QLatin1String(operation)
                + u": офлайн-режим недоступен без локального кэша (веб-сборка) — прерываем запрос "
                  u"вместо зависания на сети"_s)
                .toUtf8());
        return u"StateError: Офлайн-режим недоступен в веб-версии: "_s + QLatin1String(operation);
    };
    {
        const QString expected = refusal("getTasks");
        QCOMPARE(failureOf(repo->getTasks()), expected);
    }
    {
        const QString expected = refusal("getTask");
        QCOMPARE(failureOf(repo->getTask(u"t1"_s)), expected);
    }
    {
        const QString expected = refusal("getKanbanBoard");
        QCOMPARE(failureOf(repo->getKanbanBoard()), expected);
    }
    {
        const QString expected = refusal("createTask");
        QCOMPARE(
            failureOf(repo->createTask(CreateTaskDto { u"o1"_s, u"PRODUCTION"_s, u"PENDING"_s })),
            expected);
    }
    {
        const QString expected = refusal("updateTask");
        QCOMPARE(failureOf(repo->updateTask(u"t1"_s, Json { { "notes", "x" } })), expected);
    }
    {
        const QString expected = refusal("updateTaskStatus");
        QCOMPARE(failureOf(repo->updateTaskStatus(u"t1"_s, u"PAUSED"_s)), expected);
    }
    {
        const QString expected = refusal("deleteTask");
        QCOMPARE(failureOf(repo->deleteTask(u"t1"_s)), expected);
    }
    // The seven refusals above came before anything was sent.
    QCOMPARE(m_backend->requestCount(), 0);
}

void TestTasksRepository::onlineOnlyOperations()
{
    // The reply lists one task and gives no total, so the 1 checked below does not come from the
    // server.
    m_backend->on(u"GET"_s, "/api/production/installation-routes",
        FakeReply::json(Json { { "tasks", Json::array({ { { "taskId", "t1" } } }) } }));
    // One pattern serves both check-in and check-out; with the route read they make the three
    // requests counted below.
    m_backend->on(u"PUT"_s, QRegularExpression(u"/api/production/tasks/t1/geo-check(in|out)"_s),
        FakeReply::json(Json::object()));
    const auto online = repository(true);
    QCOMPARE(runTask(online->getInstallationRoutes(u"2024-06-03"_s)).total, 1);
    runTask(online->geoCheckin(u"t1"_s, 53.9, 27.5));
    runTask(online->geoCheckout(u"t1"_s, 53.9, 27.5));
    QCOMPARE(m_backend->requestCount(), 3);
    QCOMPARE(m_backend->requests().constFirst().queryValue(u"date"_s), u"2024-06-03"_s);

    // A cache exists here, yet these three calls do not turn to it. They fail with a StateError
    // whose text tells the user which function needs the network, while the log names the method.
    // The request count stays at 3.
    const auto offline = repository(false);
    const QString warning
        = u": операция доступна только онлайн — прерываем запрос вместо зависания на сетевом таймауте"_s;
    QTest::ignoreMessage(QtWarningMsg, (u"getInstallationRoutes"_s + warning).toUtf8());
    QCOMPARE(failureOf(offline->getInstallationRoutes(u"2024-06-03"_s)),
        u"StateError: Маршруты монтажа недоступны без сети. Подключитесь к интернету и повторите."_s);
    QTest::ignoreMessage(QtWarningMsg, (u"geoCheckin"_s + warning).toUtf8());
    QCOMPARE(failureOf(offline->geoCheckin(u"t1"_s, 1, 2)),
        u"StateError: Отметка прибытия недоступна без сети. Подключитесь к интернету и повторите."_s);
    QTest::ignoreMessage(QtWarningMsg, (u"geoCheckout"_s + warning).toUtf8());
    QCOMPARE(failureOf(offline->geoCheckout(u"t1"_s, 1, 2)),
        u"StateError: Отметка убытия недоступна без сети. Подключитесь к интернету и повторите."_s);
    QCOMPARE(m_backend->requestCount(), 3);
}

void TestTasksRepository::readFallback_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("status"); // 0: nothing listens; 200: an answer that does not read
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("rowKept"); // the cached row of t1

    // Follows from the rows seeded in readFallback: t1 is pending, t2 is marked deleted and so
    // hidden, t3 is paused. The marker at the end tells that the cache supplied the board.
    const QString boardFromCache
        = u"PENDING:t1 | IN_PROGRESS: | PAUSED:t3 | COMPLETED: | __truncated__:"_s;
    // Cases where the cache stands in: no connection, an answer that cannot be read, and statuses
    // after which a later try may succeed. getTasks asks for order o1, so t1 comes back and t3, on
    // o2, does not.
    for (const int status : { 0, 200, 408, 429, 500, 503 }) {
        const QByteArray why = status == 0 ? "unreachable"_ba : QByteArray::number(status);
        QTest::newRow("getTasks " + why) << u"getTasks"_s << status << u"t1"_s << true;
        QTest::newRow("getTask " + why) << u"getTask"_s << status << u"t1"_s << true;
        QTest::newRow("board " + why) << u"getKanbanBoard"_s << status << boardFromCache << true;
    }
    // Refusals that a repeat would not change: the error reaches the caller although a cached copy
    // exists, and the copy stays.
    for (const int status : { 400, 401, 403, 409, 422 }) {
        const QByteArray why = QByteArray::number(status);
        const QString refusal = u"BackendApiException(%1)"_s.arg(status);
        QTest::newRow("getTasks refused " + why) << u"getTasks"_s << status << refusal << true;
        QTest::newRow("getTask refused " + why) << u"getTask"_s << status << refusal << true;
        QTest::newRow("board refused " + why) << u"getKanbanBoard"_s << status << refusal << true;
    }
    // A 404 drops the cached row when it is the answer about that one task; for the list it says
    // nothing about t1. The last case asks for t9, which is not cached, so the server's own error
    // comes through and not a message about the cache.
    QTest::newRow("getTasks 404") << u"getTasks"_s << 404 << u"BackendApiException(404)"_s << true;
    QTest::newRow("getTask 404 drops the row")
        << u"getTask"_s << 404 << u"BackendApiException(404)"_s << false;
    QTest::newRow("getTask uncached 500")
        << u"getTask uncached"_s << 500 << u"BackendApiException(500)"_s << true;
}

void TestTasksRepository::readFallback()
{
    QFETCH(QString, operation);
    QFETCH(int, status);
    QFETCH(QString, result);
    QFETCH(bool, rowKept);

    cacheRow(u"t1"_s, cachedTask(u"t1"_s, u"o1"_s, u"PENDING"_s));
    cacheRow(u"t2"_s, cachedTask(u"t2"_s, u"o1"_s, u"PENDING"_s, { { "deleted", true } }));
    cacheRow(u"t3"_s, cachedTask(u"t3"_s, u"o2"_s, u"PAUSED"_s));
    // This body suits none of the three reads. The list finds the number 1 under items, the board
    // finds it under PENDING, and a single read finds an id without the other fields a task
    // requires.
    if (status == 200) // every route answers something that is no task
        m_backend->on(u"*"_s, anyPath,
            FakeReply::json(Json { { "id", "broken" }, { "items", Json::array({ 1 }) },
                { "PENDING", Json::array({ 1 }) } }));
    else if (status != 0)
        m_backend->on(u"*"_s, anyPath, FakeReply::json(Json { { "message", "no" } }, status));

    // Tells from the expected text which log line to await. A dropped row and an attempt at the
    // cache log warnings; for the uncached t9 the attempt is made but finds nothing, hence the
    // separate check for 500. A refusal logs a critical message. The name is cut at the blank so
    // that the uncached case also matches getTask.
    const bool fromCache = !result.startsWith(u"BackendApiException"_s);
    const QString name = operation.section(u' ', 0, 0);
    if (status == 404 && operation == u"getTask"_s)
        QTest::ignoreMessage(QtWarningMsg, "getTask tombstone: taskId=t1, dropping stale cache");
    else if (fromCache || status == 500)
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(u"^"_s + name + u" remote failed, trying cache: "_s));
    else
        QTest::ignoreMessage(QtCriticalMsg,
            (name
                + u": удалённое чтение отказано без шанса на успех — не подменяем ответ кэшем: HTTP "_s
                + QString::number(status))
                .toUtf8());
    // A failure reason never carries the server's body.
    QTest::failOnWarning(QRegularExpression(u"message|broken"_s));

    const auto repo = repository(true, status == 0 ? unreachableBaseUrl() : QString());
    QString answer;
    // Success and failure end up in one text, so a data row can expect ids, a board or an error in
    // the same column.
    try {
        if (operation == u"getTasks"_s)
            answer = idsOf(runTask(repo->getTasks(u"o1"_s)));
        else if (operation == u"getTask"_s)
            answer = runTask(repo->getTask(u"t1"_s)).id;
        else if (operation == u"getTask uncached"_s)
            answer = runTask(repo->getTask(u"t9"_s)).id;
        else
            answer = boardText(runTask(repo->getKanbanBoard()));
    } catch (...) {
        answer = failureText(std::current_exception());
    }
    QCOMPARE(answer, result);
    QCOMPARE(cachedRow(u"t1"_s).has_value(), rowKept);
}

void TestTasksRepository::queuedTaskOutlivesA404()
{
    // On its own a 404 for a single task drops the cached row, as readFallback shows. Here the
    // creation is still in the queue, which explains the 404, so the row is kept and answers the
    // read.
    m_backend->on(u"*"_s, anyPath, FakeReply::json(Json { { "message", "gone" } }, 404));
    const auto offline = repository(false);
    const Task created
        = runTask(offline->createTask(CreateTaskDto { u"o1"_s, u"PRODUCTION"_s, u"PENDING"_s }));

    // The server has not seen the creation yet: the cached copy is the only one.
    QCOMPARE(runTask(repository(true)->getTask(created.id)), created);
    QVERIFY(cachedRow(created.id));
}

void TestTasksRepository::cachedRowsSkippedOrHidden()
{
    // Seven rows are stored in all. list, bad and text cannot be read as tasks and make up the 3
    // skipped; gone is well formed but deleted, so it is left out without being counted. That
    // leaves near, ok and wild.
    cacheRow(u"ok"_s, cachedTask(u"ok"_s, u"o1"_s, u"PENDING"_s));
    cacheRow(u"gone"_s, cachedTask(u"gone"_s, u"o1"_s, u"PENDING"_s, { { "deleted", true } }));
    cacheRow(u"list"_s, Json::array({ 1 }));
    cacheRow(u"bad"_s, Json { { "id", "bad" } });
    // Same text with other case, and "_" that the pre-filter treats as a wildcard.
    cacheRow(u"near"_s, cachedTask(u"near"_s, u"O1"_s, u"PENDING"_s));
    cacheRow(u"wild"_s, cachedTask(u"wild"_s, u"oX1"_s, u"PENDING"_s));
    runTask(m_database->upsertCachedEntity(u"task"_s, u"text"_s, u"{not json"_s));

    QTest::ignoreMessage(QtWarningMsg,
        "TasksLocalDatasource.getCachedTasks: skipped malformed cached task id=list (not a JSON "
        "object)");
    // Registered twice with the same pattern, because bad and text log one message each and may be
    // read in either order.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(u"^TasksLocalDatasource.getCachedTasks: skipped malformed cached task "
                           u"id=(bad|text): "_s));
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(u"^TasksLocalDatasource.getCachedTasks: skipped malformed cached task "
                           u"id=(bad|text): "_s));
    QTest::ignoreMessage(
        QtWarningMsg, "TasksLocalDatasource.getCachedTasks: skipped 3 of 7 cached task(s)");
    QCOMPARE(sortedIds(runTask(m_local->getCachedTasks())), u"near,ok,wild"_s);

    // The pre-filter lets too much through: o_1 also matches oX1, and o1 also matches O1. An exact
    // comparison afterwards has to remove wild from the first result and near from the second.
    QCOMPARE(idsOf(runTask(m_local->getCachedTasks(u"o_1"_s))), QString());
    QCOMPARE(idsOf(runTask(m_local->getCachedTasks(u"o1"_s))), u"ok"_s);

    QTest::ignoreMessage(QtWarningMsg,
        "TasksLocalDatasource.getCachedTask: skipped malformed cached task id=list (not a JSON "
        "object)");
    // Unreadable, deleted and absent rows look alike to a single read: no task and no exception.
    QVERIFY(!runTask(m_local->getCachedTask(u"list"_s)));
    QVERIFY(!runTask(m_local->getCachedTask(u"gone"_s)));
    QVERIFY(!runTask(m_local->getCachedTask(u"absent"_s)));
    QCOMPARE(runTask(m_local->getCachedTask(u"ok"_s))->id, u"ok"_s);
}

void TestTasksRepository::serverBoard()
{
    Json broken = serverTask(u"b1"_s);
    // Without createdAt the document does not read as a task, which makes b1 the one skipped out
    // of four. The loss stays with that document: s5 in the same bucket is kept.
    broken.erase("createdAt");
    m_backend->onSequence(u"GET"_s, "/api/production/kanban",
        { FakeReply::json(Json { { "COMPLETED", Json::array({ serverTask(u"s4"_s) }) },
              { "REVIEW", Json::array({ serverTask(u"s5"_s, u"PAUSED"_s), broken }) },
              // The server's bucket holds, whatever the task's own status says.
              { "PENDING", Json::array({ serverTask(u"s1"_s, u"COMPLETED"_s) }) },
              { "__truncated__", true } }),
            FakeReply::json(Json { { "PENDING", Json::array({ serverTask(u"s1"_s) }) } }) });

    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(
            u"^getKanbanBoard: skipped malformed task doc \\(id=b1, bucket=REVIEW\\): "_s));
    QTest::ignoreMessage(QtWarningMsg, "getKanbanBoard: skipped 1 of 4 malformed task doc(s)");
    const auto repo = repository(true);
    const KanbanBoard board = runTask(repo->getKanbanBoard());
    // The four known columns come first, empty ones included, then the server's additional bucket
    // and last the marker. The reply names its buckets in another order.
    QCOMPARE(boardText(board),
        u"PENDING:s1 | IN_PROGRESS: | PAUSED: | COMPLETED:s4 | REVIEW:s5 | __truncated__:"_s);
    // The view takes the marker out of the columns and turns it into the truncated flag, so the
    // total covers the 3 tasks and a lookup by the marker's name finds nothing.
    const KanbanBoardView view = KanbanBoardView::fromBoard(board);
    QVERIFY(view.truncated);
    QCOMPARE(view.total, 3);
    QVERIFY(!view.column(QString(kanbanTruncatedMarker)));
    QCOMPARE(idsOf(*view.column(u"REVIEW"_s)), u"s5"_s);
    // Every task read was cached.
    for (const QString &id : { u"s1"_s, u"s4"_s, u"s5"_s })
        QVERIFY2(cachedRow(id), qPrintable(id));
    QVERIFY(!cachedRow(u"b1"_s));

    // The second reply in the sequence carries no marker, so the flag stays off.
    const KanbanBoardView complete = KanbanBoardView::fromBoard(runTask(repo->getKanbanBoard()));
    QVERIFY(!complete.truncated);
    QCOMPARE(complete.total, 1);
}

void TestTasksRepository::cacheBoard()
{
    // The status of a is outside the known four, so it goes to an UNKNOWN column behind them; the
    // cached board in readFallback, without such a task, has no such column. d is deleted, which
    // leaves a total of 3.
    cacheRow(u"a"_s, cachedTask(u"a"_s, u"o1"_s, u"CANCELLED"_s));
    cacheRow(u"b"_s, cachedTask(u"b"_s, u"o1"_s, u"COMPLETED"_s));
    cacheRow(u"c"_s, cachedTask(u"c"_s, u"o2"_s, u"IN_PROGRESS"_s));
    cacheRow(u"d"_s, cachedTask(u"d"_s, u"o2"_s, u"IN_PROGRESS"_s, { { "deleted", true } }));

    QTest::ignoreMessage(
        QtWarningMsg, "Unknown task status: \"CANCELLED\" (taskId=a), routed to UNKNOWN bucket");
    const KanbanBoardView view
        = KanbanBoardView::fromBoard(runTask(repository(false)->getKanbanBoard()));
    QStringList names;
    for (const KanbanBucket &bucket : view.columns)
        names += bucket.name;
    QCOMPARE(names.join(u','), u"PENDING,IN_PROGRESS,PAUSED,COMPLETED,UNKNOWN"_s);
    QCOMPARE(idsOf(*view.column(u"UNKNOWN"_s)), u"a"_s);
    QCOMPARE(idsOf(*view.column(u"IN_PROGRESS"_s)), u"c"_s);
    QVERIFY(view.truncated);
    QCOMPARE(view.total, 3);
}

void TestTasksRepository::onlineWrites()
{
    cacheRow(u"t1"_s, cachedTask(u"t1"_s, u"o1"_s, u"PENDING"_s));
    m_backend->on(u"POST"_s, "/api/production/tasks", FakeReply::json(serverTask(u"s1"_s)));
    m_backend->on(u"PUT"_s, "/api/production/tasks/t1", FakeReply::json(serverTask(u"t1"_s)));
    m_backend->on(u"PUT"_s, "/api/production/tasks/t1/status", FakeReply::json(Json::object()));
    // The first delete fails and the second succeeds, so the cached row can be checked after both
    // outcomes.
    m_backend->onSequence(u"DELETE"_s, "/api/production/tasks/t1",
        { FakeReply::json(Json { { "message", "no" } }, 500), FakeReply::empty(204) });
    const auto repo = repository(true);

    QCOMPARE(runTask(repo->createTask(CreateTaskDto { u"o1"_s, u"ENGRAVING"_s, u"PENDING"_s })).id,
        u"s1"_s);
    QCOMPARE(runTask(repo->updateTask(u"t1"_s, Json { { "notes", "позвонить" } })).id, u"t1"_s);
    // Online the server judges a move: no transition check here.
    runTask(repo->updateTaskStatus(u"t1"_s, u"COMPLETED"_s, 80.0));
    // The body holds just what was passed in. The offline path differs: it adds a completion time
    // and raises the progress to 100.
    QCOMPARE(
        m_backend->requests().constLast().body, R"({"status":"COMPLETED","progress":80.0})"_ba);
    // The guard refuses before anything is sent.
    const int sent = m_backend->requestCount();
    // A stage made of blanks counts as empty. The same local check applies to offline updates,
    // where the refusal tests cover other fields.
    QCOMPARE(failureOf(repo->updateTask(u"t1"_s, Json { { "stage", "   " } })),
        u"ArgumentError(stage): must stay a non-empty string — Task.stage is required, and null "
        u"would erase it, breaking Task.fromJson forever"_s);
    QCOMPARE(m_backend->requestCount(), sent);
    // Nothing written is cached or queued; a failed delete leaves the row.
    QVERIFY(!cachedRow(u"s1"_s));
    // A 500 means the server was reached, so the delete fails for the caller and is not queued;
    // just a server out of reach turns a write into a queue row.
    QCOMPARE(failureOf(repo->deleteTask(u"t1"_s)), u"BackendApiException(500)"_s);
    QVERIFY(cachedRow(u"t1"_s));
    runTask(repo->deleteTask(u"t1"_s));
    QVERIFY(!cachedRow(u"t1"_s));
    QVERIFY(queueRows().isEmpty());
}

void TestTasksRepository::writesTheServerCannotTake_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("status"); // 0: the server cannot be reached
    QTest::addColumn<QString>("outcome"); // the queued operation, or the error

    // A status change has no queue operation of its own and is stored as UPDATE, like a change of
    // fields.
    for (const QString &operation :
        { u"createTask"_s, u"updateTask"_s, u"updateTaskStatus"_s, u"deleteTask"_s }) {
        const QString queued = operation == u"createTask"_s ? u"CREATE"_s
            : operation == u"deleteTask"_s                  ? u"DELETE"_s
                                                            : u"UPDATE"_s;
        QTest::newRow(operation.toUtf8() + ", server down") << operation << 0 << queued;
    }
    QTest::newRow("createTask, 400") << u"createTask"_s << 400 << u"BackendApiException(400)"_s;
    QTest::newRow("updateTaskStatus, 409")
        << u"updateTaskStatus"_s << 409 << u"BackendApiException(409)"_s;
}

// Server down with the link up: the write is queued as offline; a refusal is not.
void TestTasksRepository::writesTheServerCannotTake()
{
    QFETCH(QString, operation);
    QFETCH(int, status);
    QFETCH(QString, outcome);

    cacheRow(u"t1"_s, cachedTask(u"t1"_s, u"o1"_s, u"PENDING"_s));
    if (status != 0)
        m_backend->on(u"*"_s, QRegularExpression(u".*"_s),
            FakeReply::json(Json { { "message", "no" } }, status));
    else
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(u"^"_s + operation + u" server unreachable, queued offline: "_s));
    const auto repo = repository(true, status == 0 ? unreachableBaseUrl() : QString());

    QString failure;
    // The status chosen here has to be reachable from the cached PENDING, because the queued path
    // checks transitions while the online one leaves that to the server.
    if (operation == u"createTask"_s)
        failure = failureOf(
            repo->createTask(CreateTaskDto { u"o1"_s, u"ENGRAVING"_s, u"Гравировка"_s }));
    else if (operation == u"updateTask"_s)
        failure = failureOf(repo->updateTask(u"t1"_s, Json { { "notes", "позвонить" } }));
    else if (operation == u"updateTaskStatus"_s)
        failure = failureOf(repo->updateTaskStatus(u"t1"_s, u"IN_PROGRESS"_s));
    else
        failure = failureOf(repo->deleteTask(u"t1"_s));

    const QList<QueueRow> rows = queueRows();
    // With a refusal the caller gets the error and nothing waits for a later sending; queueing it
    // would repeat a request that the server has already turned down.
    if (status != 0) {
        QCOMPARE(failure, outcome);
        QVERIFY(rows.isEmpty());
        return;
    }
    // A queued write counts as done for the caller: the call returns normally and one row waits to
    // be sent.
    QCOMPARE(failure, u"no failure"_s);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].operation, outcome);
}

void TestTasksRepository::offlineCreate()
{
    const auto repo = repository(false);
    // The empty optional is the process id, which appears in the queued payload as an explicit
    // null.
    const CreateTaskDto dto { u"o1"_s, u"INSTALLATION"_s, u"PENDING"_s, std::nullopt, u"u1"_s,
        u"Иван"_s, u"Установка по заказу 1024"_s, DateTime::utc(2024, 6, 10, 8) };
    const Task task = runTask(repo->createTask(dto));
    // The id is made on the client, so the task can be read and cached before the server knows of
    // it. The same id marks the queue row and the cached row.
    QVERIFY(isUuid(task.id));
    QCOMPARE(task.status, u"PENDING"_s);
    QCOMPARE(task.progress, 0.0);
    QCOMPARE(task.assigneeName.value_or(QString()), u"Иван"_s);
    QCOMPARE(task.createdAt.toIso8601(), u"2024-06-03T10:15:00.000"_s);

    const QList<QueueRow> rows = queueRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].operation, u"CREATE"_s);
    QCOMPARE(rows[0].entityId, task.id);
    // Compared as text, so the order of keys counts. The id is not in the payload but in the row's
    // entityId. The planned date was given in UTC and keeps its Z, unlike createdAt from the local
    // clock.
    QCOMPARE(jsonDumpString(*rows[0].payload),
        uR"({"orderId":"o1","type":"INSTALLATION","stage":"PENDING","processId":null,"assigneeId":"u1","assigneeName":"Иван","notes":"Установка по заказу 1024","plannedDate":"2024-06-10T08:00:00.000Z","status":"PENDING","progress":0})"_s);
    QCOMPARE(cachedRow(task.id), std::optional(task.toJson()));
    QCOMPARE(idsOf(runTask(repo->getTasks(u"o1"_s))), task.id);
}

void TestTasksRepository::offlineUpdate_data()
{
    QTest::addColumn<bool>("cached");
    QTest::addColumn<QByteArray>("changes");
    QTest::addColumn<QByteArray>("queued");
    // Keys of the cached row after the change, with their values.
    QTest::addColumn<QByteArray>("row");

    // Blanks around o1 are ignored when the new order is compared with the cached one, so the
    // number and customer stay. The value itself goes into the queue and the row untrimmed.
    QTest::newRow("same order with blanks keeps the copied fields")
        << true << R"({"orderId":" o1 ","notes":"x"})"_ba
        << R"({"orderId":" o1 ","notes":"x"})"_ba
        << R"({"orderId":" o1 ","orderNumber":"1024","customerName":"Петрова Анна","notes":"x",
              "status":"IN_PROGRESS","processName":"Полировка"})"_ba;
    // After a switch from o1 to o2, the seven fields copied from the order would describe the
    // wrong one. They become null in the queued change as well as in the row, so the two agree.
    QTest::newRow("another order clears them")
        << true << R"({"orderId":"o2"})"_ba
        << R"({"orderId":"o2","orderNumber":null,"customerId":null,"customerName":null,
              "address":null,"cemetery":null,"latitude":null,"longitude":null})"_ba
        << R"({"orderId":"o2","orderNumber":null,"customerId":null,"customerName":null,
              "type":"PRODUCTION","stage":"PENDING"})"_ba;
    // The same rule for a process and its name. The order is unchanged, so its number stays.
    QTest::newRow("another process clears its name")
        << true << R"({"processId":"p2","stage":"Гравировка"})"_ba
        << R"({"processId":"p2","stage":"Гравировка","processName":null})"_ba
        << R"({"processId":"p2","processName":null,"stage":"Гравировка","orderNumber":"1024",
              "orderId":"o1","status":"IN_PROGRESS","progress":10.0,
              "createdAt":"2024-05-01T09:00:00.000Z"})"_ba;
    // The seeded task already has one move. The list in the change replaces it and is not appended
    // to it, so a caller who wants to keep earlier moves has to send them along.
    QTest::newRow("a move with its reason; the earlier moves replaced as given")
        << true
        << R"({"plannedDate":"2024-06-20T00:00:00.000","reschedules":[{"from":"2024-06-10T00:00:00.000",
              "to":"2024-06-20T00:00:00.000","at":"2024-06-03T10:15:00.000","byName":"Анна","reason":"дождь"}]})"_ba
        << R"({"plannedDate":"2024-06-20T00:00:00.000","reschedules":[{"from":"2024-06-10T00:00:00.000",
              "to":"2024-06-20T00:00:00.000","at":"2024-06-03T10:15:00.000","byName":"Анна","reason":"дождь"}]})"_ba
        << R"({"plannedDate":"2024-06-20T00:00:00.000","reschedules":[{"from":"2024-06-10T00:00:00.000",
              "to":"2024-06-20T00:00:00.000","at":"2024-06-03T10:15:00.000","byName":"Анна","reason":"дождь"}]})"_ba;
    // Without a cached task there is no old order to compare with, so o5 is treated as another
    // order and the seven nulls are queued. Status, progress and times are filled in for the row,
    // while type and stage come from the change. These defaults are not queued.
    QTest::newRow("an uncached task gets the defaults only where the change is silent")
        << false << R"({"orderId":"o5","type":"DELIVERY","stage":"S","notes":"n"})"_ba
        << R"({"orderId":"o5","type":"DELIVERY","stage":"S","notes":"n","orderNumber":null,
              "customerId":null,"customerName":null,"address":null,"cemetery":null,"latitude":null,
              "longitude":null})"_ba
        << R"({"id":"t1","orderId":"o5","type":"DELIVERY","stage":"S","status":"PENDING",
              "progress":0.0,"deleted":false,"createdAt":"2024-06-03T10:15:00.000",
              "updatedAt":"2024-06-03T10:15:00.000","notes":"n"})"_ba;
    // The word half cannot become a progress. The change is queued as given, but the row keeps
    // 10.0 and gets a new update time, so the cache still holds a task that can be read.
    QTest::newRow("a change that does not read keeps the cached task")
        << true << R"({"progress":"half"})"_ba
        << R"({"progress":"half"})"_ba
        << R"({"progress":10.0,"updatedAt":"2024-06-03T10:15:00.000"})"_ba;
}

void TestTasksRepository::offlineUpdate()
{
    QFETCH(bool, cached);
    QFETCH(QByteArray, changes);
    QFETCH(QByteArray, queued);
    QFETCH(QByteArray, row);
    if (cached)
        cacheRow(u"t1"_s, cachedTask(u"t1"_s, u"o1"_s, u"IN_PROGRESS"_s));
    if (changes.contains("half"))
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(
                u"^updateTask offline: failed to build task t1 from the change: "_s));

    const Task task = runTask(repository(false)->updateTask(u"t1"_s, jsonParse(changes)));
    QCOMPARE(task.updatedAt.toIso8601(), u"2024-06-03T10:15:00.000"_s);
    const QList<QueueRow> rows = queueRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].operation, u"UPDATE"_s);
    QCOMPARE(rows[0].entityId, u"t1"_s);
    // Both sides pass through the same parser and writer. That removes the line breaks of the raw
    // strings but leaves the order of keys significant.
    QCOMPARE(jsonDumpString(*rows[0].payload), jsonDumpString(jsonParse(queued)));
    const std::optional<Json> stored = cachedRow(u"t1"_s);
    QVERIFY(stored);
    // The caller must get the same task that was stored. The data row then names the keys that
    // matter to its case, and other keys are not compared with it.
    QCOMPARE(*stored, task.toJson());
    const Json expected = jsonParse(row);
    for (const auto &[key, value] : expected.items())
        QVERIFY2((*stored)[key] == value, key.c_str());
}

void TestTasksRepository::offlineUpdatesMergeInTurn()
{
    cacheRow(u"t1"_s, cachedTask(u"t1"_s, u"o1"_s, u"PENDING"_s));
    const auto repo = repository(false);
    // Both start before either has read the cached task.
    auto first = repo->updateTask(u"t1"_s, Json { { "notes", "первое" } });
    auto second = repo->updateTask(u"t1"_s, Json { { "assigneeName", "Пётр" } });
    auto status = repo->updateTaskStatus(u"t1"_s, u"IN_PROGRESS"_s);
    // The second result already carries the first one's note, so its merge waited for the first
    // write. Had the three changes each been merged into the row as it stood at the start, the
    // last write would have undone the others.
    runTask(std::move(first));
    const Task last = runTask(std::move(second));
    runTask(std::move(status));
    QCOMPARE(last.notes.value_or(QString()), u"первое"_s);
    const Task stored = Task::fromJson(*cachedRow(u"t1"_s));
    QCOMPARE(stored.notes.value_or(QString()), u"первое"_s);
    QCOMPARE(stored.assigneeName.value_or(QString()), u"Пётр"_s);
    QCOMPARE(stored.status, u"IN_PROGRESS"_s);
    QCOMPARE(queueRows().size(), 3);
}

void TestTasksRepository::offlineStatus_data()
{
    QTest::addColumn<QString>("cachedStatus"); // empty: the task is not cached
    QTest::addColumn<QString>("status");
    QTest::addColumn<double>("progress"); // below 0: none given
    QTest::addColumn<QByteArray>("queued"); // empty: nothing queued

    const QByteArray now = "2024-06-03T10:15:00.000";
    // The given 40 is raised to 100 where it stands. In the next case no progress is given, so 100
    // is added after the completion time. Payloads are compared as text, hence the two orders.
    QTest::newRow("completed: progress 100 in its place")
        << u"IN_PROGRESS"_s << u"COMPLETED"_s << 40.0
        << R"({"status":"COMPLETED","progress":100.0,"completedAt":")" + now + R"("})";
    QTest::newRow("completed without progress: 100 after the time")
        << u"PAUSED"_s << u"COMPLETED"_s << -1.0
        << R"({"status":"COMPLETED","completedAt":")" + now + R"(","progress":100.0})";
    // Moving to IN_PROGRESS stamps startedAt and keeps the given progress; pausing below stamps
    // nothing.
    QTest::newRow("started") << u"PENDING"_s << u"IN_PROGRESS"_s << 5.0
                             << R"({"status":"IN_PROGRESS","progress":5.0,"startedAt":")" + now
            + R"("})";
    QTest::newRow("paused") << u"IN_PROGRESS"_s << u"PAUSED"_s << -1.0
                            << R"({"status":"PAUSED"})"_ba;
    // The progress of 50 passed along is dropped as well, since an unchanged status ends the call
    // before any write.
    QTest::newRow("the same status queues nothing")
        << u"PAUSED"_s << u"PAUSED"_s << 50.0 << QByteArray();
    // A status outside the known four is handled as UNKNOWN, from which PENDING is the one allowed
    // step. The uncached task below follows the same rule, but its change is queued without
    // creating a row.
    QTest::newRow("an unknown cached status may go back to pending")
        << u"CANCELLED"_s << u"PENDING"_s << -1.0 << R"({"status":"PENDING"})"_ba;
    QTest::newRow("uncached: back to pending, left uncached")
        << QString() << u"PENDING"_s << -1.0 << R"({"status":"PENDING"})"_ba;
}

void TestTasksRepository::offlineStatus()
{
    QFETCH(QString, cachedStatus);
    QFETCH(QString, status);
    QFETCH(double, progress);
    QFETCH(QByteArray, queued);
    if (!cachedStatus.isEmpty())
        cacheRow(u"t1"_s, cachedTask(u"t1"_s, u"o1"_s, cachedStatus));
    else
        QTest::ignoreMessage(QtWarningMsg,
            "Task status drift: taskId=t1 raw=null (трактуем как UNKNOWN, разрешён только возврат "
            "в {PENDING})");

    // The data column is a plain double, so a negative number has to stand for a progress that was
    // not given.
    runTask(repository(false)->updateTaskStatus(
        u"t1"_s, status, progress < 0 ? std::nullopt : std::optional(progress)));

    const QList<QueueRow> rows = queueRows();
    // The row must equal the seeded one in full, its old update time included, which shows that
    // the cache was left alone too.
    if (queued.isEmpty()) {
        QVERIFY(rows.isEmpty());
        QCOMPARE(cachedRow(u"t1"_s), std::optional(cachedTask(u"t1"_s, u"o1"_s, cachedStatus)));
        return;
    }
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].operation, u"UPDATE"_s);
    QCOMPARE(jsonDumpString(*rows[0].payload), jsonDumpString(jsonParse(queued)));
    const std::optional<Json> row = cachedRow(u"t1"_s);
    if (cachedStatus.isEmpty()) {
        QVERIFY(!row);
        return;
    }
    QVERIFY(row);
    // Whatever is queued must also be in the row; otherwise the cache would show a state other
    // than the one sent later.
    for (const auto &[key, value] : rows[0].payload->items())
        QCOMPARE((*row)[key], value);
    QCOMPARE((*row)["updatedAt"], Json("2024-06-03T10:15:00.000"));
    QCOMPARE((*row)["notes"], Json(nullptr)); // the rest of the task stays
    QCOMPARE((*row)["orderNumber"], Json("1024"));
}

void TestTasksRepository::refusedOfflineWritesWriteNothing_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("failure");

    // Both orderId and type are unusable in this change, and the error names orderId.
    QTest::newRow("order id null")
        << u"update {\"orderId\":null,\"type\":\"\"}"_s
        << u"ArgumentError(orderId): must stay a non-empty string — Task.orderId is required, and "
           u"null would erase it, breaking Task.fromJson forever"_s;
    QTest::newRow("status a number")
        << u"update {\"status\":5}"_s
        << u"ArgumentError(status): must stay a non-empty string — Task.status is required, and "
           u"null would erase it, breaking Task.fromJson forever"_s;
    QTest::newRow("status DONE")
        << u"status DONE"_s
        << u"ArgumentError(status): must be one of [PENDING, IN_PROGRESS, PAUSED, COMPLETED]"_s;
    // UNKNOWN names an unrecognised current status in the transition errors below, but it cannot
    // be asked for as a new one.
    QTest::newRow("status UNKNOWN is no status")
        << u"status UNKNOWN"_s
        << u"ArgumentError(status): must be one of [PENDING, IN_PROGRESS, PAUSED, COMPLETED]"_s;
    // t1 is cached as PAUSED, from which IN_PROGRESS or COMPLETED may follow. t9 in the next case
    // is not cached, so it counts as UNKNOWN and may go to PENDING alone.
    QTest::newRow("paused back to pending")
        << u"status PENDING"_s
        << u"StateError: Invalid task status transition: PAUSED -> PENDING (allowed from "
           u"\"PAUSED\": {IN_PROGRESS, COMPLETED})"_s;
    QTest::newRow("uncached to in progress")
        << u"status IN_PROGRESS t9"_s
        << u"StateError: Invalid task status transition: UNKNOWN -> IN_PROGRESS (allowed from "
           u"\"UNKNOWN\": {PENDING})"_s;
}

void TestTasksRepository::refusedOfflineWritesWriteNothing()
{
    QFETCH(QString, call);
    QFETCH(QString, failure);
    const Json original = cachedTask(u"t1"_s, u"o1"_s, u"PAUSED"_s);
    cacheRow(u"t1"_s, original);
    if (call.endsWith(u"t9"_s))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Task status drift: taskId=t9 "_s));

    const auto repo = repository(false);
    // A call is a verb with its arguments: update with JSON text, or status with the new status
    // and an optional id that defaults to t1. The JSON is taken as the whole rest after the first
    // blank, so blanks inside it would survive.
    const QStringList words = call.split(u' ');
    QString answer;
    if (words[0] == u"update"_s)
        answer = failureOf(repo->updateTask(u"t1"_s, jsonParse(call.section(u' ', 1).toUtf8())));
    else
        answer = failureOf(repo->updateTaskStatus(words.value(2, u"t1"_s), words[1]));
    QCOMPARE(answer, failure);
    QVERIFY(queueRows().isEmpty());
    QCOMPARE(cachedRow(u"t1"_s), std::optional(original));
}

void TestTasksRepository::failedOfflineWriteLeavesNeither()
{
    cacheRow(u"t1"_s, cachedTask(u"t1"_s, u"o1"_s, u"PENDING"_s));
    {
        // The triggers make writes to the cache table fail while the queue table has none, so an
        // empty queue shows that the two writes stand or fall together. They come after the
        // seeding, which they would block as well. Insert and update are both covered, since
        // storing a row can take either way. The scope closes this extra connection before the
        // repository writes.
        SQLite::Database file(m_path.toStdString(), SQLite::OPEN_READWRITE);
        file.exec(R"(CREATE TRIGGER no_space BEFORE UPDATE ON cached_entities
                     BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;)");
        file.exec(R"(CREATE TRIGGER no_space_new BEFORE INSERT ON cached_entities
                     BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;)");
    }
    const auto repo = repository(false);
    QVERIFY(failureOf(repo->updateTask(u"t1"_s, Json { { "notes", "x" } }))
                .contains(u"disk is full"_s));
    QVERIFY(failureOf(repo->createTask(CreateTaskDto { u"o1"_s, u"PRODUCTION"_s, u"PENDING"_s }))
                .contains(u"disk is full"_s));
    QVERIFY(
        failureOf(repo->updateTaskStatus(u"t1"_s, u"IN_PROGRESS"_s)).contains(u"disk is full"_s));
    QVERIFY(queueRows().isEmpty());
    QCOMPARE(cachedRow(u"t1"_s), std::optional(cachedTask(u"t1"_s, u"o1"_s, u"PENDING"_s)));
}

void TestTasksRepository::nothingCachedAfterSignOut()
{
    // A read that began before the sign-out writes nothing after it.
    const auto gate = std::make_shared<FakeGate>();
    // One gate holds both replies. The test waits until the two requests have arrived, so the wipe
    // falls between request and answer.
    m_backend->on(
        u"GET"_s, "/api/production/tasks", FakeReply::json(taskPage({ u"s1"_s })).heldBy(gate));
    m_backend->on(u"GET"_s, "/api/production/kanban",
        FakeReply::json(Json { { "PENDING", Json::array({ serverTask(u"s2"_s) }) } }).heldBy(gate));
    const auto online = repository(true);
    auto tasks = online->getTasks();
    auto board = online->getKanbanBoard();
    QTRY_COMPARE(gate->waiting(), 2);
    runTask(m_database->clearAll());
    gate->open();
    // The two reads log one aborted warm-up each, hence two registrations. Their results still
    // reach the caller; it is just the caching that is given up.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(u"^warmCache: task cache warm-up aborted: .*wiped"_s));
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(u"^warmCache: task cache warm-up aborted: .*wiped"_s));
    QCOMPARE(idsOf(runTask(std::move(tasks))), u"s1"_s);
    QCOMPARE(boardText(runTask(std::move(board))),
        u"PENDING:s2 | IN_PROGRESS: | PAUSED: | COMPLETED:"_s);
    QCOMPARE(countCachedRows(m_path, u"task"_s), 0);

    // So does an offline change whose read of the cached task began before it.
    cacheRow(u"t1"_s, cachedTask(u"t1"_s, u"o1"_s, u"PENDING"_s));
    // The row seeded after the first wipe was accepted, so what matters is a wipe during an
    // operation. Unlike the reads, the change fails for the caller: it is neither cached nor
    // queued, and a normal return would hide that loss.
    auto change = repository(false)->updateTask(u"t1"_s, Json { { "notes", "x" } });
    runTask(m_database->clearAll());
    QVERIFY(failureOf(std::move(change)).contains(u"wiped"_s));
    QVERIFY(queueRows().isEmpty());
    QCOMPARE(countCachedRows(m_path, u"task"_s), 0);
}

void TestTasksRepository::providers()
{
    // Left open, so connectivity is still unknown when the first reads run. The copy in the lambda
    // shares its state with this one, and completing it further down resolves the provider.
    Completer<bool> online;
    ProviderContainer container({
        clockProvider.overrideWithValue(m_clock),
        backendApiClientProvider.overrideWithValue(m_client),
        appDatabaseProvider.overrideWithValue(m_database),
        isOnlineProvider.overrideWith([online](Ref &) { return online.future().wait(); }),
    });
    cacheRow(u"c1"_s, cachedTask(u"c1"_s, u"o1"_s, u"PENDING"_s));
    // The marker is an empty array here and the value true in serverBoard; its presence marks the
    // board as truncated in both.
    m_backend->on(u"GET"_s, "/api/production/kanban",
        FakeReply::json(Json { { "PAUSED", Json::array({ serverTask(u"s1"_s, u"PAUSED"_s) }) },
            { "__truncated__", Json::array() } }));
    m_backend->on(u"GET"_s, "/api/production/tasks/s1", FakeReply::json(serverTask(u"s1"_s)));

    // Connectivity still unknown: the server is asked.
    auto boardWatch
        = container.listen(kanbanBoardProvider, [](const AsyncValue<KanbanBoardView> &) {});
    const KanbanBoardView board = runTask(container.read(kanbanBoardProvider.future()));
    QVERIFY(board.truncated);
    QCOMPARE(board.total, 1);
    QCOMPARE(idsOf(*board.column(u"PAUSED"_s)), u"s1"_s);
    auto taskWatch = container.listen(taskProvider(u"s1"_s), [](const AsyncValue<Task> &) {});
    QCOMPARE(runTask(container.read(taskProvider(u"s1"_s).future())).id, u"s1"_s);

    const auto first = container.read(tasksRepositoryProvider);
    QVERIFY(!std::dynamic_pointer_cast<TasksRepositoryImpl>(first)->isOffline());
    QVERIFY(container.read(tasksLocalDatasourceProvider));
    // Going offline replaces the repository, whose mode is set when it is built. The pointer in
    // first keeps the old one alive, so the comparison below cannot be misled by a reused address.
    online.complete(false);
    const auto second = container.read(tasksRepositoryProvider);
    QVERIFY(second != first);
    QVERIFY(std::dynamic_pointer_cast<TasksRepositoryImpl>(second)->isOffline());

    // The board follows the new repository: from the cache now.
    const int asked = m_backend->requestCount();
    const KanbanBoardView cached = runTask(container.read(kanbanBoardProvider.future()));
    // The seeded c1 and the s1 stored by the online reads make 2. The unchanged request count
    // below shows that neither the board nor the single task was asked from the server again.
    QCOMPARE(cached.total, 2);
    QVERIFY(cached.truncated);
    QCOMPARE(runTask(container.read(taskProvider(u"s1"_s).future())).id, u"s1"_s);
    QCOMPARE(m_backend->requestCount(), asked);
    // The subscriptions are closed while the container they belong to still exists.
    boardWatch.close();
    taskWatch.close();
}

LAPIDOR_TEST_GUILESS_MAIN(TestTasksRepository)
} // namespace tst_tasks_repository
#include "tst_tasks_repository.moc"
