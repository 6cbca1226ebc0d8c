/*
 * Wires the sign-in state, the REST datasource and the optimistic state of the heart toggles into
 * providers. The session key of user and tenant ties the cached state to one session: a new key
 * rebuilds what watches it. An item's flag is settled in order by its override, the sign-in test
 * and the server, and the first that applies ends the search.
 */
#include "features/favorites/data/favorites_providers.h"

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "features/favorites/data/favorites_backend_datasource.h"

namespace lapidor {

namespace {

QString signedInUserId(const AuthState &state)
{
    return state.user ? state.user->id : QString();
}

// Takes the shared pointer by value, so the coroutine frame keeps the datasource alive until the
// answer arrives, even if the provider drops it meanwhile.
QCoro::Task<QList<Favorite>> fetchFavorites(std::shared_ptr<FavoritesRemoteDatasource> datasource)
{
    co_return co_await datasource->getFavorites();
}

QCoro::Task<bool> fetchIsFavorite(
    std::shared_ptr<FavoritesRemoteDatasource> datasource, QString itemId)
{
    co_return co_await datasource->isFavorite(std::move(itemId));
}

QCoro::Task<bool> ready(bool value)
{
    co_return value;
}

QCoro::Task<QList<Favorite>> noFavorites()
{
    co_return QList<Favorite> {};
}

} // namespace

FavoritesSessionKey favoritesSessionKey(const AuthState &state)
{
    return { signedInUserId(state), state.tenantId };
}

QMap<QString, bool> FavoriteOverridesNotifier::build(Ref &ref)
{
    // The watched value itself is not needed: a new key runs build again, and its empty result
    // replaces the overrides of the previous session.
    ref.watch(authProvider.select(favoritesSessionKey));
    return {};
}

QSet<QString> FavoritesOptimisticRemovedNotifier::build(Ref &ref)
{
    ref.watch(authProvider.select(favoritesSessionKey));
    return {};
}

} // namespace lapidor

namespace lapidor {

const Provider<std::shared_ptr<FavoriteToggleBook>> favoriteToggleBookProvider {
    [](Ref &) { return std::make_shared<FavoriteToggleBook>(); }, "favoriteToggleBookProvider"
};

const Provider<std::shared_ptr<FavoritesRemoteDatasource>> favoritesDatasourceProvider {
    [](Ref &ref) -> std::shared_ptr<FavoritesRemoteDatasource> {
        const auto book = ref.read(favoriteToggleBookProvider);
        ref.listen(authProvider.select(signedInUserId),
            [book](const QString *previous, const QString &next) {
                // A null previous has nothing to compare with and clears as well. Only the user id
                // is selected, so a change of tenant alone does not clear the versions here.
                if (!previous || *previous != next)
                    book->clearVersions();
            });
        ref.onDispose([book] { book->clearVersions(); });
        return std::make_shared<FavoritesBackendDatasource>(ref.watch(backendApiClientProvider));
    },
    "favoritesDatasourceProvider"
};

const FutureProvider<QList<Favorite>> favoritesProvider {
    [](Ref &ref) -> QCoro::Task<QList<Favorite>> {
        // Watched ahead of the sign-in test, so the empty answer is replaced once somebody signs
        // in.
        const FavoritesSessionKey session = ref.watch(authProvider.select(favoritesSessionKey));
        const auto datasource = ref.watch(favoritesDatasourceProvider);
        if (session.first.isEmpty())
            return noFavorites();
        return fetchFavorites(datasource);
    },
    autoDisposeTag, "favoritesProvider"
};

const NotifierProvider<FavoriteOverridesNotifier> favoriteOptimisticOverridesProvider {
    [] { return std::make_shared<FavoriteOverridesNotifier>(); },
    "favoriteOptimisticOverridesProvider"
};

const NotifierProvider<FavoritesOptimisticRemovedNotifier> favoritesOptimisticRemovedProvider {
    [] { return std::make_shared<FavoritesOptimisticRemovedNotifier>(); },
    "favoritesOptimisticRemovedProvider"
};

const ProviderFamily<FutureProvider<bool>, QString> isFavoriteProvider
    = FutureProvider<bool>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &itemId) -> QCoro::Task<bool> {
            // The optional keeps "no override" apart from an override of false: with {A: false}, A
            // settles to false at once, while B goes on to the session and the server.
            const std::optional<bool> override
                = ref.watch(favoriteOptimisticOverridesProvider.select(
                    [itemId](const QMap<QString, bool> &overrides) -> std::optional<bool> {
                        const auto it = overrides.constFind(itemId);
                        if (it == overrides.cend())
                            return std::nullopt;
                        return *it;
                    }));
            // Returning here leaves the session and the datasource unwatched; when the override
            // goes, the selected value changes and the next run reaches them.
            if (override)
                return ready(*override);
            const FavoritesSessionKey session = ref.watch(authProvider.select(favoritesSessionKey));
            if (session.first.isEmpty())
                return ready(false);
            return fetchIsFavorite(ref.watch(favoritesDatasourceProvider), itemId);
        },
        "isFavoriteProvider");

} // namespace lapidor
