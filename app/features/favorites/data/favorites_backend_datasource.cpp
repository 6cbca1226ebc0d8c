/*
 * Turns each favourites operation into a call of the shared REST client and its JSON answer into
 * domain values. Entries go through Favorite::fromJson, whose exceptions are not caught here,
 * while a missing or mistyped flag, item or id becomes false, none or the empty text. The
 * coroutines take their arguments by value and copy the client pointer first, so once suspended
 * they no longer need the datasource.
 */
#include "features/favorites/data/favorites_backend_datasource.h"

#include "core/network/backend_api_client.h"
#include "core/network/path_encoding.h"

namespace lapidor {

namespace {

QueryParams itemQuery(const QString &itemId)
{
    return { { QStringLiteral("itemId"), itemId } };
}

} // namespace

FavoritesBackendDatasource::FavoritesBackendDatasource(std::shared_ptr<BackendApiClient> api)
    : m_api(std::move(api))
{ }

QCoro::Task<QList<Favorite>> FavoritesBackendDatasource::getFavorites()
{
    const auto api = m_api;
    co_return co_await api->getListDecoded(QStringLiteral("/favorites"), {}, [=](const Json &json) {
        QList<Favorite> favorites;
        for (const Json &element : json) {
            // Another kind of element is skipped, but an object that fromJson rejects throws and
            // ends the decoding of the whole list.
            if (element.is_object())
                favorites.append(Favorite::fromJson(element));
        }
        return favorites;
    });
}

QCoro::Task<bool> FavoritesBackendDatasource::isFavorite(QString itemId)
{
    const auto api = m_api;
    const Json json = co_await api->getJson(QStringLiteral("/favorites/check"), itemQuery(itemId));
    const auto flag = json.find("favorite");
    // The type test keeps get<bool>() from throwing: "favorite": "yes" counts as false.
    co_return flag != json.end() && flag->is_boolean() && flag->get<bool>();
}

QCoro::Task<std::optional<Favorite>> FavoritesBackendDatasource::getFavoriteByItem(QString itemId)
{
    const auto api = m_api;
    const Json json
        = co_await api->getJson(QStringLiteral("/favorites/by-item"), itemQuery(itemId));
    const auto item = json.find("item");
    if (item == json.end() || !item->is_object())
        co_return std::nullopt;
    co_return Favorite::fromJson(*item);
}

QCoro::Task<QString> FavoritesBackendDatasource::addFavorite(Favorite favorite)
{
    const auto api = m_api;
    const Json body { { "itemId", favorite.itemId },
        { "itemType", favoriteItemTypeWireValue(favorite.itemType) },
        { "itemName", favorite.itemName }, { "itemImage", favorite.itemImage } };
    const Json json = co_await api->postJson(QStringLiteral("/favorites"), body);
    const auto id = json.find("id");
    if (id != json.end() && id->is_string())
        co_return QString::fromStdString(id->get<std::string>());
    co_return QString();
}

QCoro::Task<void> FavoritesBackendDatasource::removeFavorite(QString favoriteId)
{
    const auto api = m_api;
    // The id becomes part of the URL path, so it is encoded; the item ids above travel as query
    // parameters.
    co_await api->deleteResource(QStringLiteral("/favorites/") + encodePathSegment(favoriteId));
}

} // namespace lapidor
