/*
 * Answers a picker query in at most two requests: the server's own search first, then, if a
 * non-blank query found nothing, a scan of customer names in the unfiltered first page.
 */
#include "features/orders/data/order_picker_providers.h"

#include "features/orders/data/orders_providers.h"

namespace lapidor {

namespace {

// Holds the repository, never the Ref: the build may be replaced while it waits.
QCoro::Task<QList<Order>> pickerOrdersFor(std::shared_ptr<OrdersRepository> repository, QString key)
{
    const QString query = key.trimmed();
    const std::optional<QString> search = query.isEmpty() ? std::nullopt : std::optional<QString>(query);
    const OrderListResponse found = co_await repository->getOrders(
        std::nullopt, search, std::nullopt, 1, orderPickerPageSize);
    if (query.isEmpty() || !found.orders.isEmpty())
        co_return found.orders;
    // Reached only with a non-blank query, so a blank one costs a single request.
    const OrderListResponse recent = co_await repository->getOrders(
        std::nullopt, std::nullopt, std::nullopt, 1, orderPickerPageSize);
    const QString wanted = query.toLower();
    QList<Order> matching;
    for (const Order &order : recent.orders) {
        // An order without a customer gets an empty name, which cannot contain the non-empty
        // query, so it is left out.
        const QString name = order.customer ? order.customer->fullName : QString();
        if (name.toLower().contains(wanted))
            matching.append(order);
    }
    co_return matching;
}

} // namespace

const ProviderFamily<FutureProvider<QList<Order>>, QString> orderPickerSearchProvider
    = FutureProvider<QList<Order>>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &query) {
            return pickerOrdersFor(ref.watch(ordersRepositoryProvider), query);
        },
        "orderPickerSearchProvider");

} // namespace lapidor
