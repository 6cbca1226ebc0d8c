/*
 * Wires the order data into the provider graph. The two datasources and the online flag feed the
 * repository, and the repository feeds the futures for one order, for the filtered list and for a
 * customer's orders. Setting a filter stores the new filters and then puts the page back to 1,
 * while the list provider watches repository, filters and page, so a change of one of them leads
 * to a new fetch. The coroutines get plain values and touch no provider once they run.
 */
#include "features/orders/data/orders_providers.h"

#include "core/network/backend_api_client_provider.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "features/customers/data/customers_providers.h"
#include "features/orders/data/orders_backend_datasource.h"
#include "features/orders/data/orders_local_datasource.h"
#include "features/orders/data/orders_repository_impl.h"

#include <algorithm>

namespace lapidor {

namespace {

// The tasks hold the repository, never the Ref: a build may be replaced while they wait.

QCoro::Task<Order> fetchOrder(std::shared_ptr<OrdersRepository> repository, QString id)
{
    // The parameters are taken by value, so the coroutine frame owns them. A reference to the
    // family's key could dangle once the provider callback has returned and the task still waits.
    co_return co_await repository->getOrder(std::move(id));
}

QCoro::Task<OrderListResponse> fetchList(
    std::shared_ptr<OrdersRepository> repository, OrdersFilters filters, int page)
{
    co_return co_await repository->getOrders(
        filters.status, filters.search, std::nullopt, page, ordersListPageSize);
}

QCoro::Task<OrderListResponse> fetchCustomerOrders(
    std::shared_ptr<OrdersRepository> repository, QString customerId)
{
    co_return co_await repository->getOrders(
        std::nullopt, std::nullopt, std::move(customerId), 1, customerOrdersPageSize);
}

} // namespace

void OrdersFiltersNotifier::setStatus(std::optional<OrderStatus> status)
{
    if (state().status == status)
        return;
    // The other filter is copied from the current state, so a new status keeps the search and a
    // new search keeps the status.
    setState(OrdersFilters { status, state().search });
    // A page counted under the old filters may lie past the end of the new result: page 5 means
    // nothing when the new status has 12 orders at 20 a page.
    ref().read(ordersPageProvider.notifier())->setPage(1);
}

void OrdersFiltersNotifier::setSearch(std::optional<QString> search)
{
    if (state().search == search)
        return;
    setState(OrdersFilters { state().status, std::move(search) });
    ref().read(ordersPageProvider.notifier())->setPage(1);
}

void OrdersPageNotifier::setPage(int page)
{
    setState(std::max(page, 1)); // listeners hear only of a different page
}

const Provider<std::shared_ptr<OrdersBackendDatasource>> ordersBackendDatasourceProvider {
    [](Ref &ref) {
        return std::make_shared<OrdersBackendDatasource>(ref.watch(backendApiClientProvider));
    },
    "ordersBackendDatasourceProvider"
};

const Provider<std::shared_ptr<OrdersLocalDatasource>> ordersLocalDatasourceProvider {
    [](Ref &ref) {
        return std::make_shared<OrdersLocalDatasource>(ref.watch(appDatabaseProvider));
    },
    "ordersLocalDatasourceProvider"
};

const Provider<std::shared_ptr<OrdersRepository>> ordersRepositoryProvider {
    [](Ref &ref) -> std::shared_ptr<OrdersRepository> {
        auto remote = ref.watch(ordersBackendDatasourceProvider);
        auto local = ref.watch(ordersLocalDatasourceProvider);
        // Only the yes-or-no answer is watched, so a connectivity change that leaves it the same
        // gives no reason for a new repository.
        const bool online = ref.watch(isOnlineProvider.select(&onlineOrUnknown));
        return std::make_shared<OrdersRepositoryImpl>(std::move(remote), std::move(local), online,
            ref.watch(clockProvider), ref.watch(customersLocalDatasourceProvider));
    },
    "ordersRepositoryProvider"
};

const ProviderFamily<FutureProvider<Order>, QString> orderProvider
    = FutureProvider<Order>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &id) {
            return fetchOrder(ref.watch(ordersRepositoryProvider), id);
        },
        "orderProvider");

const NotifierProvider<OrdersFiltersNotifier> ordersFiltersProvider {
    [] { return std::make_shared<OrdersFiltersNotifier>(); }, "ordersFiltersProvider"
};

const NotifierProvider<OrdersPageNotifier> ordersPageProvider {
    [] { return std::make_shared<OrdersPageNotifier>(); }, "ordersPageProvider"
};

const FutureProvider<OrderListResponse> ordersListProvider {
    [](Ref &ref) {
        // The three values are read here, before the coroutine starts, so one fetch works with one
        // consistent set of them.
        auto repository = ref.watch(ordersRepositoryProvider);
        const OrdersFilters filters = ref.watch(ordersFiltersProvider);
        const int page = ref.watch(ordersPageProvider);
        return fetchList(std::move(repository), filters, page);
    },
    autoDisposeTag, "ordersListProvider"
};

const ProviderFamily<FutureProvider<OrderListResponse>, QString> ordersByCustomerProvider
    = FutureProvider<OrderListResponse>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &customerId) {
            return fetchCustomerOrders(ref.watch(ordersRepositoryProvider), customerId);
        },
        "ordersByCustomerProvider");

} // namespace lapidor
