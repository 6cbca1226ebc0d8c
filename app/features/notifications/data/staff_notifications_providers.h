#pragma once

#include "core/network/backend_api_client_provider.h"
#include "core/network/realtime_connection.h"
#include "core/state/providers.h"
#include "features/notifications/data/staff_notifications_store.h"
#include "features/notifications/domain/staff_notifications_list.h"

#include <memory>
#include <variant>

namespace lapidor {

inline const Provider<std::shared_ptr<StaffNotificationsStore>> staffNotificationsStoreProvider {
    [](Ref &ref) {
        return std::make_shared<StaffNotificationsStore>(ref.watch(backendApiClientProvider));
    },
    "staffNotificationsStoreProvider"
};

// The user's notices: fetched when first watched and whenever invalidated (by the realtime
// connection, or by the notifications screen after an action); dropped when unwatched.
inline const FutureProvider<StaffNotificationsList> staffNotificationsProvider {
    [](Ref &ref) { return ref.watch(staffNotificationsStoreProvider)->mine(); }, autoDisposeTag,
    "staffNotificationsProvider"
};

// Makes the notification connection's socket; tests replace it.
inline const Provider<SocketIoFactory> notificationSocketFactoryProvider {
    [](Ref &ref) { return defaultSocketIoFactory(ref.watch(clockProvider)); },
    "notificationSocketFactoryProvider"
};

// Holds the notification connection while watched (the home screen watches it): every connect
// and every "notification" event fetches the notices again. Tenant-scoped.
inline const Provider<std::monostate> realtimeNotificationsProvider {
    [](Ref &ref) {
        ProviderContainer *container = &ref.container();
        const auto refetch = [container] { container->invalidate(staffNotificationsProvider); };
        RealtimeHandlers handlers;
        handlers.onConnect = [refetch](SocketIoClient &) { refetch(); };
        handlers.events.emplace_back(
            QStringLiteral("notification"), [refetch](const Json &) { refetch(); });
        openRealtimeConnection(ref, notificationSocketFactoryProvider, std::move(handlers));
        return std::monostate {};
    },
    autoDisposeTag, "realtimeNotificationsProvider"
};

} // namespace lapidor
