#pragma once

#include "core/utils/json.h"
#include "features/tasks/domain/route_point.h"
#include "features/tasks/domain/task.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

// One kanban bucket as the server sent it: documents already normalised, not yet read as tasks.
struct TaskBucket
{
    QString name; // a status, another bucket of the server's, or the marker "__truncated__"
    QList<Json> documents;
};

// The server side of production tasks as the repository and the queue replay see them.
class TasksRemoteDatasource
{
public:
    virtual ~TasksRemoteDatasource() = default;

    // Every task of the order (all tasks when orderId is absent or empty), read page after page
    // while the server reports more. One unreadable document fails the whole list.
    virtual QCoro::Task<QList<Task>> getTasks(
        std::optional<QString> orderId = std::nullopt, std::optional<QString> status = std::nullopt)
        = 0;
    virtual QCoro::Task<Task> getTask(QString id) = 0;
    // A non-empty idempotencyKey goes out as the Idempotency-Key header (replayed creations).
    virtual QCoro::Task<Task> createTask(CreateTaskDto payload, QString idempotencyKey = {}) = 0;
    // changes: text keys in the task's JSON forms. The field keys go out with PUT; a "status"
    // (with a numeric "progress") goes out through the status call first, so a queued status
    // change reaches the server. Other keys stay here.
    virtual QCoro::Task<Task> updateTask(QString id, Json changes) = 0;
    virtual QCoro::Task<void> updateTaskStatus(
        QString id, QString status, std::optional<double> progress = std::nullopt)
        = 0;
    virtual QCoro::Task<void> deleteTask(QString id) = 0;
    // Every bucket of the reply in its order, the marker included when sent.
    virtual QCoro::Task<QList<TaskBucket>> getKanbanBoard(
        std::optional<QString> orderId = std::nullopt)
        = 0;
    // day: "yyyy-MM-dd".
    virtual QCoro::Task<InstallationRoutesResult> getInstallationRoutes(
        QString day, std::optional<QString> assigneeId = std::nullopt)
        = 0;
    virtual QCoro::Task<void> geoCheckin(QString id, double latitude, double longitude) = 0;
    virtual QCoro::Task<void> geoCheckout(QString id, double latitude, double longitude) = 0;
};

} // namespace lapidor
