#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <source_location>

namespace lapidor::test {

class FakeClock;

struct SocketIoPeerOptions
{
    // Auth tokens the server accepts; empty: every connection is accepted.
    QStringList acceptedTokens;
    int pingIntervalMs = 0; // 0: the server's default
    int pingTimeoutMs = 0;
};

// The real npm socket.io server (tests/support/socketio_peer.js under node), started on
// 127.0.0.1 at a free port and stopped with this object. The test scripts it through commands
// and reads back what it reports (see the script's header for both).
class SocketIoPeer
{
public:
    using Report = nlohmann::ordered_json;

    using Options = SocketIoPeerOptions;

    // Fails the test when the server does not start.
    explicit SocketIoPeer(
        Options options = {}, std::source_location where = std::source_location::current());
    ~SocketIoPeer();
    SocketIoPeer(const SocketIoPeer &) = delete;
    SocketIoPeer &operator=(const SocketIoPeer &) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    QString origin() const;

    void accept(const QStringList &tokens);
    // Later refusals carry this message and, unless null, this data.
    void refuseWith(const QString &message, const Report &data = nullptr);
    void emitToAll(const QString &event, const Report &args = Report::array());
    // Emits asking for an acknowledgement; the answer comes as a report of type "ack".
    void ask(const QString &event, const Report &args = Report::array());
    // Server-side disconnect of every client ("io server disconnect" on their side).
    void disconnectAll();
    // Drops every client's connection ("transport close" on their side).
    void closeTransports();
    // Sends a Socket.IO packet written by the test, as it is, to every client.
    void sendRawPacket(const QString &packet);

    // Everything reported so far, in order.
    QList<Report> reports() const { return m_reports; }
    // The reports of one type ("handshake", "refused", "connection", "event", "ack", ...).
    QList<Report> reports(const QString &type) const;
    int count(const QString &type) const { return reports(type).size(); }
    // The auth payload of every handshake, in order.
    QList<Report> handshakeAuths() const;
    // Processes events until count reports of the type have come.
    bool waitFor(const QString &type, int count = 1, int timeoutMs = hangLimitMs) const;

    // Stops the server; its port refuses connections afterwards.
    void stop();

private:
    void send(const Report &command);
    void readReports();

    std::unique_ptr<QProcess> m_process;
    QByteArray m_pending;
    QList<Report> m_reports;
    int m_port = -1;
};

// {"token": token}: a client's handshake auth.
SocketIoPeer::Report socketAuth(const char *token);
// The refresh route's answer with a new token pair.
SocketIoPeer::Report tokenPair(const char *access, const char *refresh);
// Lets every reconnect timer and every answer that could still come arrive: before a check that
// nothing more came. What must come is waited for by itself (SocketIoPeer::waitFor, waitUntil).
void settleRealtime(FakeClock &clock);

} // namespace lapidor::test
