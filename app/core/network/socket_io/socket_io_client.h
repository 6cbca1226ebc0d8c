#pragma once

#include "core/async/clock.h"
#include "core/async/shared_future.h"
#include "core/utils/json.h"

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QWebSocket;

namespace lapidor {

// An acknowledgement that will not come: the connection it was sent on was lost or closed.
class SocketIoException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct SocketIoOptions
{
    // The payload of the namespace CONNECT packet (the server's handshake "auth"); null sends
    // none.
    Json auth = Json::object();
    // Reconnect after a lost connection or a failed transport (not after a refused CONNECT,
    // a server-side disconnect or disconnect()).
    bool reconnection = true;
    // Attempts in a row before giving up; negative: no limit.
    int reconnectionAttempts = -1;
    // The n-th attempt waits delay * 2^n, spread by ±randomizationFactor, at most delayMax.
    Milliseconds reconnectionDelay { 1000 };
    Milliseconds reconnectionDelayMax { 5000 };
    double randomizationFactor = 0.5;
    // From opening the transport to the server's CONNECT.
    Milliseconds timeout { 20000 };
    // The Engine.IO endpoint on the server.
    QString path = QStringLiteral("/socket.io");
};

// Answers an event whose sender asked for an acknowledgement; sends once at most, and only
// while the connection it came on is still open.
class SocketIoAck
{
public:
    SocketIoAck() = default;
    explicit SocketIoAck(std::function<void(Json)> send);

    // Whether the sender asked for an acknowledgement.
    bool requested() const { return m_send && *m_send; }
    // args: the list of values handed to the sender's callback.
    void operator()(Json args = Json::array()) const;

private:
    std::shared_ptr<std::function<void(Json)>> m_send;
};

// A Socket.IO (protocol v5 over Engine.IO v4) client socket on the WebSocket transport only.
// The URL is the server's origin; a path in it names the namespace (none: "/"). Every socket
// has a connection of its own. All timers go through the clock.
//
// Its own events, heard through on() like the server's: "connect" (no arguments),
// "connect_error" ([{"message": text, ...}]: the server's refusal, "websocket error" or
// "timeout") and "disconnect" ([reason]: "io server disconnect", "io client disconnect",
// "ping timeout", "transport close" or "transport error"). A refused CONNECT and a server-side
// disconnect are not retried; the owner may connect() again, for instance with a new auth.
//
// A handler may destroy the socket; nothing touches it afterwards.
class SocketIoClient
{
public:
    enum class State {
        Disconnected,
        Connecting,
        Connected,
        Reconnecting, // waiting for the next attempt
    };
    // args: the list of the event's values; ack answers the sender when it asked for that.
    using EventHandler = std::function<void(const Json &args, const SocketIoAck &ack)>;
    using HandlerId = quint64;

    SocketIoClient(QUrl url, SocketIoOptions options, std::shared_ptr<Clock> clock);
    ~SocketIoClient();
    SocketIoClient(const SocketIoClient &) = delete;
    SocketIoClient &operator=(const SocketIoClient &) = delete;

    // Handlers of one event run in the order they were added.
    HandlerId on(const QString &event, EventHandler handler);
    void off(HandlerId id);
    void offAll();

    // args: a JSON list. While not connected the packet waits and goes out on the next connect.
    void emit(const QString &event, Json args = Json::array());
    // The list of values the server acknowledged with. Fails with SocketIoException when the
    // connection it was sent on is lost first, or the socket is destroyed.
    QCoro::Task<Json> emitWithAck(const QString &event, Json args = Json::array());

    // Opens the connection; nothing when connecting or connected already. While waiting to
    // reconnect, tries at once.
    void connect();
    // Leaves the namespace and closes the connection; no reconnection follows.
    void disconnect();
    // Used by the next CONNECT.
    void setAuth(Json auth);
    const Json &auth() const { return m_auth; }

    State state() const { return m_state; }
    bool isConnected() const { return m_state == State::Connected; }
    // The session id the server gave on CONNECT; empty while not connected.
    QString id() const { return m_sid; }
    const QUrl &url() const { return m_url; }
    const SocketIoOptions &options() const { return m_options; }

private:
    struct Handler
    {
        HandlerId id;
        QString event;
        EventHandler handler;
    };
    struct Outgoing
    {
        QString frame;
        std::optional<qint64> ackId;
    };
    struct PendingAck
    {
        Completer<Json> completer;
        bool sent = false;
    };

    void openTransport();
    void retireTransport();
    void onFrame(const QString &frame);
    void onOpenPacket(const QString &data);
    void onMessage(const QString &data);
    void onConnectError(const std::optional<Json> &data);
    void onServerDisconnect();
    void onTransportLost(const QString &reason);
    void scheduleReconnect();
    Milliseconds backoffDelay(int attempt) const;
    void restartPingTimer();
    void send(Outgoing outgoing);
    void flushBuffer();
    // Fails the acknowledgements of packets sent on the connection that just ended.
    void failSentAcks();
    // False when a handler destroyed the socket.
    bool dispatch(const QString &event, const Json &args, const SocketIoAck &ack);
    void dispatchEvent(const Json &payload, std::optional<qint64> ackId);
    Json eventPacketData(const QString &event, Json args) const;

    QUrl m_url;
    QString m_nsp;
    SocketIoOptions m_options;
    std::shared_ptr<Clock> m_clock;
    Json m_auth;
    State m_state = State::Disconnected;
    QString m_sid;

    QWebSocket *m_transport = nullptr;
    // Counts the transport's signals on the stack: the transport must outlive them.
    int m_transportCallbacks = 0;
    // Tells an acknowledgement which connection it belongs to.
    quint64 m_connectionSerial = 0;
    Milliseconds m_pingDeadline { 0 };
    TimerHandle m_pingTimer;
    TimerHandle m_connectTimer;
    TimerHandle m_reconnectTimer;
    int m_attempts = 0;

    std::vector<Handler> m_handlers;
    HandlerId m_nextHandlerId = 1;
    std::vector<Outgoing> m_buffer;
    std::map<qint64, PendingAck> m_acks;
    qint64 m_nextAckId = 0;

    // Expires with the socket: code resumed after a handler checks it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace lapidor
