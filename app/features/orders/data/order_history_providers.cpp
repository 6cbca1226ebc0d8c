/*
 * Provides the stores of order versions and proposal events for the signed-in user, lists from
 * both, and a recorder that stores a version when an open order's estimate changes. The recorder
 * listens to the order, compares signatures and starts a detached recording, which afterwards
 * invalidates the version list so that it reloads. Since a recording can outlive the recorder, a
 * shared flag tells it whether the container may still be used. Proposal events have no such
 * recorder; their list is invalidated by whoever adds one.
 */
#include "features/orders/data/order_history_providers.h"

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "features/orders/data/orders_providers.h"

#include <QLoggingCategory>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcOrderVersions, "orders.versions", QtWarningMsg)

template <typename T> QCoro::Task<QList<T>> noHistory()
{
    co_return QList<T> {};
}

QCoro::Task<QList<OrderVersion>> fetchOrderVersions(
    std::shared_ptr<OrderVersionsStore> store, QString orderId)
{
    co_return co_await store->list(std::move(orderId));
}

QCoro::Task<QList<KpEvent>> fetchKpEvents(std::shared_ptr<KpEventsStore> store, QString orderId)
{
    co_return co_await store->list(std::move(orderId));
}

// One recording of the recorder; alive turns false when the recorder's build ends, after
// which the container may be gone.
QCoro::Task<void> recordChangedEstimate(std::shared_ptr<OrderVersionsStore> store, Order order,
    ProviderContainer *container, std::shared_ptr<bool> alive)
{
    std::optional<OrderVersion> stored;
    // Nobody awaits this coroutine, so a failure is logged here and ends it; the order's own
    // change is not affected.
    try {
        stored = co_await store->recordIfChanged(order);
    } catch (const std::exception &error) {
        qCWarning(lcOrderVersions).noquote()
            << QStringLiteral("order version not recorded: ") + QString::fromUtf8(error.what());
        co_return;
    }
    // The flag is tested after the wait and before the raw pointer is used, with no suspension
    // between the two. An empty result leaves the loaded list as it is.
    if (stored && *alive)
        container->invalidate(orderVersionsProvider(order.id));
}

} // namespace

const Provider<std::shared_ptr<OrderVersionsStore>> orderVersionsStoreProvider {
    [](Ref &ref) -> std::shared_ptr<OrderVersionsStore> {
        // The user is watched, not just the fact of being signed in, because the id and the name
        // are copied into the store and would otherwise go stale.
        const std::optional<User> user = ref.watch(authProvider.select(authUser));
        if (!user)
            return nullptr;
        return std::make_shared<BackendOrderVersionsStore>(ref.watch(backendApiClientProvider),
            user->id, user->fullName, ref.watch(clockProvider));
    },
    "orderVersionsStoreProvider"
};

const ProviderFamily<FutureProvider<QList<OrderVersion>>, QString> orderVersionsProvider
    = FutureProvider<QList<OrderVersion>>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &orderId) -> QCoro::Task<QList<OrderVersion>> {
            const auto store = ref.watch(orderVersionsStoreProvider);
            if (!store)
                return noHistory<OrderVersion>();
            return fetchOrderVersions(store, orderId);
        },
        "orderVersionsProvider");

const ProviderFamily<Provider<std::monostate>, QString> orderVersionRecorderProvider
    = Provider<std::monostate>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &orderId) {
            // The listener runs after this build has returned, so it captures the container and
            // the flag instead of the Ref.
            ProviderContainer *container = &ref.container();
            // One bool shared by the dispose callback, the listener and the running recordings:
            // setting it false once reaches all of them.
            auto alive = std::make_shared<bool>(true);
            ref.onDispose([alive] { *alive = false; });
            ref.listen(orderProvider(orderId),
                [container, alive](
                    const AsyncValue<Order> *previous, const AsyncValue<Order> &next) {
                    // A reload or a failure that still holds the order counts as loaded.
                    const Order *before = previous ? previous->valueOrNull() : nullptr;
                    const Order *after = next.valueOrNull();
                    // With no earlier order this is the first load, which has nothing to compare
                    // with. A reload that brings the same estimate has equal signatures and stops
                    // here too, so a change elsewhere in the order stores nothing.
                    if (!before || !after
                        || estimateSignature(*before) == estimateSignature(*after))
                        return;
                    // Read when the change happens, not watched: a new sign-in does not rebuild
                    // the recorder, yet the next recording uses the store of that moment.
                    const auto store = container->read(orderVersionsStoreProvider);
                    if (!store)
                        return;
                    // The order is copied into the coroutine, because the pointer into the
                    // listener's argument need not stay valid once this callback returns.
                    launchDetached(recordChangedEstimate(store, *after, container, alive),
                        QStringLiteral("order version recording"));
                });
            // The value carries nothing; watching the provider is what keeps the listener in
            // place.
            return std::monostate {};
        },
        "orderVersionRecorderProvider");

const Provider<std::shared_ptr<KpEventsStore>> kpEventsStoreProvider {
    [](Ref &ref) -> std::shared_ptr<KpEventsStore> {
        // As with the versions store, the id and name are copied in, so a changed user needs a new
        // store.
        const std::optional<User> user = ref.watch(authProvider.select(authUser));
        if (!user)
            return nullptr;
        return std::make_shared<BackendKpEventsStore>(ref.watch(backendApiClientProvider), user->id,
            user->fullName, ref.watch(clockProvider));
    },
    "kpEventsStoreProvider"
};

const ProviderFamily<FutureProvider<QList<KpEvent>>, QString> kpEventsProvider
    = FutureProvider<QList<KpEvent>>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &orderId) -> QCoro::Task<QList<KpEvent>> {
            const auto store = ref.watch(kpEventsStoreProvider);
            if (!store)
                return noHistory<KpEvent>();
            return fetchKpEvents(store, orderId);
        },
        "kpEventsProvider");

} // namespace lapidor
