#pragma once

#include "core/offline/database/wipe_guard.h"
#include "core/utils/json.h"
#include "features/tasks/domain/task.h"

#include <QList>
#include <QMap>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

class AppDatabase;
class AsyncMutex;

// Production tasks as cached JSON rows ("task", the Task JSON form) and their offline queue
// entries.
//
// A row whose "deleted" is true is hidden from every read. Reads never fail because of a bad
// row: lists skip it and single reads give none, with a warning that names the row's id and the
// kind of fault. Failures of the database itself reach the caller.
class TasksLocalDatasource
{
public:
    explicit TasksLocalDatasource(std::shared_ptr<AppDatabase> database);
    ~TasksLocalDatasource();

    // The readable, visible tasks in the store's order; only those of the order when given.
    QCoro::Task<QList<Task>> getCachedTasks(std::optional<QString> orderId = std::nullopt);
    QCoro::Task<std::optional<Task>> getCachedTask(QString id);
    // Whether a change not yet sent names the task.
    QCoro::Task<bool> hasQueuedTaskChange(QString id);

    // Taken when a read begins; the writes below throw StoreWiped, writing nothing, when the
    // store was wiped since (sign-out).
    WipeGuard wipeGuard() const;

    QCoro::Task<void> cacheTask(WipeGuard guard, QString id, Json task);
    // All entries in one transaction; gives the number skipped because they could not be
    // written as JSON text.
    QCoro::Task<int> bulkCacheTasks(WipeGuard guard, QMap<QString, Json> tasksById);
    QCoro::Task<void> removeCachedTask(WipeGuard guard, QString id);

    // Offline changes: the queue row and the cache write that shows it go in one transaction,
    // so neither stands without the other. With cachedTask, that copy is cached; DELETE
    // queues no payload and removes the cached row. A creation's idempotencyKey: that of an
    // online attempt the row repeats; a new one when none.
    QCoro::Task<void> enqueueCreateTask(WipeGuard guard, QString id, Json payload, Json cachedTask,
        std::optional<QString> idempotencyKey = std::nullopt);
    QCoro::Task<void> enqueueUpdateTask(
        WipeGuard guard, QString id, Json payload, std::optional<Json> cachedTask);
    QCoro::Task<void> enqueueDeleteTask(WipeGuard guard, QString id);

    // Held by an offline change from its read of the cached task to its write, so that a second
    // change of the same store merges over the first. Shared by every repository built over
    // this datasource.
    AsyncMutex &offlineWriteLock() const { return *m_offlineWriteLock; }

private:
    QCoro::Task<void> enqueue(WipeGuard guard, QString operation, QString id,
        std::optional<Json> payload, std::optional<Json> cachedTask, bool removeRow,
        std::optional<QString> idempotencyKey = std::nullopt);

    std::shared_ptr<AppDatabase> m_database;
    std::shared_ptr<AsyncMutex> m_offlineWriteLock;
};

} // namespace lapidor
