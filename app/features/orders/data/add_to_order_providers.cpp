/*
 * Builds a merged, newest-first list of open orders and holds order lines until the next order
 * form takes them. For the list, one page is requested per open status, then the pages are joined
 * without duplicates and sorted by creation time. The holder stamps its lines with the clock time
 * and the tenant when they are set. On take it checks both stamps, empties itself and only then
 * decides whether to hand the lines out.
 */
#include "features/orders/data/add_to_order_providers.h"

#include "core/async/shared_future.h"
#include "core/auth/auth_providers.h"
#include "features/orders/data/orders_providers.h"

#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <array>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcAddToOrder, "lapidor.add_to_order_flow", QtWarningMsg)

QString statusEnumName(OrderStatus status)
{
    // Cuts the first 12 characters, the length of the prefix, so "OrderStatus.quote" is logged as
    // "quote".
    return toString(status).mid(QStringLiteral("OrderStatus.").size());
}

QCoro::Task<QList<Order>> fetchOpenOrders(std::shared_ptr<OrdersRepository> repository)
{
    const std::array<OrderStatus, 3> statuses { OrderStatus::newOrder, OrderStatus::quote,
        OrderStatus::contract };
    std::vector<SharedFuture<OrderListResponse>> requests;
    // The requests all start here, before the first one is awaited, so they run side by side.
    for (const OrderStatus status : statuses) {
        requests.push_back(SharedFuture<OrderListResponse>::fromTask(
            repository->getOrders(status, std::nullopt, std::nullopt, 1, openOrdersPerStatus)));
    }
    QList<Order> orders;
    QSet<QString> seen;
    std::exception_ptr firstFailure;
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        // Each page has its own try, so one failed status does not lose the orders of the others.
        try {
            const OrderListResponse page = co_await requests[i];
            // An order whose status changed between the requests comes twice: the first stays.
            for (const Order &order : page.orders) {
                if (!seen.contains(order.id)) {
                    seen.insert(order.id);
                    orders.append(order);
                }
            }
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            qCWarning(lcAddToOrder).noquote()
                << QStringLiteral("openOrdersForAdd fetch failed: status=")
                    + statusEnumName(statuses[i])
                << describeError(failure);
            if (!firstFailure)
                firstFailure = failure;
        }
    }
    // One order and two failures return that order; two empty pages and one failure throw.
    if (orders.isEmpty() && firstFailure)
        std::rethrow_exception(firstFailure);
    // Stable, so orders created at the same moment stay in the sequence of the statuses above.
    std::stable_sort(orders.begin(), orders.end(),
        [](const Order &a, const Order &b) { return a.createdAt > b.createdAt; });
    co_return orders;
}

} // namespace

void PendingOrderLinesNotifier::set(QList<AddOrderItemDto> lines)
{
    // Both stamps are written before the state changes, so whoever reacts to the new lines finds
    // matching stamps.
    m_parkedAt = ref().read(clockProvider)->now();
    m_tenant = tenantNow();
    setState(std::move(lines));
}

QList<AddOrderItemDto> PendingOrderLinesNotifier::take()
{
    const bool stale = m_parkedAt
        && ref().read(clockProvider)->now().differenceMicroseconds(*m_parkedAt)
            > pendingOrderLinesMaxAgeUs;
    // Lines parked under a tenant also count as foreign when no tenant can be read now.
    const bool foreign = m_tenant && m_tenant != tenantNow();
    // The lines and both verdicts are taken before clear, which wipes the state and the stamps.
    QList<AddOrderItemDto> lines = state();
    if (!lines.isEmpty())
        clear();
    if (stale || foreign)
        return {};
    return lines;
}

void PendingOrderLinesNotifier::clear()
{
    m_parkedAt.reset();
    m_tenant.reset();
    setState({});
}

std::optional<QString> PendingOrderLinesNotifier::tenantNow() const
{
    try {
        return ref().read(currentTenantIdProvider);
    } catch (...) {
        return std::nullopt; // a session that cannot be read has no tenant
    }
}

const NotifierProvider<PendingOrderLinesNotifier> pendingOrderLinesProvider {
    [] { return std::make_shared<PendingOrderLinesNotifier>(); }, "pendingOrderLinesProvider"
};

const FutureProvider<QList<Order>> openOrdersForAddProvider {
    [](Ref &ref) { return fetchOpenOrders(ref.watch(ordersRepositoryProvider)); }, autoDisposeTag,
    "openOrdersForAddProvider"
};

} // namespace lapidor
