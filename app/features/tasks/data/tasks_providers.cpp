/*
 * Wires the task data layer together: datasources are built from the backend client, the database
 * and the clock, the repository from the datasources and the online flag, and the loaders for
 * screens on top. Each builder watches what it uses, so a changed dependency rebuilds what stands
 * above it. The loaders hand shared pointers to small coroutines that do the waiting.
 */
#include "features/tasks/data/tasks_providers.h"

#include "core/network/backend_api_client_provider.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "features/tasks/data/installation_backend_datasource.h"
#include "features/tasks/data/production_backend_datasource.h"
#include "features/tasks/data/tasks_local_datasource.h"
#include "features/tasks/data/tasks_repository_impl.h"

namespace lapidor {

namespace {

// The tasks hold the repository, never the Ref: a build may be replaced while they wait.

QCoro::Task<KanbanBoardView> fetchBoard(std::shared_ptr<TasksRepository> repository)
{
    // The view is made after the whole board has arrived; a failed load throws before that.
    co_return KanbanBoardView::fromBoard(co_await repository->getKanbanBoard());
}

QCoro::Task<Task> fetchTask(std::shared_ptr<TasksRepository> repository, QString id)
{
    co_return co_await repository->getTask(std::move(id));
}

QCoro::Task<InstallationsListResult> fetchInstallations(
    std::shared_ptr<InstallationRemoteDatasource> datasource)
{
    co_return co_await datasource->getAll();
}

} // namespace

const Provider<std::shared_ptr<ProductionBackendDatasource>> tasksBackendDatasourceProvider {
    [](Ref &ref) {
        return std::make_shared<ProductionBackendDatasource>(ref.watch(backendApiClientProvider));
    },
    "tasksBackendDatasourceProvider"
};

// Does not watch the online flag, so repositories rebuilt when connectivity changes share one
// datasource and with it one offlineWriteLock.
const Provider<std::shared_ptr<TasksLocalDatasource>> tasksLocalDatasourceProvider {
    [](Ref &ref) { return std::make_shared<TasksLocalDatasource>(ref.watch(appDatabaseProvider)); },
    "tasksLocalDatasourceProvider"
};

const Provider<std::shared_ptr<TasksRepository>> tasksRepositoryProvider {
    [](Ref &ref) -> std::shared_ptr<TasksRepository> {
        auto remote = ref.watch(tasksBackendDatasourceProvider);
        auto local = ref.watch(tasksLocalDatasourceProvider);
        // Watches the derived flag, not the connectivity state: going from unknown to online keeps
        // it true and rebuilds nothing. Going offline builds a new repository, and the board and
        // task loaders that watch it load again.
        const bool online = ref.watch(isOnlineProvider.select(&onlineOrUnknown));
        return std::make_shared<TasksRepositoryImpl>(
            std::move(remote), std::move(local), online, ref.watch(clockProvider));
    },
    "tasksRepositoryProvider"
};

const FutureProvider<KanbanBoardView> kanbanBoardProvider {
    [](Ref &ref) { return fetchBoard(ref.watch(tasksRepositoryProvider)); }, autoDisposeTag,
    "kanbanBoardProvider"
};

// Each id has its own provider. The coroutine takes the id by value, as the reference may not
// outlive the builder.
const ProviderFamily<FutureProvider<Task>, QString> taskProvider
    = FutureProvider<Task>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &id) {
            return fetchTask(ref.watch(tasksRepositoryProvider), id);
        },
        "taskProvider");

const Provider<std::shared_ptr<InstallationRemoteDatasource>> installationDatasourceProvider {
    [](Ref &ref) -> std::shared_ptr<InstallationRemoteDatasource> {
        return std::make_shared<InstallationBackendDatasource>(
            ref.watch(backendApiClientProvider), ref.watch(clockProvider));
    },
    "installationDatasourceProvider"
};

// Goes straight to the datasource, with no repository or task cache between, so a change of the
// online flag does not by itself reload the events.
const FutureProvider<InstallationsListResult> installationsProvider {
    [](Ref &ref) { return fetchInstallations(ref.watch(installationDatasourceProvider)); },
    autoDisposeTag, "installationsProvider"
};

} // namespace lapidor
