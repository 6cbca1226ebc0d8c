/*
 * Removes a favourite optimistically and lets the user undo it. The removed set is the state both
 * operations share: a removal puts the id in, and a failure, an undo or a reloaded list without
 * the id takes it out. Both coroutines fetch the notifier, datasource and clock before their first
 * await, but hold the container by reference, so it must outlive them. Local state is cleared and
 * the providers are invalidated only after the server call has ended.
 */
#include "features/favorites/presentation/favorite_removal.h"

#include "core/async/detached.h"
#include "core/async/shared_future.h"
#include "core/state/async_value.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/user_error_text.h"
#include "features/favorites/data/favorites_providers.h"
#include "features/favorites/presentation/favorite_toggle.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>

#include <chrono>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcFavoriteRemoval, "lapidor.favorites.removal", QtWarningMsg)

// How long a removal waits for the list to show that the favourite is gone.
constexpr auto reloadWait = std::chrono::seconds(8);

using Removed = std::shared_ptr<FavoritesOptimisticRemovedNotifier>;
using Reload = std::optional<QList<Favorite>>;

// The set taken at the start is alive while it is still the container's current one: a
// change of user or organisation rebuilds it.
bool alive(const Removed &holder)
{
    // Tested first, so that ref() is reached only on a mounted notifier.
    if (!holder || !holder->mounted())
        return false;
    return holder->ref().container().read(favoritesOptimisticRemovedProvider.notifier()) == holder;
}

void unhide(const Removed &holder, const QString &favoriteId)
{
    // An id that is already gone is accepted, so the undo and the end of the removal may both call
    // this; the state is set only for a real change.
    if (!alive(holder) || !holder->state().contains(favoriteId))
        return;
    QSet<QString> next = holder->state();
    next.remove(favoriteId);
    holder->setState(std::move(next));
}

// The item's flag is a provider of its own with its own request, so invalidating the list does not
// refresh it.
void invalidateLists(ProviderContainer &container, const QString &itemId)
{
    container.invalidate(favoritesProvider);
    container.invalidate(isFavoriteProvider(itemId));
}

void notify(const QPointer<QWidget> &host, Clock &clock, const QString &text,
    SnackBar::Options options = SnackBar::Options {})
{
    if (host)
        SnackBar::show(host, text, clock, std::move(options));
}

// The list as read again after an invalidation; none when that read fails or takes longer
// than the wait. The subscription keeps the list alive meanwhile, screen or no screen.
QCoro::Task<Reload> reloadedList(ProviderContainer &container, std::shared_ptr<Clock> clock)
{
    Completer<Reload> outcome;
    ProviderSubscription watch = container.listen(
        favoritesProvider,
        [outcome](const AsyncValue<QList<Favorite>> &list) {
            // A loading state is no answer yet; the wait goes on until a value or an error.
            if (list.isLoading())
                return;
            // Resumed after the notification: the wait ends its own subscription.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [outcome, result = list.hasError() ? Reload() : Reload(list.value())]() mutable {
                    outcome.complete(std::move(result));
                },
                Qt::QueuedConnection);
        },
        true);
    // The subscription and this timer are locals of the coroutine, so they last through the await
    // and go with it. An error and a timeout both give none, which stays distinct from an empty
    // list, a valid answer.
    TimerHandle timer = clock->singleShot(reloadWait, [outcome]() mutable { outcome.complete(Reload()); });
    co_return co_await outcome.future();
}

// Compares favourite ids, not item ids: an item added again under a new id does not make the
// removed entry count as present.
bool listHas(const QList<Favorite> &list, const QString &favoriteId)
{
    return std::any_of(list.cbegin(), list.cend(),
        [&](const Favorite &favorite) { return favorite.id == favoriteId; });
}

} // namespace

QCoro::Task<void> removeFavoriteWithUndo(
    ProviderContainer &container, Favorite favorite, QPointer<QWidget> notices)
{
    const Removed removed = container.read(favoritesOptimisticRemovedProvider.notifier());
    const auto datasource = container.read(favoritesDatasourceProvider);
    const auto clock = container.read(clockProvider);
    // No await stands between this test and the insertion below, so two removals of the same id
    // cannot both pass.
    if (!alive(removed) || removed->state().contains(favorite.id))
        co_return; // its removal runs already

    QSet<QString> hidden = removed->state();
    hidden.insert(favorite.id);
    removed->setState(std::move(hidden));

    std::exception_ptr failure;
    try {
        co_await datasource->removeFavorite(favorite.id);
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        qCWarning(lcFavoriteRemoval).noquote() << "Removing a favourite failed:" << describeError(failure);
        // The separate try keeps an exception from the invalidation from skipping the unhide and
        // the notice after it.
        try {
            invalidateLists(container, favorite.itemId);
        } catch (...) {
            qCWarning(lcFavoriteRemoval) << "Reloading the favourites after a failed removal failed";
        }
        unhide(removed, favorite.id);
        notify(notices, *clock,
            failureNotice(QStringLiteral("Не удалось удалить из избранного"), failure));
        co_return;
    }

    // An override left for this item would win over the server's answer, because
    // isFavoriteProvider looks at overrides first.
    clearFavoriteOverrideForItem(container, favorite.itemId);
    if (notices) {
        ProviderContainer *scope = &container;
        SnackBar::Options options;
        options.actionText = QStringLiteral("Отменить");
        options.untilClosed = true;
        // The action may run after this coroutine has ended, so it copies the favourite and the
        // guarded widget pointer. The container is kept by address only and must still exist then.
        options.onAction = [scope, favorite, notices] {
            launchDetached(restoreFavorite(*scope, favorite, notices), QStringLiteral("Favourite undo"));
        };
        SnackBar::show(notices, favorite.itemName + QStringLiteral(" удалено из избранного"), *clock,
            std::move(options));
    }
    // Invalidated before reloadedList subscribes, so that the wait concerns a new read and not the
    // list from before the deletion.
    invalidateLists(container, favorite.itemId);

    const Reload list = co_await reloadedList(container, clock);
    // Without a list, or with one that still holds the id, the favourite stays hidden, since
    // unhiding could show the deleted entry again. If A was removed and [B, C] comes back, A
    // leaves the set.
    if (list && !listHas(*list, favorite.id))
        unhide(removed, favorite.id);
}

QCoro::Task<void> restoreFavorite(
    ProviderContainer &container, Favorite favorite, QPointer<QWidget> notices)
{
    const Removed removed = container.read(favoritesOptimisticRemovedProvider.notifier());
    const auto datasource = container.read(favoritesDatasourceProvider);
    const auto clock = container.read(clockProvider);
    try {
        co_await datasource->addFavorite(favorite);
    } catch (...) {
        // A failed undo returns before any local state changes: the old id stays as it was in the
        // removed set and no list is invalidated.
        qCWarning(lcFavoriteRemoval).noquote()
            << "Restoring a favourite failed:" << describeError(std::current_exception());
        notify(notices, *clock,
            failureNotice(QStringLiteral("Не удалось восстановить избранное"),
                std::current_exception()));
        co_return;
    }
    // This drops the old id if it is still hidden, for example after the removal's reload timed
    // out; the restored entry has another id and is not hidden by it.
    unhide(removed, favorite.id);
    clearFavoriteOverrideForItem(container, favorite.itemId);
    invalidateLists(container, favorite.itemId);
}

} // namespace lapidor
