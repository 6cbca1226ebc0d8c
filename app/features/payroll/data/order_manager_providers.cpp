/*
 * Gives owners a store of order managers and looks up a single order's manager through it; for
 * everyone else the store is null and the lookup ends with none.
 */
#include "features/payroll/data/order_manager_providers.h"

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "features/payroll/data/backend_order_manager_store.h"

namespace lapidor {

namespace {

// Store and id are taken by value so that the coroutine keeps both while it waits. A null store
// answers none without any request.
QCoro::Task<std::optional<OrderManager>> managerOf(
    std::shared_ptr<OrderManagerStore> store, QString orderId)
{
    if (!store)
        co_return std::nullopt;
    co_return co_await store->of(std::move(orderId));
}

} // namespace

const Provider<std::shared_ptr<OrderManagerStore>> orderManagerStoreProvider {
    [](Ref &ref) -> std::shared_ptr<OrderManagerStore> {
        // Ownership is checked before the client is watched, so a non-owner's store never touches
        // the REST client.
        if (!ref.watch(isOwnerProvider))
            return nullptr;
        return std::make_shared<BackendOrderManagerStore>(ref.watch(backendApiClientProvider));
    },
    "orderManagerStoreProvider"
};

const ProviderFamily<FutureProvider<std::optional<OrderManager>>, QString> orderManagerProvider
    = FutureProvider<std::optional<OrderManager>>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &orderId) {
            return managerOf(ref.watch(orderManagerStoreProvider), orderId);
        },
        "orderManagerProvider");

} // namespace lapidor
