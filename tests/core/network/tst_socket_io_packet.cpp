/*
 * Checks the codec for two nested text formats: the Engine.IO frame, a type digit followed by its
 * data, and the Socket.IO packet carried inside a message frame. The data-driven slots feed text
 * to the decoder, compare the fields and encode them again, so reading and writing are held to the
 * same canonical form. Malformed text has to end in a FormatException, whichever of the two
 * decoders receives it. The slots share no state and can run in any order.
 */
#include "core/network/socket_io/socket_io_packet.h"
#include "core/utils/errors.h"

#include <QtTest>

using namespace lapidor;
using namespace lapidor::socketio;
using namespace Qt::Literals::StringLiterals;

namespace tst_socket_io_packet {

class TestSocketIoPacket : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row is canonical: decoding gives the fields, encoding them gives the text back.
    void roundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("nsp");
        // A plain integer column cannot hold "no id", so -1 stands for it; 0 is a real ack id and
        // has to stay distinct from it, as the "ack" row checks.
        QTest::addColumn<qint64>("id"); // -1: none
        QTest::addColumn<QString>("data"); // JSON; empty: none

        QTest::newRow("connect without auth") << u"0"_s << 0 << u"/"_s << -1LL << QString();
        QTest::newRow("connect with auth")
            << u"0{\"token\":\"A1\"}"_s << 0 << u"/"_s << -1LL << u"{\"token\":\"A1\"}"_s;
        QTest::newRow("connect to a namespace")
            << u"0/admin,{\"sid\":\"x\"}"_s << 0 << u"/admin"_s << -1LL << u"{\"sid\":\"x\"}"_s;
        QTest::newRow("disconnect") << u"1"_s << 1 << u"/"_s << -1LL << QString();
        // The comma ends the namespace and stays even when nothing follows it, otherwise encoding
        // would not give this text back.
        QTest::newRow("disconnect of a namespace")
            << u"1/admin,"_s << 1 << u"/admin"_s << -1LL << QString();
        QTest::newRow("event") << u"2[\"notification\",{\"id\":\"n1\"}]"_s << 2 << u"/"_s << -1LL
                               << u"[\"notification\",{\"id\":\"n1\"}]"_s;
        // The first digit is the type and the digits up to the JSON are the id: "212[" reads as
        // type 2, id 12.
        QTest::newRow("event with ack id")
            << u"212[\"echo\",1,\"a\"]"_s << 2 << u"/"_s << 12LL << u"[\"echo\",1,\"a\"]"_s;
        QTest::newRow("event in a namespace with ack id")
            << u"2/orders,7[\"x\"]"_s << 2 << u"/orders"_s << 7LL << u"[\"x\"]"_s;
        QTest::newRow("event with a numeric name") << u"2[5]"_s << 2 << u"/"_s << -1LL << u"[5]"_s;
        QTest::newRow("event with Cyrillic text")
            << u"2[\"n\",\"Привет\"]"_s << 2 << u"/"_s << -1LL << u"[\"n\",\"Привет\"]"_s;
        QTest::newRow("ack") << u"30[\"ok\"]"_s << 3 << u"/"_s << 0LL << u"[\"ok\"]"_s;
        QTest::newRow("empty ack") << u"39[]"_s << 3 << u"/"_s << 9LL << u"[]"_s;
        QTest::newRow("connect error object") << u"4{\"message\":\"unauthorized\"}"_s << 4 << u"/"_s
                                              << -1LL << u"{\"message\":\"unauthorized\"}"_s;
        QTest::newRow("connect error text")
            << u"4\"Invalid namespace\""_s << 4 << u"/"_s << -1LL << u"\"Invalid namespace\""_s;
    }

    void roundTrips()
    {
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(QString, nsp);
        QFETCH(qint64, id);
        QFETCH(QString, data);

        const Packet packet = decodePacket(text);
        QCOMPARE(static_cast<int>(packet.type), type);
        QCOMPARE(packet.nsp, nsp);
        QCOMPARE(packet.id, id < 0 ? std::nullopt : std::optional<qint64>(id));
        // An empty column means that the packet must hold no data at all, which differs from data
        // that is an empty list, as in "39[]".
        QCOMPARE(packet.data.has_value(), !data.isEmpty());
        if (packet.data)
            QCOMPARE(jsonDumpString(*packet.data), data);
        QCOMPARE(encodePacket(packet), text);
        // The leading 4 is the Engine.IO message type, so the frame for "212[...]" is "4212[...]".
        QCOMPARE(encodeMessageFrame(packet), u"4"_s + text);
    }

    void rejectsMalformedPackets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("unknown type") << u"7"_s;
        QTest::newRow("not a digit") << u"x[]"_s;
        // Types 5 and 6 announce binary attachments that follow separately; the decoder refuses
        // them even though their JSON is well formed.
        QTest::newRow("binary event") << u"51-[\"a\",{\"_placeholder\":true,\"num\":0}]"_s;
        QTest::newRow("binary ack") << u"61-0[{\"_placeholder\":true,\"num\":0}]"_s;
        QTest::newRow("broken JSON") << u"2[\"a\""_s;
        QTest::newRow("event without data") << u"2"_s;
        QTest::newRow("event with an object") << u"2{\"a\":1}"_s;
        // An event needs a first element that names it, so an empty list fails here while an empty
        // ack, "39[]", is accepted above.
        QTest::newRow("event with an empty list") << u"2[]"_s;
        QTest::newRow("event named by an object") << u"2[{}]"_s;
        // The name "disconnect" is refused as an event so that a peer's message cannot pass for a
        // change of the connection's state.
        QTest::newRow("event with a reserved name") << u"2[\"disconnect\"]"_s;
        QTest::newRow("connect with a list") << u"0[1]"_s;
        QTest::newRow("disconnect with data") << u"1{}"_s;
        QTest::newRow("ack with an object") << u"31{}"_s;
        QTest::newRow("ack without data") << u"31"_s;
        QTest::newRow("connect error without data") << u"4"_s;
        QTest::newRow("connect error with a number") << u"44"_s;
        // The nines after the type digit exceed the largest qint64, 9223372036854775807, so the id
        // has to be refused and not wrapped or cut.
        QTest::newRow("id too large") << u"399999999999999999999[]"_s;
        // The brackets balance, so only the depth is wrong. Decoding must report it as a
        // FormatException; a parser that recursed once per level could exhaust the stack instead.
        QTest::newRow("event nested 100000 deep")
            << u"2[\"notification\","_s + QString(100000, u'[') + QString(100000, u']') + u"]"_s;
    }

    void rejectsMalformedPackets()
    {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(FormatException, decodePacket(text));
    }

    void codesEnginePackets_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("data");
        QTest::newRow("open") << u"0{\"sid\":\"s\",\"pingInterval\":25000}"_s << 0
                              << u"{\"sid\":\"s\",\"pingInterval\":25000}"_s;
        QTest::newRow("close") << u"1"_s << 1 << QString();
        QTest::newRow("ping") << u"2"_s << 2 << QString();
        QTest::newRow("pong") << u"3"_s << 3 << QString();
        QTest::newRow("probe ping") << u"2probe"_s << 2 << u"probe"_s;
        // Only the first digit belongs to this layer: 4 is the type, and the data "2[\"a\"]" is a
        // Socket.IO packet left undecoded.
        QTest::newRow("message") << u"42[\"a\"]"_s << 4 << u"2[\"a\"]"_s;
        QTest::newRow("noop") << u"6"_s << 6 << QString();
    }

    void codesEnginePackets()
    {
        QFETCH(QString, frame);
        QFETCH(int, type);
        QFETCH(QString, data);
        const EnginePacket packet = decodeEnginePacket(frame);
        QCOMPARE(static_cast<int>(packet.type), type);
        QCOMPARE(packet.data, data);
        QCOMPARE(encodeEnginePacket(packet), frame);
    }

    void rejectsUnknownEnginePackets()
    {
        // The three inputs fail for different reasons: no type character at all, a digit just past
        // the highest accepted type 6, and a character that is not a digit.
        QVERIFY_THROWS_EXCEPTION(FormatException, decodeEnginePacket(u""));
        QVERIFY_THROWS_EXCEPTION(FormatException, decodeEnginePacket(u"7"));
        QVERIFY_THROWS_EXCEPTION(FormatException, decodeEnginePacket(u"b"));
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestSocketIoPacket)
} // namespace tst_socket_io_packet
#include "tst_socket_io_packet.moc"
