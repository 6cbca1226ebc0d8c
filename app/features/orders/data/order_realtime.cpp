/*
 * Keeps a watched order current by turning socket events into invalidations: a connect subscribes
 * to the order's room and reloads, and an update event reloads again without reading its payload.
 */
#include "features/orders/data/order_realtime.h"

#include "features/orders/data/orders_providers.h"

namespace lapidor {

const Provider<SocketIoFactory> orderSocketFactoryProvider {
    [](Ref &ref) { return defaultSocketIoFactory(ref.watch(clockProvider)); },
    "orderSocketFactoryProvider"
};

const ProviderFamily<Provider<std::monostate>, QString> orderRealtimeProvider
    = Provider<std::monostate>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &orderId) {
            if (orderId.isEmpty())
                return std::monostate {};
            // The handlers run later, so they capture the container's address and a copy of the
            // id, not the build's reference parameters.
            ProviderContainer *container = &ref.container();
            // Changes missed while disconnected come with the reload on connect.
            const auto reload = [container, orderId] {
                container->invalidate(orderProvider(orderId));
                container->invalidate(ordersListProvider);
            };
            RealtimeHandlers handlers;
            handlers.onConnect = [reload, orderId](SocketIoClient &socket) {
                // No acknowledgement: the server does not answer the join.
                socket.emit(QStringLiteral("subscribe"),
                    Json::array({ Json { { "room", ("order:" + orderId).toStdString() } } }));
                // Runs after the join has been emitted: in the other order, a change made between
                // the reload's read and the join could go unnoticed.
                reload();
            };
            handlers.events.emplace_back(
                QStringLiteral("order:updated"), [reload](const Json &) { reload(); });
            openRealtimeConnection(ref, orderSocketFactoryProvider, std::move(handlers));
            return std::monostate {};
        },
        "orderRealtimeProvider");

} // namespace lapidor
