#include "features/tasks/data/tasks_sync_handler.h"

#include "core/offline/sync/sync_operation_rejected.h"
#include "core/utils/errors.h"
#include "features/tasks/data/production_backend_datasource.h"
#include "features/tasks/domain/task.h"

namespace lapidor {

namespace {

Json cachedTaskJson(const Json &record)
{
    return Task::fromJson(mapTask(record)).toJson();
}

QCoro::Task<std::optional<QString>> createTask(std::shared_ptr<BackendApiClient> api,
    Json payload, std::optional<QString>, QString idempotencyKey)
{
    // The queued status "PENDING" and progress 0 stay home: a new task starts so anyway.
    const auto dto = readQueuedPayload([&] { return CreateTaskDto::fromJson(payload); });
    ProductionBackendDatasource datasource(std::move(api));
    const Task created = co_await datasource.createTask(dto, idempotencyKey);
    co_return created.id;
}

QCoro::Task<void> updateTask(std::shared_ptr<BackendApiClient> api, QString id, Json changes)
{
    // A status or progress of the wrong kind could never be sent: rejected, not retried for
    // ever ahead of the rows behind it.
    readQueuedPayload([&] {
        if (changes.contains("status")) {
            if (!jsonNonEmptyText(changes, "status"))
                throw TypeError(QStringLiteral("status must be a non-empty text"));
            (void)jsonOptNum(changes, "progress");
        }
        return 0;
    });
    ProductionBackendDatasource datasource(std::move(api));
    co_await datasource.updateTask(std::move(id), std::move(changes));
}

QCoro::Task<void> deleteTask(std::shared_ptr<BackendApiClient> api, QString id)
{
    ProductionBackendDatasource datasource(std::move(api));
    co_await datasource.deleteTask(std::move(id));
}

} // namespace

// The server chooses task ids: no chosenId, so a 409 on a CREATE is a rejection.
EntitySyncHandler taskSyncHandler()
{
    return EntitySyncHandler {
        &cachedTaskJson,
        &createTask,
        &updateTask,
        &deleteTask,
        {},
        {},
        fetchRecordAt(QStringLiteral("/production/tasks")),
    };
}

} // namespace lapidor
