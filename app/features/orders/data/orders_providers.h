#pragma once

#include "core/state/providers.h"
#include "features/orders/domain/order.h"
#include "features/orders/domain/order_status.h"
#include "features/orders/domain/orders_repository.h"

#include <QString>

#include <memory>
#include <optional>

namespace lapidor {

class OrdersBackendDatasource;
class OrdersLocalDatasource;

// The order list's filters; none means all statuses and no search.
struct OrdersFilters
{
    std::optional<OrderStatus> status;
    std::optional<QString> search;
    friend bool operator==(const OrdersFilters &, const OrdersFilters &) = default;
};

class OrdersFiltersNotifier : public Notifier<OrdersFilters>
{
public:
    OrdersFilters build(Ref &) override { return {}; }
    // A change goes back to page 1; the same value changes nothing.
    void setStatus(std::optional<OrderStatus> status);
    void setSearch(std::optional<QString> search);
};

// The order list's page, from 1.
class OrdersPageNotifier : public Notifier<int>
{
public:
    int build(Ref &) override { return 1; }
    // A page below 1 is 1; the same page tells nobody.
    void setPage(int page);
};

inline constexpr int ordersListPageSize = 20;
inline constexpr int customerOrdersPageSize = 100;

extern const Provider<std::shared_ptr<OrdersBackendDatasource>> ordersBackendDatasourceProvider;
// Always present here; the repository still accepts none.
extern const Provider<std::shared_ptr<OrdersLocalDatasource>> ordersLocalDatasourceProvider;
// Rebuilt when a datasource or the online flag (true while connectivity is unknown) changes.
extern const Provider<std::shared_ptr<OrdersRepository>> ordersRepositoryProvider;

extern const ProviderFamily<FutureProvider<Order>, QString> orderProvider;
// Both return to their initial values at sign-out.
extern const NotifierProvider<OrdersFiltersNotifier> ordersFiltersProvider;
extern const NotifierProvider<OrdersPageNotifier> ordersPageProvider;
// The current filters and page, 20 a page.
extern const FutureProvider<OrderListResponse> ordersListProvider;
// A customer's orders, first page of 100.
extern const ProviderFamily<FutureProvider<OrderListResponse>, QString> ordersByCustomerProvider;

} // namespace lapidor
