#include "features/tasks/data/tasks_local_datasource.h"

#include "core/utils/date_time.h"

#include "core/async/async_mutex.h"
#include "core/offline/cached_json.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/offline_change.h"
#include "core/utils/errors.h"

#include <QLoggingCategory>

#include <exception>

namespace lapidor {

Q_LOGGING_CATEGORY(lcTasksCache, "lapidor.tasks.cache", QtWarningMsg)

namespace {

const QString taskType = QStringLiteral("task");

// The readers name the key and the kind of fault, never the value: safe to log.
QString faultOf(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

enum class RowOutcome { Read, Hidden, NotObject, Broken };

// Reads one cached row; fault is set for a broken row.
RowOutcome readRow(const QString &text, const std::optional<std::string> &orderId,
    std::optional<Task> &task, QString &fault)
{
    try {
        const Json json = jsonParse(text.toUtf8());
        if (!json.is_object())
            return RowOutcome::NotObject;
        if (isMarkedDeleted(json) || (orderId && !jsonTextEquals(json, "orderId", *orderId)))
            return RowOutcome::Hidden;
        task = Task::fromJson(json);
        return RowOutcome::Read;
    } catch (const std::exception &error) {
        fault = faultOf(error);
        return RowOutcome::Broken;
    }
}

void warnSkipped(const char *operation, const QString &id, RowOutcome outcome, const QString &fault)
{
    const QString prefix = QStringLiteral("TasksLocalDatasource.") + QLatin1String(operation)
        + QStringLiteral(": skipped malformed cached task id=") + id;
    if (outcome == RowOutcome::NotObject)
        qCWarning(lcTasksCache).noquote() << prefix + QStringLiteral(" (not a JSON object)");
    else
        qCWarning(lcTasksCache).noquote() << prefix + QStringLiteral(": ") + fault;
}

void requireId(const QString &id)
{
    if (id.isEmpty())
        throw ArgumentError(QStringLiteral("Empty task id"));
}

} // namespace

TasksLocalDatasource::TasksLocalDatasource(std::shared_ptr<AppDatabase> database)
    : m_database(std::move(database))
    , m_offlineWriteLock(std::make_shared<AsyncMutex>())
{ }

TasksLocalDatasource::~TasksLocalDatasource() = default;

// Each coroutine holds the database itself: the datasource may be dropped while it waits.

QCoro::Task<QList<Task>> TasksLocalDatasource::getCachedTasks(std::optional<QString> orderId)
{
    const auto database = m_database;
    QStringList fragments;
    std::optional<std::string> wantedOrder;
    if (orderId) {
        wantedOrder = orderId->toStdString();
        // Ignores case and treats "_" and "%" as wildcards: each row is checked exactly.
        fragments.append(cachedJsonMemberFragment("orderId", *orderId));
    }
    const QList<CachedEntity> rows
        = co_await database->getCachedEntitiesMatchingJson(taskType, fragments);
    QList<Task> tasks;
    tasks.reserve(rows.size());
    int skipped = 0;
    const LocalZoneMemo zone; // the rows repeat their dates; nothing below waits
    for (const CachedEntity &row : rows) {
        std::optional<Task> task;
        QString fault;
        const RowOutcome outcome = readRow(row.jsonData, wantedOrder, task, fault);
        if (outcome == RowOutcome::Read) {
            tasks.append(std::move(*task));
        } else if (outcome != RowOutcome::Hidden) {
            ++skipped;
            warnSkipped("getCachedTasks", row.entityId, outcome, fault);
        }
    }
    if (skipped > 0) {
        qCWarning(lcTasksCache).noquote()
            << QStringLiteral("TasksLocalDatasource.getCachedTasks: skipped %1 of %2 cached "
                              "task(s)")
                   .arg(skipped)
                   .arg(rows.size());
    }
    co_return tasks;
}

QCoro::Task<std::optional<Task>> TasksLocalDatasource::getCachedTask(QString id)
{
    const auto database = m_database;
    const std::optional<CachedEntity> row = co_await database->getCachedEntity(taskType, id);
    if (!row)
        co_return std::nullopt;
    std::optional<Task> task;
    QString fault;
    const RowOutcome outcome = readRow(row->jsonData, std::nullopt, task, fault);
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
    const QString text = jsonDumpString(task);
    guard.check();
    co_await database->upsertCachedEntity(taskType, id, text);
}

QCoro::Task<int> TasksLocalDatasource::bulkCacheTasks(
    WipeGuard guard, QMap<QString, Json> tasksById)
{
    const auto database = m_database;
    if (tasksById.isEmpty())
        co_return 0;
    QMap<QString, QString> texts;
    int skipped = 0;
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
    guard.check();
    co_await database->deleteCachedEntity(taskType, id);
}

QCoro::Task<void> TasksLocalDatasource::enqueue(WipeGuard guard, QString operation, QString id,
    std::optional<Json> payload, std::optional<Json> cachedTask, bool removeRow,
    std::optional<QString> idempotencyKey)
{
    const auto database = m_database;
    requireId(id);
    OfflineChange change;
    change.operations.append(QueuedOperation { id, taskType, std::move(operation),
        payload ? std::optional(jsonDumpString(*payload)) : std::nullopt,
        std::move(idempotencyKey) });
    if (cachedTask)
        change.cacheWrites.append(CacheWrite { taskType, id, jsonDumpString(*cachedTask) });
    else if (removeRow)
        change.cacheWrites.append(CacheWrite { taskType, id, std::nullopt });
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
    co_await enqueue(std::move(guard), QStringLiteral("UPDATE"), std::move(id), std::move(payload),
        std::move(cachedTask), false);
}

QCoro::Task<void> TasksLocalDatasource::enqueueDeleteTask(WipeGuard guard, QString id)
{
    co_await enqueue(std::move(guard), QStringLiteral("DELETE"), std::move(id), std::nullopt,
        std::nullopt, true);
}

} // namespace lapidor
