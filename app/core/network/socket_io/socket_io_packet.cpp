/*
 * Converts between text frames and the packet structs of Engine.IO and Socket.IO, without keeping
 * any state. The two formats are nested: an Engine.IO type digit comes first, and for a message
 * its data is a Socket.IO packet with a type digit of its own. Decoding is strict and throws on a
 * payload that does not fit the packet type, which lets the client use decoded data without
 * testing it again. Encoding makes no such checks.
 */
#include "core/network/socket_io/socket_io_packet.h"

#include "core/utils/errors.h"

namespace lapidor::socketio {

namespace {

// Only ASCII digits count; QChar::isDigit() would also accept digits of other scripts.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Names an event may not carry: they belong to the socket's own events.
bool isReservedEventName(const Json &name)
{
    static const char *const reserved[] = { "connect", "connect_error", "disconnect",
        "disconnecting", "newListener", "removeListener" };
    if (!name.is_string())
        return false;
    const std::string &text = name.get_ref<const std::string &>();
    for (const char *r : reserved)
        if (text == r)
            return true;
    return false;
}

// Callers of decodePacket() rely on these rules when they dereference data or read its first
// element, so loosening one means adding checks there.
bool payloadAllowed(PacketType type, const std::optional<Json> &data)
{
    switch (type) {
    case PacketType::Connect:
        return !data || data->is_object();
    case PacketType::Disconnect:
        return !data;
    case PacketType::ConnectError:
        return data && (data->is_object() || data->is_string());
    case PacketType::Event:
        // The order matters: the list must be known to be non-empty before its first element is
        // read.
        return data && data->is_array() && !data->empty()
            && ((*data)[0].is_string() || (*data)[0].is_number_integer())
            && !isReservedEventName((*data)[0]);
    case PacketType::Ack:
        return data && data->is_array();
    case PacketType::BinaryEvent:
    case PacketType::BinaryAck:
        return false;
    }
    return false;
}

} // namespace

// The enum values are the digits on the wire, so renumbering them would change the protocol.
QString encodeEnginePacket(const EnginePacket &packet)
{
    return QString::number(static_cast<int>(packet.type)) + packet.data;
}

EnginePacket decodeEnginePacket(QStringView frame)
{
    // The range test also makes the cast below yield a declared enum value.
    if (frame.isEmpty() || frame[0] < u'0' || frame[0] > u'6')
        throw FormatException(QStringLiteral("Unknown Engine.IO packet type"));
    return { static_cast<EngineType>(frame[0].unicode() - u'0'), frame.mid(1).toString() };
}

// An event for /chat with id 7 and data ["move",1] becomes 2/chat,7["move",1]. The comma is what
// separates the namespace from the id.
QString encodePacket(const Packet &packet)
{
    QString text = QString::number(static_cast<int>(packet.type));
    if (packet.nsp != QLatin1String("/"))
        text += packet.nsp + QLatin1Char(',');
    if (packet.id)
        text += QString::number(*packet.id);
    if (packet.data)
        text += jsonDumpString(*packet.data);
    return text;
}

// Reads the optional parts from left to right with i as the position. In 2/chat,7["move",1] the
// namespace ends at the comma, the digits give id 7, and the rest is parsed as JSON.
Packet decodePacket(QStringView text)
{
    if (text.isEmpty() || text[0] < u'0' || text[0] > u'6')
        throw FormatException(QStringLiteral("Unknown Socket.IO packet type"));
    Packet packet;
    packet.type = static_cast<PacketType>(text[0].unicode() - u'0');
    if (packet.type == PacketType::BinaryEvent || packet.type == PacketType::BinaryAck)
        throw FormatException(QStringLiteral("Binary Socket.IO packets are not supported"));

    qsizetype i = 1;
    if (i < text.size() && text[i] == u'/') {
        const qsizetype comma = text.indexOf(u',', i);
        // Without a comma the namespace takes the rest of the text, as in 1/chat.
        const qsizetype end = comma < 0 ? text.size() : comma;
        packet.nsp = text.mid(i, end - i).toString();
        i = comma < 0 ? end : end + 1;
    }
    // Leading digits are always taken as the id. That is unambiguous because no packet type allows
    // a bare number as payload.
    if (i < text.size() && isDigit(text[i])) {
        const qsizetype start = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        bool ok = false;
        // An id beyond the range of qint64 clears ok and is rejected rather than cut short.
        const qint64 id = text.mid(start, i - start).toLongLong(&ok);
        if (!ok)
            throw FormatException(QStringLiteral("Socket.IO packet id out of range"));
        packet.id = id;
    }
    if (i < text.size())
        packet.data = jsonParse(text.mid(i).toUtf8());
    if (!payloadAllowed(packet.type, packet.data))
        throw FormatException(QStringLiteral("Invalid Socket.IO packet payload"));
    return packet;
}

QString encodeMessageFrame(const Packet &packet)
{
    return encodeEnginePacket({ EngineType::Message, encodePacket(packet) });
}

} // namespace lapidor::socketio
