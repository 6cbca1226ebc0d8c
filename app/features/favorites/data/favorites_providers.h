#pragma once

// The signed-in user's favourites: the list, the flag of each item, and the state the heart
// toggles share. The overrides and the removed set belong to one user of one organisation:
// they rebuild themselves empty when either changes (sign-out need not reset them).

#include "core/state/providers.h"
#include "features/favorites/data/favorite_toggle_book.h"
#include "features/favorites/data/favorites_remote_datasource.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace lapidor {

struct AuthState;

// (user id, tenant id) of the session; an empty user id when nobody is signed in.
using FavoritesSessionKey = std::pair<QString, std::optional<QString>>;
FavoritesSessionKey favoritesSessionKey(const AuthState &state);

// The versions and in-flight keys of the toggles of this container. The versions are cleared
// when the signed-in user changes (see favoritesDatasourceProvider).
extern const Provider<std::shared_ptr<FavoriteToggleBook>> favoriteToggleBookProvider;

// Over the shared REST client. While it lives it clears the toggle versions whenever the
// signed-in user's id changes, and once more when it goes.
extern const Provider<std::shared_ptr<FavoritesRemoteDatasource>> favoritesDatasourceProvider;

// The user's favourites in server order; empty, without a request, when nobody is signed in.
extern const FutureProvider<QList<Favorite>> favoritesProvider;

// Item id → the flag the screens show while a toggle of that item settles.
class FavoriteOverridesNotifier : public Notifier<QMap<QString, bool>>
{
public:
    QMap<QString, bool> build(Ref &ref) override;
};
extern const NotifierProvider<FavoriteOverridesNotifier> favoriteOptimisticOverridesProvider;

// Ids of favourites (not items) the favourites screen hides while their removal settles.
class FavoritesOptimisticRemovedNotifier : public Notifier<QSet<QString>>
{
public:
    QSet<QString> build(Ref &ref) override;
};
extern const NotifierProvider<FavoritesOptimisticRemovedNotifier>
    favoritesOptimisticRemovedProvider;

// The flag of one item: its override when there is one (no request), false without a signed-in
// user, else the server's answer. Recomputed only when its own override changes.
extern const ProviderFamily<FutureProvider<bool>, QString> isFavoriteProvider;

} // namespace lapidor
