/*
 * Connects the payroll store and loaders to the signed-in user and the app's repositories. The
 * store exists only while someone is signed in, and the period loader only while the store does.
 * The loaders hold a pointer to the provider container and read the repositories anew on each
 * call, so the container must outlive them.
 */
#include "features/payroll/data/payroll_providers.h"

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "features/orders/data/orders_providers.h"
#include "features/payroll/data/backend_payroll_store.h"
#include "features/tasks/data/tasks_providers.h"

namespace lapidor {

namespace {

// Yields a key of user and tenant rather than a plain yes or no, so that a switch to another user
// or tenant changes the selected value too.
std::optional<QString> signedInUser(const AuthState &state)
{
    if (!state.user)
        return std::nullopt;
    return userAndTenantKey(state);
}

// Being a coroutine, it takes the repository by value and so keeps it alive until the order has
// arrived.
QCoro::Task<std::optional<double>> liveShare(
    std::shared_ptr<OrdersRepository> orders, QString orderId)
{
    co_return orderMarginShareOf(co_await orders->getOrder(std::move(orderId)));
}

} // namespace

PayrollOrderLoader payrollOrderLoader(ProviderContainer &container)
{
    // The reference is turned into a pointer because the returned function outlives this call.
    return [container = &container](QString orderId) {
        return container->read(ordersRepositoryProvider)->getOrder(std::move(orderId));
    };
}

const Provider<std::shared_ptr<PayrollStore>> payrollStoreProvider {
    [](Ref &ref) -> std::shared_ptr<PayrollStore> {
        if (!ref.watch(authProvider.select(signedInUser)))
            return nullptr;
        return std::make_shared<BackendPayrollStore>(ref.watch(backendApiClientProvider));
    },
    "payrollStoreProvider"
};

const Provider<PayrollLoader> payrollLoaderProvider {
    [](Ref &ref) -> PayrollLoader {
        std::shared_ptr<PayrollStore> store = ref.watch(payrollStoreProvider);
        // Gives an empty function, which callers must test for: calling an empty std::function
        // throws.
        if (!store)
            return {};
        ProviderContainer *container = &ref.container();
        // The store is fixed when the loader is made, while tasks and orders are looked up through
        // the container at each call.
        return [store, container](DateTime start, DateTime end, bool margin) {
            return loadPayrollSources(
                store, start, end, margin,
                [container]() -> QCoro::Task<QList<Task>> {
                    return container->read(tasksRepositoryProvider)->getTasks();
                },
                payrollOrderLoader(*container));
        };
    },
    "payrollLoaderProvider"
};

const Provider<PayrollLiveShare> payrollLiveShareProvider {
    [](Ref &ref) -> PayrollLiveShare {
        ProviderContainer *container = &ref.container();
        return [container](QString orderId) {
            return liveShare(container->read(ordersRepositoryProvider), std::move(orderId));
        };
    },
    "payrollLiveShareProvider"
};

} // namespace lapidor
