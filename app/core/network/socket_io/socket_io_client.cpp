/*
 * Runs one Socket.IO namespace over a WebSocket as a state machine driven by transport signals,
 * clock timers and the owner's calls. A text frame passes from onFrame() to onOpenPacket() or
 * onMessage(), and events end in dispatch(), which runs the handlers. Emitted events go through
 * send(), which buffers them until the server has answered CONNECT. When a connection ends, the
 * transport is retired and m_state set before handlers run, so a handler may call connect() again
 * or destroy the socket. Packets still in the buffer outlive a connection, while acknowledgements
 * already sent on it fail.
 */
#include "core/network/socket_io/socket_io_client.h"

#include "core/network/socket_io/socket_io_packet.h"
#include "core/utils/errors.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>
#include <cmath>

namespace lapidor {

Q_LOGGING_CATEGORY(lcSocketIo, "lapidor.socketio", QtWarningMsg)

using socketio::EnginePacket;
using socketio::EngineType;
using socketio::Packet;
using socketio::PacketType;

namespace {

const QString disconnectEvent = QStringLiteral("disconnect");
const QString connectEvent = QStringLiteral("connect");
const QString connectErrorEvent = QStringLiteral("connect_error");

// The path of the given URL names the namespace, so it is replaced by the Engine.IO endpoint;
// other query items stay. For example /chat?x=1 with path /socket.io becomes
// /socket.io/?x=1&EIO=4&transport=websocket.
QUrl transportUrl(const QUrl &url, const QString &path)
{
    QUrl result = url;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        result.setScheme(QStringLiteral("wss"));
    else
        result.setScheme(QStringLiteral("ws"));
    QString enginePath = path;
    if (!enginePath.endsWith(QLatin1Char('/')))
        enginePath += QLatin1Char('/');
    result.setPath(enginePath);
    QUrlQuery query(url);
    // Adding without removing would leave duplicates when the caller's URL already carries these
    // keys.
    query.removeAllQueryItems(QStringLiteral("EIO"));
    query.removeAllQueryItems(QStringLiteral("transport"));
    query.addQueryItem(QStringLiteral("EIO"), QStringLiteral("4"));
    query.addQueryItem(QStringLiteral("transport"), QStringLiteral("websocket"));
    result.setQuery(query);
    result.setFragment(QString());
    return result;
}

QString namespaceOf(const QUrl &url)
{
    QString path = url.path();
    // Trailing slashes are dropped so that /chat/ and /chat name one namespace; the size check
    // keeps a lone "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

// A ping setting of the server's handshake. Out of range it is a protocol error: a timer
// of days, or of none at all, would leave a dead connection undetected or reconnect at once.
Milliseconds pingSetting(const Json &handshake, std::string_view key)
{
    constexpr qint64 longest = 3600 * 1000;
    const qint64 value = jsonInt(handshake, key);
    // Both bounds are accepted: 1 and 3600000 pass, 0 and 3600001 throw. onOpenPacket() turns the
    // exception into a lost transport.
    if (value < 1 || value > longest) {
        throw FormatException(QStringLiteral("Handshake %1 of %2 ms is outside 1..%3 ms")
                                  .arg(QLatin1String(key.data(), qsizetype(key.size())))
                                  .arg(value)
                                  .arg(longest));
    }
    return Milliseconds(value);
}

} // namespace

// Copies of an acknowledgement share one function through m_send, so using one copy spends them
// all.
SocketIoAck::SocketIoAck(std::function<void(Json)> send)
    : m_send(std::make_shared<std::function<void(Json)>>(std::move(send)))
{ }

void SocketIoAck::operator()(Json args) const
{
    if (!requested())
        return;
    // Emptied before the call, so a nested or second call finds requested() false and sends
    // nothing.
    auto send = std::exchange(*m_send, nullptr);
    send(std::move(args));
}

SocketIoClient::SocketIoClient(QUrl url, SocketIoOptions options, std::shared_ptr<Clock> clock)
    : m_url(std::move(url))
    , m_nsp(namespaceOf(m_url))
    , m_options(std::move(options))
    , m_clock(std::move(clock))
    , m_auth(m_options.auth)
{ }

SocketIoClient::~SocketIoClient()
{
    m_handlers.clear();
    retireTransport();
    // Waiters resume only after the socket is quiet; they must not use it any more.
    auto acks = std::move(m_acks);
    m_acks.clear();
    // Unlike failSentAcks(), this also fails acknowledgements whose packets are still buffered,
    // since nothing will send them now.
    for (auto &[id, pending] : acks)
        pending.completer.completeError(
            std::make_exception_ptr(SocketIoException("socket has been destroyed")));
}

SocketIoClient::HandlerId SocketIoClient::on(const QString &event, EventHandler handler)
{
    const HandlerId id = m_nextHandlerId++;
    m_handlers.push_back({ id, event, std::move(handler) });
    return id;
}

// An unknown id removes nothing. A dispatch() already running works on its own copies, so a
// handler removed during it may still be called once.
void SocketIoClient::off(HandlerId id)
{
    std::erase_if(m_handlers, [id](const Handler &h) { return h.id == id; });
}

void SocketIoClient::offAll()
{
    m_handlers.clear();
}

Json SocketIoClient::eventPacketData(const QString &event, Json args) const
{
    if (!args.is_array())
        throw ArgumentError(QStringLiteral("Socket.IO event arguments must be a list"));
    // The event name becomes the first element: "move" with [1, 2] gives ["move", 1, 2].
    Json data = Json::array({ event.toStdString() });
    for (auto &value : args)
        data.push_back(std::move(value));
    return data;
}

void SocketIoClient::emit(const QString &event, Json args)
{
    Packet packet { PacketType::Event, m_nsp, std::nullopt,
        eventPacketData(event, std::move(args)) };
    send({ socketio::encodeMessageFrame(packet), std::nullopt });
}

// This is not a coroutine itself: the packet is sent or buffered during the call, and args that
// are no list throw at once rather than through the task.
QCoro::Task<Json> SocketIoClient::emitWithAck(const QString &event, Json args)
{
    const qint64 id = m_nextAckId++;
    // eventPacketData() may throw, so it runs before the entry in m_acks exists. The entry in turn
    // must exist before send(), which marks it as sent.
    Packet packet { PacketType::Event, m_nsp, id, eventPacketData(event, std::move(args)) };
    SharedFuture<Json> future = m_acks[id].completer.future();
    send({ socketio::encodeMessageFrame(packet), id });
    return future.wait();
}

void SocketIoClient::connect()
{
    switch (m_state) {
    case State::Connecting:
    case State::Connected:
        return;
    case State::Disconnected:
        m_attempts = 0;
        break;
    case State::Reconnecting:
        // m_attempts is kept here, so if this early attempt fails too, the backoff goes on from
        // where it was.
        m_reconnectTimer.cancel();
        break;
    }
    openTransport();
}

// Buffered packets and their acknowledgements stay and go out after a later connect(). The
// disconnect event is raised only if the namespace was connected; breaking off an attempt is
// silent.
void SocketIoClient::disconnect()
{
    const bool wasConnected = m_state == State::Connected;
    if (wasConnected && m_transport) {
        m_transport->sendTextMessage(socketio::encodeMessageFrame(
            { PacketType::Disconnect, m_nsp, std::nullopt, std::nullopt }));
        // Writes out what it can of the packet before retireTransport() closes the socket.
        m_transport->flush();
    }
    retireTransport();
    m_pingTimer.cancel();
    m_connectTimer.cancel();
    m_reconnectTimer.cancel();
    m_state = State::Disconnected;
    m_attempts = 0;
    m_sid.clear();
    if (!wasConnected)
        return;
    // Failing an acknowledgement may resume a waiter that destroys the socket, so members are used
    // again only after the check below.
    const std::weak_ptr<bool> alive = m_alive;
    failSentAcks();
    if (alive.expired())
        return;
    dispatch(disconnectEvent, Json::array({ "io client disconnect" }), {});
}

void SocketIoClient::setAuth(Json auth)
{
    m_auth = std::move(auth);
}

// Starts a fresh attempt, dropping any transport that is left. The state stays Connecting through
// the WebSocket and Engine.IO handshakes until onMessage() gets the server's CONNECT.
void SocketIoClient::openTransport()
{
    retireTransport();
    m_pingTimer.cancel();
    // Set before open(), because onTransportLost() ignores a failure reported while the state is
    // Disconnected or Reconnecting.
    m_state = State::Connecting;
    ++m_connectionSerial;
    m_connectTimer = m_clock->singleShot(
        m_options.timeout, [this] { onTransportLost(QStringLiteral("timeout")); });

    auto *transport = new QWebSocket();
    m_transport = transport;
    const std::weak_ptr<bool> alive = m_alive;
    // Every transport signal runs counted, so the transport is not deleted under its own feet.
    auto guarded = [this, alive](auto body) {
        return [this, alive, body](auto &&...args) {
            if (alive.expired())
                return;
            ++m_transportCallbacks;
            body(args...);
            // Checked again because body may have run a handler that destroyed the socket, and the
            // counter with it.
            if (!alive.expired())
                --m_transportCallbacks;
        };
    };
    QObject::connect(transport, &QWebSocket::textMessageReceived, transport,
        guarded([this](const QString &frame) { onFrame(frame); }));
    QObject::connect(transport, &QWebSocket::disconnected, transport,
        guarded([this] { onTransportLost(QStringLiteral("transport close")); }));
    QObject::connect(transport, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
        transport, guarded([this](QAbstractSocket::SocketError) {
            onTransportLost(QStringLiteral("transport error"));
        }));
    // Last: a failure may be reported from inside open().
    transport->open(transportUrl(m_url, m_options.path));
}

void SocketIoClient::retireTransport()
{
    // Cleared first, so code reached from here on does not find a transport that is going away.
    QWebSocket *transport = std::exchange(m_transport, nullptr);
    if (!transport)
        return;
    // Must come before close(): its disconnected signal would otherwise be taken for a lost
    // connection and could start a reconnect.
    QObject::disconnect(transport, nullptr, nullptr, nullptr);
    transport->close();
    // With a signal still on the stack, deletion is left to the event loop, after that signal has
    // returned.
    if (m_transportCallbacks > 0)
        transport->deleteLater();
    else
        delete transport;
}

void SocketIoClient::onFrame(const QString &frame)
{
    EnginePacket packet;
    try {
        packet = socketio::decodeEnginePacket(frame);
    } catch (const FormatException &error) {
        qCWarning(lcSocketIo) << "Ignoring a malformed frame:" << error.what();
        return;
    }
    switch (packet.type) {
    case EngineType::Open:
        onOpenPacket(packet.data);
        break;
    case EngineType::Ping:
        // After the handshake only the server's pings extend the deadline; other traffic does not.
        restartPingTimer();
        if (m_transport)
            m_transport->sendTextMessage(
                socketio::encodeEnginePacket({ EngineType::Pong, packet.data }));
        break;
    // Counts as a lost connection, so unlike a Socket.IO DISCONNECT it is retried when
    // reconnection is on.
    case EngineType::Close:
        onTransportLost(QStringLiteral("transport close"));
        break;
    case EngineType::Message:
        onMessage(packet.data);
        break;
    case EngineType::Pong:
    case EngineType::Upgrade:
    case EngineType::Noop:
        break;
    }
}

void SocketIoClient::onOpenPacket(const QString &data)
{
    // A handshake repeated after the namespace is connected is ignored.
    if (m_state != State::Connecting || !m_transport)
        return;
    try {
        const Json handshake = jsonParse(data.toUtf8());
        // The server pings once per interval, so silence beyond interval plus timeout means the
        // connection is dead: 25000 and 20000 give a deadline of 45000 ms.
        m_pingDeadline
            = pingSetting(handshake, "pingInterval") + pingSetting(handshake, "pingTimeout");
    } catch (const std::exception &error) {
        qCWarning(lcSocketIo) << "Unreadable handshake:" << error.what();
        onTransportLost(QStringLiteral("transport error"));
        return;
    }
    restartPingTimer();
    // The Engine.IO connection is up, but the namespace must still be joined. For /chat with auth
    // {"a":1} the frame is 40/chat,{"a":1}; with a null auth it is 40/chat, and nothing more.
    Packet connect { PacketType::Connect, m_nsp, std::nullopt, std::nullopt };
    if (!m_auth.is_null())
        connect.data = m_auth;
    m_transport->sendTextMessage(socketio::encodeMessageFrame(connect));
}

void SocketIoClient::restartPingTimer()
{
    m_pingTimer = m_clock->singleShot(
        m_pingDeadline, [this] { onTransportLost(QStringLiteral("ping timeout")); });
}

void SocketIoClient::onMessage(const QString &data)
{
    Packet packet;
    try {
        packet = socketio::decodePacket(data);
    } catch (const std::exception &error) {
        qCWarning(lcSocketIo) << "Ignoring a malformed packet:" << error.what();
        return;
    }
    // The connection serves a single namespace, so packets for another one are dropped.
    if (packet.nsp != m_nsp)
        return;
    switch (packet.type) {
    case PacketType::Connect: {
        // A repeated CONNECT must not flush and announce the connection twice.
        if (m_state != State::Connecting)
            return;
        m_connectTimer.cancel();
        m_sid = packet.data ? jsonOptString(*packet.data, "sid").value_or(QString()) : QString();
        m_state = State::Connected;
        m_attempts = 0;
        const std::weak_ptr<bool> alive = m_alive;
        // Flushed before the connect handlers run, so packets buffered earlier go out ahead of
        // what those handlers emit.
        flushBuffer();
        // Sending may have reported a failure, whose handlers can destroy the socket or change its
        // state.
        if (alive.expired() || m_state != State::Connected)
            return;
        dispatch(connectEvent, Json::array(), {});
        break;
    }
    case PacketType::ConnectError:
        if (m_state == State::Connecting)
            onConnectError(packet.data);
        break;
    case PacketType::Disconnect:
        if (m_state == State::Connected)
            onServerDisconnect();
        break;
    // decodePacket() has checked that an event carries a non-empty list headed by a name, and an
    // ack a list, so data is dereferenced without a test in both cases.
    case PacketType::Event:
        if (m_state == State::Connected)
            dispatchEvent(*packet.data, packet.id);
        break;
    case PacketType::Ack: {
        if (!packet.id)
            return;
        const auto it = m_acks.find(*packet.id);
        if (it == m_acks.end())
            return;
        Completer<Json> completer = it->second.completer;
        // Removed before completing: a second answer with the same id then finds nothing, and the
        // resumed waiter is free to change m_acks.
        m_acks.erase(it);
        completer.complete(*packet.data);
        break;
    }
    // decodePacket() rejects both types, so these cases only complete the switch.
    case PacketType::BinaryEvent:
    case PacketType::BinaryAck:
        break;
    }
}

// Splits ["move", 1, 2] into the event "move" and the arguments [1, 2]. An integer name is matched
// by its decimal text, so 7 reaches the handlers of "7".
void SocketIoClient::dispatchEvent(const Json &payload, std::optional<qint64> ackId)
{
    const Json &name = payload[0];
    const QString event = name.is_string() ? QString::fromStdString(name.get<std::string>())
                                           : QString::number(name.get<qint64>());
    Json args = Json::array();
    for (std::size_t i = 1; i < payload.size(); ++i)
        args.push_back(payload[i]);

    SocketIoAck ack;
    if (ackId) {
        const std::weak_ptr<bool> alive = m_alive;
        const quint64 serial = m_connectionSerial;
        const QString nsp = m_nsp;
        // A handler may keep the acknowledgement and call it much later. The id has a meaning only
        // on the connection the event came on, so after a reconnect the serial differs and the
        // answer is dropped.
        ack = SocketIoAck([this, alive, serial, nsp, id = *ackId](Json values) {
            if (alive.expired() || serial != m_connectionSerial || m_state != State::Connected
                || !m_transport)
                return;
            // An ack carries a list, so a single value is wrapped: 5 is sent as [5].
            if (!values.is_array())
                values = Json::array({ std::move(values) });
            m_transport->sendTextMessage(
                socketio::encodeMessageFrame({ PacketType::Ack, nsp, id, std::move(values) }));
        });
    }
    dispatch(event, args, ack);
}

// Unlike a failed transport, a refusal schedules no reconnect. The teardown comes first so that a
// handler can set a new auth and call connect() from within.
void SocketIoClient::onConnectError(const std::optional<Json> &data)
{
    retireTransport();
    m_pingTimer.cancel();
    m_connectTimer.cancel();
    m_state = State::Disconnected;
    m_attempts = 0;
    Json error = data ? *data : Json::object();
    // Handlers get an object either way: "denied" becomes {"message": "denied"}.
    if (error.is_string())
        error = Json { { "message", error } };
    dispatch(connectErrorEvent, Json::array({ error }), {});
}

// Does the teardown of disconnect() without sending a packet. Nothing is scheduled, so buffered
// packets wait for the owner's next connect().
void SocketIoClient::onServerDisconnect()
{
    retireTransport();
    m_pingTimer.cancel();
    m_connectTimer.cancel();
    m_state = State::Disconnected;
    m_attempts = 0;
    m_sid.clear();
    const std::weak_ptr<bool> alive = m_alive;
    failSentAcks();
    if (alive.expired())
        return;
    dispatch(disconnectEvent, Json::array({ "io server disconnect" }), {});
}

void SocketIoClient::onTransportLost(const QString &reason)
{
    // One loss can be reported more than once, for instance as an error and then as a close. The
    // first report changes the state, and a later one stops here.
    if (m_state != State::Connecting && m_state != State::Connected)
        return;
    const bool wasConnected = m_state == State::Connected;
    retireTransport();
    m_pingTimer.cancel();
    m_connectTimer.cancel();
    m_sid.clear();
    m_state = m_options.reconnection ? State::Reconnecting : State::Disconnected;

    const std::weak_ptr<bool> alive = m_alive;
    if (wasConnected) {
        failSentAcks();
        if (alive.expired())
            return;
        if (!dispatch(disconnectEvent, Json::array({ reason.toStdString() }), {}))
            return;
    } else {
        // While connecting, a reason other than the connect timer's is reported as "websocket
        // error", even a ping timeout.
        const char *message = reason == QLatin1String("timeout") ? "timeout" : "websocket error";
        if (!dispatch(connectErrorEvent, Json::array({ Json { { "message", message } } }), {}))
            return;
    }
    // A handler may have connected or disconnected meanwhile.
    if (m_state == State::Reconnecting && !m_reconnectTimer.isActive())
        scheduleReconnect();
}

void SocketIoClient::scheduleReconnect()
{
    // With a limit of 2, calls with m_attempts at 0 and 1 schedule an attempt and the call at 2
    // gives up; a limit of 0 never retries. Giving up raises no event of its own.
    if (m_options.reconnectionAttempts >= 0 && m_attempts >= m_options.reconnectionAttempts) {
        qCWarning(lcSocketIo) << "Giving up reconnecting after" << m_attempts << "attempts";
        m_state = State::Disconnected;
        m_attempts = 0;
        return;
    }
    // The old count is passed on, so the first delay uses exponent 0. The count returns to zero
    // once the server accepts CONNECT.
    const Milliseconds delay = backoffDelay(m_attempts++);
    m_state = State::Reconnecting;
    m_reconnectTimer = m_clock->singleShot(delay, [this] { openTransport(); });
}

// Doubles the base delay per attempt, shifts it randomly up or down, then caps it. With the
// defaults, attempt 2 gives 4000 ms, shifted by less than 2000 either way, so the result lies
// between 2001 and 5000 ms. Since the cap comes last, from attempt 4 on the result is always 5000.
Milliseconds SocketIoClient::backoffDelay(int attempt) const
{
    const double base = static_cast<double>(m_options.reconnectionDelay.count());
    const double max = static_cast<double>(m_options.reconnectionDelayMax.count());
    // Limiting the exponent keeps the power finite however many attempts are made.
    double ms = base * std::pow(2.0, std::min(attempt, 30));
    // A factor above 1 could make the delay negative.
    const double jitter = std::clamp(m_options.randomizationFactor, 0.0, 1.0);
    if (jitter > 0) {
        const double deviation
            = std::floor(QRandomGenerator::global()->generateDouble() * jitter * ms);
        ms = QRandomGenerator::global()->bounded(2) == 0 ? ms - deviation : ms + deviation;
    }
    return Milliseconds(static_cast<qint64>(std::min(ms, max)));
}

void SocketIoClient::send(Outgoing outgoing)
{
    if (m_state != State::Connected || !m_transport) {
        m_buffer.push_back(std::move(outgoing));
        return;
    }
    if (outgoing.ackId) {
        // Marked before the write, so a loss reported during the write fails this acknowledgement
        // as well.
        if (auto it = m_acks.find(*outgoing.ackId); it != m_acks.end())
            it->second.sent = true;
    }
    m_transport->sendTextMessage(outgoing.frame);
}

// Packets go out in the order they were emitted. The buffer is moved out first because send() puts
// packets back into m_buffer when the connection has gone meanwhile.
void SocketIoClient::flushBuffer()
{
    auto pending = std::move(m_buffer);
    m_buffer.clear();
    for (auto &outgoing : pending)
        send(std::move(outgoing));
}

// Works in two passes: entries leave m_acks first and are failed afterwards. A resumed waiter may
// change the map or destroy the socket, so the last loop touches only local variables.
void SocketIoClient::failSentAcks()
{
    std::vector<Completer<Json>> failed;
    for (auto it = m_acks.begin(); it != m_acks.end();) {
        if (it->second.sent) {
            failed.push_back(it->second.completer);
            it = m_acks.erase(it);
        } else {
            ++it;
        }
    }
    const auto error = std::make_exception_ptr(SocketIoException("socket has been disconnected"));
    for (auto &completer : failed)
        completer.completeError(error);
}

bool SocketIoClient::dispatch(const QString &event, const Json &args, const SocketIoAck &ack)
{
    // Handlers are copied because one may call on(), off() or destroy the socket while it runs. A
    // handler added meanwhile waits for the next event.
    std::vector<EventHandler> handlers;
    for (const Handler &h : m_handlers)
        if (h.event == event)
            handlers.push_back(h.handler);
    const std::weak_ptr<bool> alive = m_alive;
    for (const EventHandler &handler : handlers) {
        try {
            handler(args, ack);
        } catch (const std::exception &error) {
            // A throwing handler is logged and does not keep the remaining ones from running.
            qCWarning(lcSocketIo) << "Handler of" << event << "failed:" << error.what();
        } catch (...) {
            qCWarning(lcSocketIo) << "Handler of" << event << "failed";
        }
        if (alive.expired())
            return false;
    }
    return true;
}

} // namespace lapidor
