#pragma once

#include "core/async/clock.h"
#include "core/network/socket_io/socket_io_client.h"
#include "core/state/providers.h"
#include "core/utils/json.h"

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace lapidor {

// The realtime origin: the backend base URL without a trailing "/api" or "/api/"; any other
// base URL unchanged.
QString realtimeUrl(const QString &backendBaseUrl);

// Makes a socket (not yet connected) for a URL and options; replaced in tests.
using SocketIoFactory = std::function<std::shared_ptr<SocketIoClient>(
    const QString &url, const SocketIoOptions &options)>;

// The real client, each socket with a connection of its own, its timers on the clock.
SocketIoFactory defaultSocketIoFactory(std::shared_ptr<Clock> clock);

// What a feature's connection does on top of the shared procedure. Nothing runs once the
// owning provider is disposed or rebuilt.
struct RealtimeHandlers
{
    // After every successful connect (the first and each reconnect).
    std::function<void(SocketIoClient &socket)> onConnect;
    // The feature's events, by name, with the event's arguments.
    std::vector<std::pair<QString, std::function<void(const Json &args)>>> events;
};

// The shared realtime connection, called from the owning provider's build (after the
// feature's own conditions). It watches the session's (authenticated, tenant, user) and,
// when signed in with a tenant, the secure storage and factoryProvider; then opens a socket at
// realtimeUrl with the stored access token as {"token": ...} and the client's default
// reconnection. A connect_error that says "unauthorized" anywhere in its text (message, data
// or description) or a server-side disconnect gets one token refresh through the REST client
// and a reconnect of the same socket with the new token; another only after the next
// successful connect. Disposing or rebuilding the provider disconnects the socket and drops
// its handlers. Failures are swallowed: the connection simply stays closed.
void openRealtimeConnection(
    Ref &ref, const Provider<SocketIoFactory> &factoryProvider, RealtimeHandlers handlers);

} // namespace lapidor
