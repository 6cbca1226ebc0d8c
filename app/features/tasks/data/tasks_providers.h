#pragma once

#include "core/state/providers.h"
#include "features/tasks/data/kanban_board_view.h"
#include "features/tasks/domain/installation.h"
#include "features/tasks/domain/installation_remote_datasource.h"
#include "features/tasks/domain/task.h"
#include "features/tasks/domain/tasks_repository.h"

#include <QString>

#include <memory>

namespace lapidor {

class ProductionBackendDatasource;
class TasksLocalDatasource;

extern const Provider<std::shared_ptr<ProductionBackendDatasource>> tasksBackendDatasourceProvider;
// Always present here; the repository still accepts none.
extern const Provider<std::shared_ptr<TasksLocalDatasource>> tasksLocalDatasourceProvider;
// Rebuilt when a datasource or the online flag (true while connectivity is unknown) changes.
extern const Provider<std::shared_ptr<TasksRepository>> tasksRepositoryProvider;

// The production board; screens invalidate it after their changes. Disposed when unwatched.
extern const FutureProvider<KanbanBoardView> kanbanBoardProvider;
// One task by id. Disposed when unwatched.
extern const ProviderFamily<FutureProvider<Task>, QString> taskProvider;

// The installation calendar's server access, rebuilt with the backend client. Kept alive.
extern const Provider<std::shared_ptr<InstallationRemoteDatasource>> installationDatasourceProvider;
// The calendar's events; reloaded by invalidating it. Disposed when unwatched.
extern const FutureProvider<InstallationsListResult> installationsProvider;

} // namespace lapidor
