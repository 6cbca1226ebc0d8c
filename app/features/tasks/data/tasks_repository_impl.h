#pragma once

#include "core/async/clock.h"
#include "core/offline/database/wipe_guard.h"
#include "features/tasks/domain/tasks_repository.h"

#include <exception>
#include <memory>
#include <optional>

namespace lapidor {

class TasksLocalDatasource;
class TasksRemoteDatasource;

// Production tasks, server first.
//
// Online (the flag true, or no cache) reads go to the server and write what they get through
// to the cache in one batch. When the server cannot be reached or serve (network failure,
// time-out, 408, 429, 5xx, an unreadable success answer) a read is answered from the cache; a
// refusal (401, 403, other 4xx) reaches the caller. A 404 for one task drops its cached row,
// unless a change not yet sent names it: the cached copy is then the only one and is given.
// An online write the server could not be reached for (network failure, time-out) takes the
// offline road below when a cache is present, a creation keeping the Idempotency-Key its
// online attempt sent; other failures reach the caller.
//
// Offline (the flag false and a cache present) reads use the cache and never the network;
// writes change the cached row and queue the change in one transaction, one change at a time,
// a status change only along the status table. Routes and geo marks need the network and fail
// at once. Without a cache, offline calls fail at once instead of waiting for a time-out.
//
// Build it with std::make_shared: running calls keep the repository alive.
class TasksRepositoryImpl final : public TasksRepository,
                                  public std::enable_shared_from_this<TasksRepositoryImpl>
{
public:
    // local may be null. The online flag is fixed for the repository's life.
    TasksRepositoryImpl(std::shared_ptr<TasksRemoteDatasource> remote,
        std::shared_ptr<TasksLocalDatasource> local, bool online,
        std::shared_ptr<Clock> clock = Clock::system());

    QCoro::Task<QList<Task>> getTasks(std::optional<QString> orderId = std::nullopt) override;
    // Offline: std::runtime_error "Task <id> not found in cache".
    QCoro::Task<Task> getTask(QString id) override;
    QCoro::Task<Task> createTask(CreateTaskDto payload) override;
    QCoro::Task<Task> updateTask(QString id, Json changes) override;
    // Offline: NamedArgumentError for a status other than the four, StateError for a move the
    // status table refuses; the cached status again changes nothing.
    QCoro::Task<void> updateTaskStatus(
        QString id, QString status, std::optional<double> progress = std::nullopt) override;
    QCoro::Task<void> deleteTask(QString id) override;
    // A board from the cache always carries the marker.
    QCoro::Task<KanbanBoard> getKanbanBoard() override;
    QCoro::Task<InstallationRoutesResult> getInstallationRoutes(QString day) override;
    QCoro::Task<void> geoCheckin(QString id, double latitude, double longitude) override;
    QCoro::Task<void> geoCheckout(QString id, double latitude, double longitude) override;

    bool isOffline() const { return !m_online && m_local; }

private:
    void assertOfflineSupported(const char *operation) const;
    void assertOnline(const char *operation, const QString &refusal) const;
    std::optional<WipeGuard> wipeGuard() const;
    QString now() const;
    // Logs the fallback and returns when the cache may answer; rethrows otherwise.
    void acceptCacheFallback(const char *operation, const std::exception_ptr &failure) const;

    QCoro::Task<void> warmCache(std::optional<WipeGuard> guard, QList<Task> tasks);
    QCoro::Task<KanbanBoard> boardFromServer(std::optional<WipeGuard> guard);
    QCoro::Task<KanbanBoard> boardFromCache();
    // The queued copy of a task the server does not know, or none after dropping the row.
    QCoro::Task<std::optional<Task>> taskGoneOnServer(WipeGuard guard, QString id);

    // The offline writes, each under the offline write lock. idempotencyKey: that of an online
    // attempt that could not reach the server.
    QCoro::Task<Task> createTaskQueued(
        CreateTaskDto payload, std::optional<QString> idempotencyKey);
    QCoro::Task<Task> updateTaskQueued(QString id, Json changes);
    QCoro::Task<void> updateTaskStatusQueued(
        QString id, QString status, std::optional<double> progress);
    QCoro::Task<Task> createTaskOffline(
        WipeGuard guard, CreateTaskDto payload, std::optional<QString> idempotencyKey);
    QCoro::Task<Task> updateTaskOffline(WipeGuard guard, QString id, Json changes);
    QCoro::Task<void> updateTaskStatusOffline(
        WipeGuard guard, QString id, QString status, std::optional<double> progress);

    std::shared_ptr<TasksRemoteDatasource> m_remote;
    std::shared_ptr<TasksLocalDatasource> m_local;
    bool m_online;
    std::shared_ptr<Clock> m_clock;
};

} // namespace lapidor
