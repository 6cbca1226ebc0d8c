#include "features/favorites/presentation/favorite_toggle.h"

#include "core/auth/auth_providers.h"
#include "core/state/async_value.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/user_error_text.h"
#include "features/favorites/data/favorites_providers.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcFavorites, "lapidor.favorites", QtWarningMsg)

using Overrides = std::shared_ptr<FavoriteOverridesNotifier>;

// The holder taken at a toggle's start is alive while it is still the container's current
// one: a change of user or organisation rebuilds it.
bool toggleAlive(const Overrides &holder)
{
    if (!holder || !holder->mounted())
        return false;
    return holder->ref().container().read(favoriteOptimisticOverridesProvider.notifier()) == holder;
}

void setOptimistic(const Overrides &holder, const QString &itemId, bool value)
{
    if (!toggleAlive(holder))
        return;
    QMap<QString, bool> next = holder->state();
    next.insert(itemId, value);
    // The item's flag watches its own entry: this change alone recomputes it (an explicit
    // invalidation on top would read the server twice).
    holder->setState(std::move(next));
}

void clearOptimistic(const Overrides &holder, const QString &itemId)
{
    if (!toggleAlive(holder) || !holder->state().contains(itemId))
        return;
    QMap<QString, bool> next = holder->state();
    next.remove(itemId);
    holder->setState(std::move(next)); // the flag reads the server again
}

QCoro::Task<void> sendChange(
    std::shared_ptr<FavoritesRemoteDatasource> datasource, bool target, Favorite favorite)
{
    if (target) {
        co_await datasource->addFavorite(std::move(favorite));
        co_return;
    }
    const std::optional<Favorite> existing
        = co_await datasource->getFavoriteByItem(favorite.itemId);
    if (existing)
        co_await datasource->removeFavorite(existing->id);
}

// Puts the known previous flag back; once the current work is done, the flag follows the
// server again unless a later toggle took the item over meanwhile.
void restore(const Overrides &holder, const std::shared_ptr<FavoriteToggleBook> &book,
    const QString &itemId, int version, std::optional<bool> previous)
{
    if (!book->isLatest(itemId, version))
        return;
    if (!previous) {
        clearOptimistic(holder, itemId);
        return;
    }
    setOptimistic(holder, itemId, *previous);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [holder, book, itemId, version] {
            if (book->isLatest(itemId, version))
                clearOptimistic(holder, itemId);
        },
        Qt::QueuedConnection);
}

} // namespace

QCoro::Task<bool> toggleFavorite(ProviderContainer &container, QString itemId,
    std::optional<QString> imageUrl, QString itemName, QPointer<QWidget> messenger)
{
    const QString userId = favoritesSessionKey(container.read(authProvider)).first;
    if (userId.isEmpty())
        co_return false;

    const Overrides holder = container.read(favoriteOptimisticOverridesProvider.notifier());
    const auto book = container.read(favoriteToggleBookProvider);
    const auto datasource = container.read(favoritesDatasourceProvider);
    const auto clock = container.read(clockProvider);

    // Unknown while the flag loads or has failed; a tap then counts as one on a non-favourite.
    std::optional<bool> previous;
    if (container.exists(isFavoriteProvider(itemId))) {
        const AsyncValue<bool> flag = container.read(isFavoriteProvider(itemId));
        if (!flag.isLoading() && !flag.hasError() && flag.hasValue())
            previous = flag.value();
    }
    const bool current = previous.value_or(false);

    const QString key = favoriteToggleKey(userId, itemId);
    if (!book->enter(key)) {
        if (toggleAlive(holder)) {
            const auto it = holder->state().constFind(itemId);
            if (it != holder->state().cend())
                co_return bool(*it);
        }
        co_return current;
    }

    const bool target = !current;
    const int version = book->bump(itemId);
    std::exception_ptr failure;
    try {
        setOptimistic(holder, itemId, target);
        Favorite favorite;
        favorite.userId = userId;
        favorite.itemId = itemId;
        favorite.itemType = FavoriteItemType::product;
        favorite.itemName = itemName;
        favorite.itemImage = imageUrl;
        favorite.addedAt = clock->now();
        co_await sendChange(datasource, target, std::move(favorite));
    } catch (...) {
        failure = std::current_exception();
    }

    if (!failure) {
        if (book->isLatest(itemId, version)) {
            clearOptimistic(holder, itemId);
            // The container is reached through the holder: it may be gone by now.
            if (toggleAlive(holder))
                holder->ref().container().invalidate(favoritesProvider);
        }
        book->leave(key);
        co_return target;
    }

    try {
        qCWarning(lcFavorites).noquote() << "Favourite toggle failed:" << describeError(failure);
        restore(holder, book, itemId, version, previous);
        if (messenger) {
            SnackBar::show(messenger,
                QStringLiteral("Не удалось обновить избранное: ") + userErrorText(failure), *clock);
        }
    } catch (...) {
        qCWarning(lcFavorites) << "Restoring a favourite after a failed toggle failed";
    }
    book->leave(key);
    co_return current;
}

void clearFavoriteOverrideForItem(ProviderContainer &container, const QString &itemId)
{
    container.read(favoriteToggleBookProvider)->bump(itemId);
    clearOptimistic(container.read(favoriteOptimisticOverridesProvider.notifier()), itemId);
}

} // namespace lapidor
