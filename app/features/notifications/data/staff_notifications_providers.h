#pragma once

#include "core/network/backend_api_client_provider.h"
#include "core/network/realtime_connection.h"
#include "core/state/providers.h"
#include "features/notifications/data/staff_notifications_store.h"
#include "features/notifications/domain/staff_notifications_list.h"

#include <memory>
#include <optional>
#include <variant>

namespace lapidor {

extern const Provider<std::shared_ptr<StaffNotificationsStore>> staffNotificationsStoreProvider;

// The user's notices: fetched when first watched and whenever invalidated (by the realtime
// connection, or by the notifications screen after an action); dropped when unwatched.
extern const FutureProvider<StaffNotificationsList> staffNotificationsProvider;

// The unread count of the last fetch that succeeded, for as long as the organisation stays:
// a count that cannot be fetched again is shown as this one, marked as not current.
extern const Provider<std::shared_ptr<std::optional<int>>> lastUnreadCountProvider;

// Makes the notification connection's socket; tests replace it.
extern const Provider<SocketIoFactory> notificationSocketFactoryProvider;

// Holds the notification connection while watched (the home screen watches it): every connect
// and every "notification" event fetches the notices again. Tenant-scoped.
extern const Provider<std::monostate> realtimeNotificationsProvider;

} // namespace lapidor
