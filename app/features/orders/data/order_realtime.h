#pragma once

#include "core/network/realtime_connection.h"
#include "core/state/providers.h"

#include <QString>

#include <variant>

namespace lapidor {

// Makes an order connection's socket; tests replace it.
extern const Provider<SocketIoFactory> orderSocketFactoryProvider;

// Holds the live connection of one order while watched (the order's detail screen watches
// it): every connect joins the room "order:<id>", and every connect and every "order:updated"
// reloads the order and the order list. Watchers of one id share one connection; an empty id
// never connects. Tenant-scoped.
extern const ProviderFamily<Provider<std::monostate>, QString> orderRealtimeProvider;

} // namespace lapidor
