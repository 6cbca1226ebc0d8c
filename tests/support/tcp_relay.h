#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

namespace lapidor::test {

// A server that goes down and comes back while its state lives on: a relay on 127.0.0.1 that
// forwards every connection to a target port. stop() closes the port and cuts the open
// connections (a request then finds nothing listening, as when the server is down); start()
// opens the same port again.
class TcpRelay : public QObject
{
    Q_OBJECT

public:
    explicit TcpRelay(quint16 targetPort, QObject *parent = nullptr);
    ~TcpRelay() override;

    // Listens on a free port the first time, on the same port afterwards.
    bool start();
    void stop();
    quint16 port() const { return m_port; }

private:
    void accept();

    quint16 m_targetPort;
    quint16 m_port = 0;
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
};

} // namespace lapidor::test
