#include "features/catalog/data/catalog_sync_handlers.h"

#include "core/network/backend_api_client.h"
#include "features/catalog/data/catalog_backend_datasource.h"
#include "features/catalog/domain/catalog_group.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/catalog/domain/create_catalog_item_dto.h"

namespace lapidor {

namespace {

QCoro::Task<std::optional<QString>> createItem(
    std::shared_ptr<BackendApiClient> api, Json payload, std::optional<QString> entityId)
{
    CatalogBackendDatasource datasource(std::move(api), Clock::system());
    const auto dto = CreateCatalogItemDto::fromJson(payload);
    const CatalogItem created = entityId ? co_await datasource.createItemWithId(*entityId, dto)
                                         : co_await datasource.createItem(dto);
    co_return created.id;
}

QCoro::Task<void> updateItem(std::shared_ptr<BackendApiClient> api, QString id, Json changes)
{
    CatalogBackendDatasource datasource(std::move(api), Clock::system());
    co_await datasource.updateItem(id, std::move(changes));
}

QCoro::Task<void> deleteItem(std::shared_ptr<BackendApiClient> api, QString id)
{
    CatalogBackendDatasource datasource(std::move(api), Clock::system());
    co_await datasource.deleteItem(id);
}

QCoro::Task<std::optional<QString>> createGroup(
    std::shared_ptr<BackendApiClient> api, Json payload, std::optional<QString>)
{
    // The group's id leads: the payload's own id, else its name, else empty; the payload's
    // entries follow and override.
    Json record = Json::object();
    if (payload.contains("id") && payload["id"].is_string())
        record["id"] = payload["id"];
    else if (payload.contains("name") && payload["name"].is_string())
        record["id"] = payload["name"];
    else
        record["id"] = "";
    for (auto it = payload.begin(); it != payload.end(); ++it)
        record[it.key()] = it.value();
    CatalogBackendDatasource datasource(std::move(api), Clock::system());
    const CatalogGroup created = co_await datasource.createGroup(CatalogGroup::fromJson(record));
    co_return created.id;
}

QCoro::Task<void> updateGroup(std::shared_ptr<BackendApiClient> api, QString id, Json changes)
{
    CatalogBackendDatasource datasource(std::move(api), Clock::system());
    co_await datasource.updateGroup(id, std::move(changes));
}

QCoro::Task<void> deleteGroup(std::shared_ptr<BackendApiClient> api, QString id)
{
    CatalogBackendDatasource datasource(std::move(api), Clock::system());
    co_await datasource.deleteGroup(id);
}

} // namespace

EntitySyncHandler catalogItemSyncHandler()
{
    return EntitySyncHandler {
        [](const Json &record) { return CatalogItem::fromJson(record).toJson(); },
        &createItem,
        &updateItem,
        &deleteItem,
    };
}

EntitySyncHandler catalogGroupSyncHandler()
{
    return EntitySyncHandler {
        [](const Json &record) { return CatalogGroup::fromJson(record).toJson(); },
        &createGroup,
        &updateGroup,
        &deleteGroup,
    };
}

} // namespace lapidor
