#pragma once

#include "core/utils/json.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace lapidor::socketio {

// Engine.IO v4 packet types; over WebSocket each text frame is one packet: the type digit
// followed by its data.
enum class EngineType {
    Open = 0,
    Close = 1,
    Ping = 2,
    Pong = 3,
    Message = 4,
    Upgrade = 5,
    Noop = 6
};

struct EnginePacket
{
    EngineType type = EngineType::Noop;
    QString data;

    bool operator==(const EnginePacket &) const = default;
};

QString encodeEnginePacket(const EnginePacket &packet);
// FormatException on an empty frame or an unknown type.
EnginePacket decodeEnginePacket(QStringView frame);

// Socket.IO v5 packet types, carried in Engine.IO messages.
enum class PacketType {
    Connect = 0,
    Disconnect = 1,
    Event = 2,
    Ack = 3,
    ConnectError = 4,
    BinaryEvent = 5,
    BinaryAck = 6,
};

// <type>[<namespace>,][<ack id>][<JSON data>]; the default namespace "/" is not written.
struct Packet
{
    PacketType type = PacketType::Event;
    QString nsp = QStringLiteral("/");
    std::optional<qint64> id;
    std::optional<Json> data;

    bool operator==(const Packet &) const = default;
};

QString encodePacket(const Packet &packet);
// FormatException on malformed text, on a payload the type does not allow, and on binary
// packets, which this client does not take.
Packet decodePacket(QStringView text);

// The WebSocket text frame of a Socket.IO packet: "4" + encodePacket.
QString encodeMessageFrame(const Packet &packet);

} // namespace lapidor::socketio
