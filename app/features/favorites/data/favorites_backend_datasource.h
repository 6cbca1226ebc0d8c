/*
 * Implements the favourites interface over a REST client that it co-owns through the shared
 * pointer. It keeps no favourites of its own, so its answers come from calls to that client.
 */
#pragma once

#include "features/favorites/data/favorites_remote_datasource.h"

#include <memory>

namespace lapidor {

class BackendApiClient;

class FavoritesBackendDatasource : public FavoritesRemoteDatasource
{
public:
    explicit FavoritesBackendDatasource(std::shared_ptr<BackendApiClient> api);

    QCoro::Task<QList<Favorite>> getFavorites() override;
    QCoro::Task<bool> isFavorite(QString itemId) override;
    QCoro::Task<std::optional<Favorite>> getFavoriteByItem(QString itemId) override;
    QCoro::Task<QString> addFavorite(Favorite favorite) override;
    QCoro::Task<void> removeFavorite(QString favoriteId) override;

private:
    std::shared_ptr<BackendApiClient> m_api;
};

} // namespace lapidor
