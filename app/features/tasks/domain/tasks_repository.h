#pragma once

#include "core/utils/json.h"
#include "features/tasks/domain/route_point.h"
#include "features/tasks/domain/task.h"

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

// One column of the production board.
struct KanbanBucket
{
    QString name; // a status, "UNKNOWN", a bucket of the server's, or the marker
    QList<Task> tasks;

    friend bool operator==(const KanbanBucket &, const KanbanBucket &) = default;
};

// The board in column order: the four statuses first, then what the server or the cache adds.
using KanbanBoard = QList<KanbanBucket>;

// Not a column: present when the board may be incomplete.
inline constexpr QLatin1StringView kanbanTruncatedMarker { "__truncated__" };

// The one road to production tasks for screens and other features. Changes are JSON objects
// keyed by the Task JSON keys.
class TasksRepository
{
public:
    virtual ~TasksRepository() = default;

    // Every task, or those of one order.
    virtual QCoro::Task<QList<Task>> getTasks(std::optional<QString> orderId = std::nullopt) = 0;
    virtual QCoro::Task<Task> getTask(QString id) = 0;
    virtual QCoro::Task<Task> createTask(CreateTaskDto payload) = 0;
    // NamedArgumentError when a change blanks a required key, before anything is sent.
    virtual QCoro::Task<Task> updateTask(QString id, Json changes) = 0;
    virtual QCoro::Task<void> updateTaskStatus(
        QString id, QString status, std::optional<double> progress = std::nullopt)
        = 0;
    virtual QCoro::Task<void> deleteTask(QString id) = 0;
    // With the marker bucket when the board may be incomplete.
    virtual QCoro::Task<KanbanBoard> getKanbanBoard() = 0;

    // Online only: offline they fail at once with a StateError.
    // day: "yyyy-MM-dd".
    virtual QCoro::Task<InstallationRoutesResult> getInstallationRoutes(QString day) = 0;
    virtual QCoro::Task<void> geoCheckin(QString id, double latitude, double longitude) = 0;
    virtual QCoro::Task<void> geoCheckout(QString id, double latitude, double longitude) = 0;
};

} // namespace lapidor
