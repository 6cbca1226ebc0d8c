#pragma once

#include "features/favorites/domain/favorite.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

// The signed-in user's favourites on the server. Failures of the REST client pass through.
class FavoritesRemoteDatasource
{
public:
    virtual ~FavoritesRemoteDatasource() = default;

    // One favourite per object of the list, in server order; other elements are skipped.
    virtual QCoro::Task<QList<Favorite>> getFavorites() = 0;
    virtual QCoro::Task<bool> isFavorite(QString itemId) = 0;
    // None when the server names no favourite for the item.
    virtual QCoro::Task<std::optional<Favorite>> getFavoriteByItem(QString itemId) = 0;
    // Sends the item's fields only (the server sets id, owner and time); gives the new id, or
    // the empty text when the answer has none.
    virtual QCoro::Task<QString> addFavorite(Favorite favorite) = 0;
    virtual QCoro::Task<void> removeFavorite(QString favoriteId) = 0;
};

} // namespace lapidor
