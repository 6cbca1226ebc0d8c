/*
 * Keeps one socket per provider build while the session is signed in with a tenant.
 * openRealtimeConnection gathers what the build needs into a shared ConnectionState and launches
 * connectSocket, which reads the token, makes the socket, attaches the handlers and connects. A
 * refusal for authorization or a disconnect by the server runs recover, which refreshes the token
 * and reconnects the same socket. The provider may be disposed while these coroutines are
 * suspended, so each looks at the disposed flag again after waiting.
 */
#include "core/network/realtime_connection.h"

#include "core/async/detached.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/network/backend_api_client_provider.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>

#include <tuple>

namespace lapidor {

Q_LOGGING_CATEGORY(lcRealtime, "lapidor.realtime", QtWarningMsg)

namespace {

// One connection of one provider build. Only the UI thread touches it.
struct ConnectionState
{
    ProviderContainer *container = nullptr;
    std::shared_ptr<SecureStore> store;
    RealtimeHandlers handlers;
    std::shared_ptr<SocketIoClient> socket;
    bool disposed = false;
    // True while a recover call is suspended; a second disconnect or connect_error in that time
    // starts nothing.
    bool recovering = false;
    // Set by a recovery, cleared by the next successful connect: one refresh per stretch.
    bool recoveryUsed = false;
};

Json tokenPayload(const QString &token)
{
    return Json { { "token", token.toStdString() } };
}

// The text form of a connect_error's whole error: its message, data and description (a
// server may give the reason in its data), else all of it.
QString errorText(const Json &args)
{
    // Of an array only the first element counts; anything else, an empty array included, is taken
    // whole.
    const Json &error = args.is_array() && !args.empty() ? args[0] : args;
    if (error.is_string())
        return asString(error);
    if (!error.is_object())
        return jsonDumpString(error);
    QStringList parts;
    for (const char *key : { "message", "data", "description" }) {
        const auto member = error.find(key);
        if (member == error.end() || member->is_null())
            continue;
        // A nested value is dumped as JSON, so a data of {"reason": "unauthorized"} still holds
        // the word the connect_error handler searches for.
        parts << (member->is_string() ? asString(*member) : jsonDumpString(*member));
    }
    return parts.isEmpty() ? jsonDumpString(error) : parts.join(u' ');
}

// Takes the state by value, so that it outlives the suspensions even when the provider has dropped
// it.
QCoro::Task<void> recover(std::shared_ptr<ConnectionState> state)
{
    if (state->disposed || state->recovering || state->recoveryUsed)
        co_return;
    state->recovering = true;
    // Set before the first wait and kept when the refresh fails, so a server that goes on refusing
    // cannot cause a loop of refreshes; only the connect handler clears it.
    state->recoveryUsed = true;
    try {
        const auto client = state->container->read(backendApiClientProvider);
        const bool refreshed = co_await client->refreshAccessToken();
        if (refreshed && !state->disposed) {
            const std::optional<QString> token
                = co_await state->store->read(storagekeys::backendAccessToken);
            // Reading the token waits too, so disposal may have come meanwhile, and that leaves
            // the socket null.
            if (!state->disposed && token && !token->isEmpty() && state->socket) {
                state->socket->setAuth(tokenPayload(*token));
                state->socket->connect();
            }
        }
    } catch (const std::exception &error) {
        qCWarning(lcRealtime) << "Realtime token recovery failed:" << error.what();
    } catch (...) {
        qCWarning(lcRealtime) << "Realtime token recovery failed";
    }
    state->recovering = false;
}

void attachHandlers(const std::shared_ptr<ConnectionState> &state)
{
    // The socket holds these lambdas and the state holds the socket; a strong pointer here would
    // close a cycle that only offAll breaks.
    const std::weak_ptr<ConnectionState> weak = state;
    SocketIoClient &socket = *state->socket;
    socket.on(QStringLiteral("disconnect"), [weak](const Json &args, const SocketIoAck &) {
        const auto s = weak.lock();
        if (s && !s->disposed && args.is_array() && !args.empty()
            && args[0] == "io server disconnect")
            launchDetached(recover(s), QStringLiteral("realtime recovery"));
    });
    socket.on(QStringLiteral("connect_error"), [weak](const Json &args, const SocketIoAck &) {
        const auto s = weak.lock();
        if (s && !s->disposed && errorText(args).contains(QLatin1String("unauthorized")))
            launchDetached(recover(s), QStringLiteral("realtime recovery"));
    });
    socket.on(QStringLiteral("connect"), [weak](const Json &, const SocketIoAck &) {
        const auto s = weak.lock();
        if (!s || s->disposed)
            return;
        s->recoveryUsed = false;
        if (s->handlers.onConnect) {
            // The local copy keeps the socket alive if onConnect leads to disposal, which empties
            // s->socket.
            const auto socket = s->socket;
            s->handlers.onConnect(*socket);
        }
    });
    for (const auto &[event, action] : state->handlers.events) {
        socket.on(event, [weak, action](const Json &args, const SocketIoAck &) {
            const auto s = weak.lock();
            if (s && !s->disposed && action)
                action(args);
        });
    }
}

QCoro::Task<void> connectSocket(
    std::shared_ptr<ConnectionState> state, SocketIoFactory factory, QString url)
{
    try {
        const std::optional<QString> token
            = co_await state->store->read(storagekeys::backendAccessToken);
        // No token: no connection, and no later try until the provider is built again.
        if (state->disposed || !token || token->isEmpty())
            co_return;
        SocketIoOptions options;
        options.auth = tokenPayload(*token);
        state->socket = factory(url, options);
        if (!state->socket)
            co_return;
        // Attached before connecting, so that the first connect event already finds its handlers.
        attachHandlers(state);
        state->socket->connect();
    } catch (const std::exception &error) {
        qCWarning(lcRealtime) << "Realtime connection not opened:" << error.what();
    } catch (...) {
        qCWarning(lcRealtime) << "Realtime connection not opened";
    }
}

} // namespace

QString realtimeUrl(const QString &backendBaseUrl)
{
    // \z matches only at the very end: "host/api/" becomes "host", while "host/api/v1" stays as it
    // is.
    static const QRegularExpression apiEnding(QStringLiteral("/api/?\\z"));
    QString url = backendBaseUrl;
    const QRegularExpressionMatch match = apiEnding.match(url);
    if (match.hasMatch())
        url.remove(match.capturedStart(), match.capturedLength());
    return url;
}

SocketIoFactory defaultSocketIoFactory(std::shared_ptr<Clock> clock)
{
    return [clock](const QString &url, const SocketIoOptions &options) {
        return std::make_shared<SocketIoClient>(QUrl(url), options, clock);
    };
}

void openRealtimeConnection(
    Ref &ref, const Provider<SocketIoFactory> &factoryProvider, RealtimeHandlers handlers)
{
    // Only this triple: other changes of the session leave the connection alone.
    const auto session = ref.watch(authProvider.select([](const AuthState &s) {
        return std::make_tuple(s.authenticated, s.tenantId,
            s.user ? std::optional<QString>(s.user->id) : std::nullopt);
    }));
    // Returns before the other watches, so a signed-out build depends here only on the session.
    if (!std::get<0>(session) || !std::get<1>(session))
        return;

    auto state = std::make_shared<ConnectionState>();
    state->container = &ref.container();
    state->store = ref.watch(secureStorageProvider);
    state->handlers = std::move(handlers);
    SocketIoFactory factory = ref.watch(factoryProvider);
    const QString url = realtimeUrl(ref.watch(backendBaseUrlProvider));

    ref.onDispose([state] {
        state->disposed = true;
        // Moved out first, so that a coroutine resuming later finds no socket; the handlers go
        // before the disconnect, so that its own events reach none of them.
        if (auto socket = std::move(state->socket)) {
            socket->offAll();
            socket->disconnect();
        }
    });
    // Runs on after the build has returned; exceptions end in connectSocket's own catch blocks.
    launchDetached(
        connectSocket(state, std::move(factory), url), QStringLiteral("realtime connection"));
}

} // namespace lapidor
