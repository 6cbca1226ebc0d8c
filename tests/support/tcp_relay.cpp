/*
 * Relays TCP connections on localhost to a target port, so that a test can cut and restore access
 * to a server that keeps running. Each accepted client is paired with a new upstream socket, and
 * signal handlers copy bytes both ways until either side ends. start() and stop() may alternate,
 * as the port number outlives the listener.
 */
#include "support/tcp_relay.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace lapidor::test {

TcpRelay::TcpRelay(quint16 targetPort, QObject *parent)
    : QObject(parent)
    , m_targetPort(targetPort)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TcpRelay::accept);
}

TcpRelay::~TcpRelay()
{
    stop();
}

bool TcpRelay::start()
{
    if (m_server.isListening())
        return true;
    // Port 0 on the first call lets the system pick a free one; the number stored below is asked
    // for again after a stop().
    if (!m_server.listen(QHostAddress::LocalHost, m_port))
        return false;
    m_port = m_server.serverPort();
    return true;
}

void TcpRelay::stop()
{
    m_server.close();
    const QList<QPointer<QTcpSocket>> sockets = std::exchange(m_sockets, {});
    for (const QPointer<QTcpSocket> &socket : sockets) {
        if (socket) {
            socket->abort();
            socket->deleteLater();
        }
    }
}

void TcpRelay::accept()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        auto *upstream = new QTcpSocket(this);
        client->setParent(this);
        m_sockets << client << upstream;
        // What the client sends before the target answers waits in the client's buffer.
        const auto forward = [](QTcpSocket *from, QTcpSocket *to) {
            // Not reading leaves the bytes buffered; upstream's connected signal runs this again
            // and passes them on.
            if (to->state() == QAbstractSocket::ConnectedState)
                to->write(from->readAll());
        };
        connect(upstream, &QTcpSocket::connected, this, [=] { forward(client, upstream); });
        connect(client, &QTcpSocket::readyRead, this, [=] { forward(client, upstream); });
        connect(upstream, &QTcpSocket::readyRead, this, [=] { forward(upstream, client); });
        // Either side's end ends the other once what it still holds is passed on.
        const auto close = [=] {
            forward(upstream, client);
            client->disconnectFromHost();
            upstream->disconnectFromHost();
        };
        connect(client, &QTcpSocket::disconnected, this, close);
        connect(upstream, &QTcpSocket::disconnected, this, close);
        // A refused connection gives an error but no disconnected signal, so without this the
        // client would stay open.
        connect(upstream, &QTcpSocket::errorOccurred, this, close);
        upstream->connectToHost(QHostAddress::LocalHost, m_targetPort);
    }
}

} // namespace lapidor::test
