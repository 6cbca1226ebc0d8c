/*
 * Keeps tasks as JSON rows in the local database and queues changes made offline. A list read goes
 * to the database thread, where columns derived from each row's JSON choose the rows; what it
 * chooses is then parsed by the same row reader that serves single reads, so one bad row costs
 * itself and not the list. Writes turn JSON into text first, then check the wipe guard, then call
 * the database. Offline changes meet in one private method that puts the queue entry and its cache
 * write into a single change.
 */
#include "features/tasks/data/tasks_local_datasource.h"

#include "core/utils/date_time.h"

#include "core/async/async_mutex.h"
#include "core/offline/cached_json.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/cache_index.h"
#include "core/offline/database/database_thread.h"
#include "core/offline/database/offline_change.h"
#include "core/utils/errors.h"

#include <QLoggingCategory>

#include <SQLiteCpp/Statement.h>

#include <exception>

namespace lapidor {

Q_LOGGING_CATEGORY(lcTasksCache, "lapidor.tasks.cache", QtWarningMsg)

namespace {

// The SQL in readTaskList spells this value out as 'task', so the two must stay equal or lists
// would miss the rows written here.
const QString taskType = QStringLiteral("task");

// The readers name the key and the kind of fault, never the value: safe to log.
QString faultOf(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Read is the one outcome that sets a task. Hidden passes silently, while NotObject and Broken
// lead to a warning.
enum class RowOutcome { Read, Hidden, NotObject, Broken };

// Reads one cached row; fault is set for a broken row.
RowOutcome readRow(QByteArrayView text, const std::optional<std::string> &orderId,
    std::optional<Task> &task, QString &fault)
{
    try {
        const Json json = jsonParse(text);
        if (!json.is_object())
            return RowOutcome::NotObject;
        // Without an order, as in getCachedTask, the deleted mark alone hides a row. With one, the
        // parsed orderId must equal it exactly, which is stricter than the LIKE match that may
        // have chosen the row.
        if (isMarkedDeleted(json) || (orderId && !jsonTextEquals(json, "orderId", *orderId)))
            return RowOutcome::Hidden;
        // A field that does not read throws here and ends as Broken, leaving task empty.
        task = Task::fromJson(json);
        return RowOutcome::Read;
    } catch (const std::exception &error) {
        fault = faultOf(error);
        return RowOutcome::Broken;
    }
}

// Serves single reads. readTaskList builds the same wording for lists, so a change of text belongs
// in both places.
void warnSkipped(const char *operation, const QString &id, RowOutcome outcome, const QString &fault)
{
    const QString prefix = QStringLiteral("TasksLocalDatasource.") + QLatin1String(operation)
        + QStringLiteral(": skipped malformed cached task id=") + id;
    if (outcome == RowOutcome::NotObject)
        qCWarning(lcTasksCache).noquote() << prefix + QStringLiteral(" (not a JSON object)");
    else
        qCWarning(lcTasksCache).noquote() << prefix + QStringLiteral(": ") + fault;
}

// The list columns of a task row: its order, as the JSON holds it. Whether the row reads as a
// task is left to the list, which reads every row it gives.
CachedRowIndex indexTaskRow(const std::string &text)
{
    // Text that is not a JSON object returns the index with its defaults. An orderId that is
    // missing or not a string likewise leaves ownerId at its default, but such a row is still
    // Listed or Hidden by its deleted mark.
    CachedRowIndex index;
    const std::optional<Json> parsed = parseCachedObject(text);
    if (!parsed)
        return index;
    const Json &json = *parsed;
    const auto order = json.find("orderId");
    if (order != json.end() && order->is_string())
        index.ownerId = order->get<std::string>();
    index.state
        = isMarkedDeleted(json) ? CachedRowIndex::State::Hidden : CachedRowIndex::State::Listed;
    return index;
}

// Carries the result from the database thread back to the coroutine. considered includes hidden
// rows, so it can exceed the tasks and the skipped rows together.
struct TaskListRead
{
    QList<Task> tasks;
    QStringList warnings;
    int skipped = 0;
    qint64 considered = 0;
};

// Runs on the database thread: the rows of the order (by their column), and those that are not
// records when their text names the order (ASCII case ignored, as earlier versions matched).
TaskListRead readTaskList(SQLite::Database &db, const std::optional<std::string> &orderId)
{
    // Has to come before both queries, which choose rows by the columns this fills.
    fillCacheIndex(db, taskType, indexTaskRow);
    // Without an order neither fragment holds a placeholder. With one, the filter reads (state 1
    // and owner_id = ?) or (state 3 and json_data LIKE ?), so the owner is parameter 1 and the
    // pattern parameter 2 in both statements.
    std::string owner;
    std::string broken = R"("list_state" = 3)";
    std::optional<std::string> pattern;
    if (orderId) {
        owner = R"( AND "owner_id" = ?)";
        broken += R"( AND "json_data" LIKE ? ESCAPE '\')";
        pattern
            = likeContaining(cachedJsonMemberFragment("orderId", QString::fromStdString(*orderId)))
                  .toStdString();
    }
    // bindNoCopy keeps a pointer to the string, so orderId and pattern must outlive the
    // statements. Binding goes by position: a new placeholder placed before these would shift
    // them.
    const auto bindFilter = [&](SQLite::Statement &statement) {
        if (orderId) {
            statement.bindNoCopy(1, *orderId);
            statement.bindNoCopy(2, *pattern);
        }
    };
    TaskListRead read;
    {
        // Counts state 2, the hidden rows, which the list query leaves out. With 3 listed, 2
        // hidden and 1 row that is not a record, considered is 6 while the loop below sees 4 rows.
        const CachedStatement count(db,
            R"(SELECT count(*) FROM "cached_entities" WHERE "entity_type" = 'task' AND )"
            R"((("list_state" IN (1, 2))"
                + owner + ") OR (" + broken + "))");
        bindFilter(*count);
        count->executeStep();
        read.considered = count->getColumn(0).getInt64();
    }
    const CachedStatement cached(db,
        R"(SELECT "entity_id", "json_data" FROM "cached_entities" WHERE "entity_type" = 'task' )"
        R"(AND (("list_state" = 1)"
            + owner + ") OR (" + broken + R"()) ORDER BY "entity_id")");
    SQLite::Statement &select = *cached;
    bindFilter(select);
    const LocalZoneMemo zone; // the rows repeat their dates
    while (select.executeStep()) {
        const SQLite::Column text = select.getColumn(1);
        std::optional<Task> task;
        QString fault;
        // The view points into SQLite's buffer, which lasts until the next step, so the row has to
        // be parsed within this pass of the loop.
        const RowOutcome outcome
            = readRow(QByteArrayView(text.getText(), text.getBytes()), orderId, task, fault);
        if (outcome == RowOutcome::Read) {
            read.tasks.append(std::move(*task));
        } else if (outcome != RowOutcome::Hidden) {
            ++read.skipped;
            const QString prefix
                = QStringLiteral("TasksLocalDatasource.getCachedTasks: skipped malformed cached "
                                 "task id=")
                + QString::fromStdString(select.getColumn(0).getString());
            read.warnings.append(outcome == RowOutcome::NotObject
                    ? prefix + QStringLiteral(" (not a JSON object)")
                    : prefix + QStringLiteral(": ") + fault);
        }
    }
    return read;
}

void requireId(const QString &id)
{
    // The id is the row's key within its type. The check comes before any database call, so an
    // empty id leaves cache and queue untouched.
    if (id.isEmpty())
        throw ArgumentError(QStringLiteral("Empty task id"));
}

} // namespace

TasksLocalDatasource::TasksLocalDatasource(std::shared_ptr<AppDatabase> database)
    : m_database(std::move(database))
    , m_offlineWriteLock(std::make_shared<AsyncMutex>())
{
    // The same function that readTaskList passes to fillCacheIndex, so the columns follow one rule
    // wherever they are filled.
    if (m_database)
        m_database->setCacheIndexer(taskType, indexTaskRow);
}

TasksLocalDatasource::~TasksLocalDatasource() = default;

// Each coroutine holds the database itself: the datasource may be dropped while it waits.

QCoro::Task<QList<Task>> TasksLocalDatasource::getCachedTasks(std::optional<QString> orderId)
{
    const auto database = m_database;
    std::optional<std::string> wantedOrder;
    if (orderId)
        wantedOrder = orderId->toStdString();
    // The lambda owns the order text, which therefore lives as long as the statements that point
    // to it.
    TaskListRead read = co_await database->connection()->run(
        [wantedOrder = std::move(wantedOrder)](
            SQLite::Database &db) { return readTaskList(db, wantedOrder); });
    for (const QString &warning : std::as_const(read.warnings))
        qCWarning(lcTasksCache).noquote() << warning;
    // The total follows the single warnings: one bad row among six considered gives "skipped 1 of
    // 6".
    if (read.skipped > 0) {
        qCWarning(lcTasksCache).noquote()
            << QStringLiteral("TasksLocalDatasource.getCachedTasks: skipped %1 of %2 cached "
                              "task(s)")
                   .arg(read.skipped)
                   .arg(read.considered);
    }
    co_return std::move(read.tasks);
}

QCoro::Task<std::optional<Task>> TasksLocalDatasource::getCachedTask(QString id)
{
    const auto database = m_database;
    const std::optional<CachedEntity> row = co_await database->getCachedEntity(taskType, id);
    if (!row)
        co_return std::nullopt;
    std::optional<Task> task;
    QString fault;
    // A row marked deleted gives an empty result without a warning, just as a missing row does.
    const RowOutcome outcome = readRow(row->jsonData.toUtf8(), std::nullopt, task, fault);
    if (outcome == RowOutcome::NotObject || outcome == RowOutcome::Broken)
        warnSkipped("getCachedTask", id, outcome, fault);
    co_return task;
}

QCoro::Task<bool> TasksLocalDatasource::hasQueuedTaskChange(QString id)
{
    const auto database = m_database;
    co_return co_await database->hasPendingOperationFor(taskType, std::move(id));
}

WipeGuard TasksLocalDatasource::wipeGuard() const
{
    return m_database->wipeGuard();
}

QCoro::Task<void> TasksLocalDatasource::cacheTask(WipeGuard guard, QString id, Json task)
{
    const auto database = m_database;
    requireId(id);
    // Text that cannot be written as JSON throws here and reaches the caller, unlike in
    // bulkCacheTasks, which counts it and goes on.
    const QString text = jsonDumpString(task);
    // Nothing suspends between this check and the database call; a check placed before an earlier
    // wait could miss a wipe.
    guard.check();
    co_await database->upsertCachedEntity(taskType, id, text);
}

QCoro::Task<int> TasksLocalDatasource::bulkCacheTasks(
    WipeGuard guard, QMap<QString, Json> tasksById)
{
    const auto database = m_database;
    // An empty map returns before the guard is checked, so it gives 0 even after a wipe.
    if (tasksById.isEmpty())
        co_return 0;
    QMap<QString, QString> texts;
    int skipped = 0;
    // A failing entry is left out and counted: of three tasks with one that cannot be written, two
    // texts remain and the result is 1.
    for (auto it = tasksById.cbegin(); it != tasksById.cend(); ++it) {
        try {
            texts.insert(it.key(), jsonDumpString(it.value()));
        } catch (const std::exception &error) {
            // Text that is not UTF-8 cannot be written as JSON.
            ++skipped;
            qCWarning(lcTasksCache).noquote()
                << QStringLiteral("TasksLocalDatasource.bulkCacheTasks: skipped non-serialisable "
                                  "task id=")
                    + it.key() + QStringLiteral(": ") + faultOf(error);
        }
    }
    if (!texts.isEmpty()) {
        guard.check();
        co_await database->bulkUpsertCachedEntities(std::move(texts));
    }
    co_return skipped;
}

QCoro::Task<void> TasksLocalDatasource::removeCachedTask(WipeGuard guard, QString id)
{
    const auto database = m_database;
    // Drops the cached row and queues nothing; enqueueDeleteTask is the one that also tells the
    // server later.
    guard.check();
    co_await database->deleteCachedEntity(taskType, id);
}

// Does not take offlineWriteLock itself. A caller that merges over the cached task must already
// hold it from its read.
QCoro::Task<void> TasksLocalDatasource::enqueue(WipeGuard guard, QString operation, QString id,
    std::optional<Json> payload, std::optional<Json> cachedTask, bool removeRow,
    std::optional<QString> idempotencyKey)
{
    const auto database = m_database;
    requireId(id);
    OfflineChange change;
    // The id is copied, not moved, because the cache write below needs it again.
    change.operations.append(QueuedOperation { id, taskType, std::move(operation),
        payload ? std::optional(jsonDumpString(*payload)) : std::nullopt,
        std::move(idempotencyKey) });
    // A cached copy takes precedence over removeRow, and a cache write without text stands for
    // removal. With neither, the change holds the queue entry alone and the cached row stays as it
    // was.
    if (cachedTask)
        change.cacheWrites.append(CacheWrite { taskType, id, jsonDumpString(*cachedTask) });
    else if (removeRow)
        change.cacheWrites.append(CacheWrite { taskType, id, std::nullopt });
    // Both JSON texts exist by now, so a failure to write either one has already thrown with
    // nothing stored.
    guard.check();
    co_await database->writeOfflineChange(std::move(change));
}

QCoro::Task<void> TasksLocalDatasource::enqueueCreateTask(WipeGuard guard, QString id, Json payload,
    Json cachedTask, std::optional<QString> idempotencyKey)
{
    co_await enqueue(std::move(guard), QStringLiteral("CREATE"), std::move(id), std::move(payload),
        std::move(cachedTask), false, std::move(idempotencyKey));
}

QCoro::Task<void> TasksLocalDatasource::enqueueUpdateTask(
    WipeGuard guard, QString id, Json payload, std::optional<Json> cachedTask)
{
    // Without a cachedTask the update is queued but the cached row keeps its old content, since
    // removeRow is false.
    co_await enqueue(std::move(guard), QStringLiteral("UPDATE"), std::move(id), std::move(payload),
        std::move(cachedTask), false);
}

QCoro::Task<void> TasksLocalDatasource::enqueueDeleteTask(WipeGuard guard, QString id)
{
    // The final true turns the missing copy into a removal; with false the deleted task would stay
    // visible in the cache.
    co_await enqueue(std::move(guard), QStringLiteral("DELETE"), std::move(id), std::nullopt,
        std::nullopt, true);
}

} // namespace lapidor
