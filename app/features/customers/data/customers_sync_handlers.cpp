/*
 * Replays queued changes on the backend and describes, in one callback table per entity, how the
 * sync code reaches them. Each replay coroutine builds its own datasource on the API client it is
 * given, so the client is the only thing replays share here. Creations are parsed into a typed
 * record first, whereas updates forward the queued JSON as it stands.
 */
#include "features/customers/data/customers_sync_handlers.h"

#include "core/network/backend_api_client.h"
#include "core/offline/sync/sync_operation_rejected.h"
#include "features/customers/data/customers_backend_datasource.h"

namespace lapidor {

namespace {

QCoro::Task<std::optional<QString>> createCustomer(std::shared_ptr<BackendApiClient> api,
    Json payload, std::optional<QString>, QString idempotencyKey)
{
    // Parsing comes before any request: a payload with a missing or mistyped key throws here and
    // nothing is sent.
    const auto dto = readQueuedPayload([&] { return CreateCustomerDto::fromJson(payload); });
    CustomersBackendDatasource datasource(std::move(api));
    const Customer created = co_await datasource.createCustomer(dto, idempotencyKey);
    co_return created.id;
}

QCoro::Task<void> updateCustomer(std::shared_ptr<BackendApiClient> api, QString id, Json changes)
{
    CustomersBackendDatasource datasource(std::move(api));
    // Awaited rather than returned as a task: the datasource is a local in this coroutine's frame
    // and must outlive the call.
    co_await datasource.updateCustomer(std::move(id), std::move(changes));
}

QCoro::Task<void> deleteCustomer(std::shared_ptr<BackendApiClient> api, QString id)
{
    CustomersBackendDatasource datasource(std::move(api));
    co_await datasource.deleteCustomer(std::move(id));
}

QCoro::Task<std::optional<QString>> createDeceased(std::shared_ptr<BackendApiClient> api,
    Json payload, std::optional<QString>, QString idempotencyKey)
{
    const auto dto = readQueuedPayload([&] { return CreateDeceasedDto::fromJson(payload); });
    CustomersBackendDatasource datasource(std::move(api));
    // The queued key goes with the request, so a creation sent again after a lost answer carries
    // the same key.
    const Deceased created = co_await datasource.createDeceased(dto, idempotencyKey);
    co_return created.id;
}

QCoro::Task<void> updateDeceased(std::shared_ptr<BackendApiClient> api, QString id, Json changes)
{
    CustomersBackendDatasource datasource(std::move(api));
    co_await datasource.updateDeceased(std::move(id), std::move(changes));
}

QCoro::Task<void> deleteDeceased(std::shared_ptr<BackendApiClient> api, QString id)
{
    CustomersBackendDatasource datasource(std::move(api));
    co_await datasource.deleteDeceased(std::move(id));
}

} // namespace

// The server chooses the ids of both: no chosenId, so a 409 on a CREATE is a rejection.

EntitySyncHandler customerSyncHandler()
{
    // Initialised by position, so the order must follow the fields of EntitySyncHandler. The first
    // callback passes a record through the model and back, which leaves it in the shape
    // Customer::toJson writes.
    return EntitySyncHandler {
        [](const Json &record) { return Customer::fromJson(record).toJson(); },
        &createCustomer,
        &updateCustomer,
        &deleteCustomer,
        {},
        {},
        fetchRecordAt(QStringLiteral("/customers")),
    };
}

EntitySyncHandler deceasedSyncHandler()
{
    return EntitySyncHandler {
        [](const Json &record) { return Deceased::fromJson(record).toJson(); },
        &createDeceased,
        &updateDeceased,
        &deleteDeceased,
        {},
        {},
        fetchRecordAt(QStringLiteral("/customers/deceased")),
    };
}

} // namespace lapidor
