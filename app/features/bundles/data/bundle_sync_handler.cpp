#include "features/bundles/data/bundle_sync_handler.h"

#include "core/async/clock.h"
#include "core/offline/sync/sync_operation_rejected.h"
#include "features/bundles/data/bundle_backend_datasource.h"

namespace lapidor {

namespace {

// The pull runs off the UI thread: the system's time stands in for a date the record lacks.
Json cachedBundleJson(const Json &record)
{
    return BundleBackendDatasource::fromBackend(record, DateTime::now()).toJson();
}

QCoro::Task<std::optional<QString>> replayBundleCreation(std::shared_ptr<BackendApiClient> api,
    Json payload, std::optional<QString>, QString idempotencyKey)
{
    const auto dto = readQueuedPayload([&] { return CreateCatalogBundleDto::fromJson(payload); });
    BundleBackendDatasource datasource(std::move(api), Clock::system());
    // A temporary failure keeps the partial bundle: the next replay completes it under the
    // same keys.
    const CatalogBundle created = co_await datasource.createBundle(
        dto, std::move(idempotencyKey), LineFailureCleanup::RefusalOnly);
    co_return created.id;
}

QCoro::Task<void> replayBundleUpdate(
    std::shared_ptr<BackendApiClient> api, QString id, Json changes)
{
    BundleBackendDatasource datasource(std::move(api), Clock::system());
    co_await datasource.updateBundle(std::move(id), std::move(changes));
}

QCoro::Task<void> replayBundleDeletion(std::shared_ptr<BackendApiClient> api, QString id)
{
    BundleBackendDatasource datasource(std::move(api), Clock::system());
    co_await datasource.deleteBundle(std::move(id));
}

} // namespace

// The server chooses bundle ids: no chosenId, so a 409 on a CREATE is a rejection.
EntitySyncHandler catalogBundleSyncHandler()
{
    return EntitySyncHandler {
        &cachedBundleJson,
        &replayBundleCreation,
        &replayBundleUpdate,
        &replayBundleDeletion,
        {},
        {},
        fetchRecordAt(QStringLiteral("/catalog/bundles")),
    };
}

} // namespace lapidor
