/*
 * Ties the notices to their sources: a REST store feeds the fetched list, and a realtime
 * connection invalidates that list on connect and on a "notification" event. The event's payload
 * is ignored, so the list's content comes from the REST answer alone.
 */
#include "features/notifications/data/staff_notifications_providers.h"

#include "core/auth/auth_providers.h"

namespace lapidor {

const Provider<std::shared_ptr<StaffNotificationsStore>> staffNotificationsStoreProvider {
    [](Ref &ref) {
        return std::make_shared<StaffNotificationsStore>(ref.watch(backendApiClientProvider));
    },
    "staffNotificationsStoreProvider"
};

const FutureProvider<StaffNotificationsList> staffNotificationsProvider {
    [](Ref &ref) { return ref.watch(staffNotificationsStoreProvider)->mine(); }, autoDisposeTag,
    "staffNotificationsProvider"
};

const Provider<std::shared_ptr<std::optional<int>>> lastUnreadCountProvider {
    [](Ref &ref) {
        // Another organisation or none: nothing known.
        ref.watch(currentTenantIdProvider);
        // The pointer lets whoever reads the provider write the count in place, without a rebuild.
        return std::make_shared<std::optional<int>>();
    },
    "lastUnreadCountProvider"
};

const Provider<SocketIoFactory> notificationSocketFactoryProvider {
    [](Ref &ref) { return defaultSocketIoFactory(ref.watch(clockProvider)); },
    "notificationSocketFactoryProvider"
};

const Provider<std::monostate> realtimeNotificationsProvider {
    [](Ref &ref) {
        // The handlers capture the container rather than ref, which is only a parameter of this
        // call.
        ProviderContainer *container = &ref.container();
        const auto refetch = [container] { container->invalidate(staffNotificationsProvider); };
        RealtimeHandlers handlers;
        // Fetching on connect also picks up notices that arrived while the connection was down.
        handlers.onConnect = [refetch](SocketIoClient &) { refetch(); };
        handlers.events.emplace_back(
            QStringLiteral("notification"), [refetch](const Json &) { refetch(); });
        openRealtimeConnection(ref, notificationSocketFactoryProvider, std::move(handlers));
        return std::monostate {};
    },
    autoDisposeTag, "realtimeNotificationsProvider"
};

} // namespace lapidor
