#include "features/catalog/data/catalog_sync_handlers.h"

#include "core/network/backend_api_client.h"
#include "core/network/path_encoding.h"
#include "core/offline/sync/sync_operation_rejected.h"
#include "features/catalog/data/catalog_backend_datasource.h"
#include "features/catalog/data/catalog_item_normalizer.h"
#include "features/catalog/domain/catalog_group.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/catalog/domain/create_catalog_item_dto.h"

#include <algorithm>

namespace lapidor {

namespace {

// Sent as the datasource sends it: the payload read as an item's creation, with the entity id.
QByteArray itemCreationBody(const Json &payload, const std::optional<QString> &entityId)
{
    const auto dto = readQueuedPayload([&] { return CreateCatalogItemDto::fromJson(payload); });
    Json body = dto.toJson();
    if (entityId)
        body["id"] = toJson(*entityId);
    return jsonDump(body);
}

// Of the answer only the id is read: the replay reads the record again for the cache.
QCoro::Task<std::optional<QString>> createWrittenItem(
    std::shared_ptr<BackendApiClient> api, QByteArray body, QString idempotencyKey)
{
    co_return co_await api->postJsonForText(QStringLiteral("/catalog/items"), std::move(body), "id",
        idempotencyKeyHeader(idempotencyKey));
}

QCoro::Task<std::optional<QString>> createItem(std::shared_ptr<BackendApiClient> api, Json payload,
    std::optional<QString> entityId, QString idempotencyKey)
{
    QByteArray body = itemCreationBody(payload, entityId);
    co_return co_await createWrittenItem(std::move(api), std::move(body), idempotencyKey);
}

// Only an item created with the entity id carries an id of the client's choosing.
std::optional<QString> chosenItemId(const Json &, const std::optional<QString> &entityId)
{
    if (entityId && !entityId->isEmpty())
        return entityId;
    return std::nullopt;
}

QCoro::Task<bool> itemExists(std::shared_ptr<BackendApiClient> api, QString id)
{
    CatalogBackendDatasource datasource(std::move(api), Clock::system());
    try {
        co_await datasource.getItem(id);
    } catch (const BackendApiException &e) {
        if (e.statusCode() == 404)
            co_return false;
        throw;
    }
    co_return true;
}

// The answer's record is not read: the next pull brings the server's form.
QCoro::Task<void> updateWrittenItem(
    std::shared_ptr<BackendApiClient> api, QString id, QByteArray changes)
{
    co_await api->putJsonTextUnread(
        QStringLiteral("/catalog/items/") + encodePathSegment(id), std::move(changes));
}

QCoro::Task<void> updateItem(std::shared_ptr<BackendApiClient> api, QString id, Json changes)
{
    co_await updateWrittenItem(std::move(api), std::move(id), jsonDump(changes));
}

QCoro::Task<void> deleteItem(std::shared_ptr<BackendApiClient> api, QString id)
{
    CatalogBackendDatasource datasource(std::move(api), Clock::system());
    co_await datasource.deleteItem(id);
}

// The group's id leads: the payload's own id, else its name, else empty; the payload's
// entries follow and override.
Json groupRecord(const Json &payload)
{
    Json record = Json::object();
    if (payload.contains("id") && payload["id"].is_string())
        record["id"] = payload["id"];
    else if (payload.contains("name") && payload["name"].is_string())
        record["id"] = payload["name"];
    else
        record["id"] = "";
    for (auto it = payload.begin(); it != payload.end(); ++it)
        record[it.key()] = it.value();
    return record;
}

QCoro::Task<std::optional<QString>> createGroup(std::shared_ptr<BackendApiClient> api, Json payload,
    std::optional<QString>, QString idempotencyKey)
{
    const CatalogGroup group
        = readQueuedPayload([&] { return CatalogGroup::fromJson(groupRecord(payload)); });
    CatalogBackendDatasource datasource(std::move(api), Clock::system());
    const CatalogGroup created = co_await datasource.createGroup(group, idempotencyKey);
    co_return created.id;
}

// A group is always sent with an id (its own, else its name); the server keeps it.
std::optional<QString> chosenGroupId(const Json &payload, const std::optional<QString> &)
{
    const Json record = groupRecord(payload);
    const Json &id = record["id"];
    if (!id.is_string() || id.get_ref<const std::string &>().empty())
        return std::nullopt;
    return QString::fromStdString(id.get<std::string>());
}

// The server has no single-group read: the list tells.
QCoro::Task<bool> groupExists(std::shared_ptr<BackendApiClient> api, QString id)
{
    CatalogBackendDatasource datasource(std::move(api), Clock::system());
    const QList<CatalogGroup> groups = co_await datasource.getGroups();
    co_return std::any_of(
        groups.begin(), groups.end(), [&id](const CatalogGroup &group) { return group.id == id; });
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
        &normalizeCatalogItem,
        &createItem,
        &updateItem,
        &deleteItem,
        &chosenItemId,
        &itemExists,
        fetchRecordAt(QStringLiteral("/catalog/items")),
        &itemCreationBody,
        &createWrittenItem,
        &updateWrittenItem,
    };
}

EntitySyncHandler catalogGroupSyncHandler()
{
    return EntitySyncHandler {
        [](const Json &record) { return CatalogGroup::fromJson(record).toJson(); },
        &createGroup,
        &updateGroup,
        &deleteGroup,
        &chosenGroupId,
        &groupExists,
    };
}

} // namespace lapidor
