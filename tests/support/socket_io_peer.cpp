/*
 * Runs a Socket.IO server in a Node child process and exchanges lines of JSON with it: commands go
 * to its standard input, reports come back on its standard output. The constructor waits for the
 * "listening" report and takes from it the port that origin() uses. Output is parsed into
 * m_reports as it arrives, and waitFor, reports and handshakeAuths look only at that list. Reports
 * are appended and not removed here, so counts run from the start of the peer.
 */
#include "support/socket_io_peer.h"

#include "support/fake_clock.h"
#include "support/test_failure.h"
#include "support/widget_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

namespace lapidor::test {

namespace {

// The repository: CTest names it; else found from this file's own path (which a compiler
// cache may have made relative).
QDir repositoryDir()
{
    const QString fromTest = qEnvironmentVariable("LAPIDOR_SOURCE_DIR");
    if (!fromTest.isEmpty())
        return QDir(fromTest);
    QDir dir = QFileInfo(QString::fromUtf8(__FILE__)).absoluteDir(); // tests/support
    // The first step up gives tests, the second the repository root.
    dir.cdUp();
    dir.cdUp();
    return dir;
}

} // namespace

SocketIoPeer::SocketIoPeer(Options options, std::source_location where)
{
    const QDir repo = repositoryDir();
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        failTest(
            QStringLiteral("node is not installed (scripts/packages.txt lists nodejs)"), where);
    const QString modules = repo.filePath(QStringLiteral("devserver/node_modules"));
    if (!QFileInfo::exists(modules + QStringLiteral("/socket.io")))
        failTest(
            QStringLiteral("%1 has no socket.io: run scripts/install-node-deps.sh").arg(modules),
            where);

    QStringList arguments { repo.filePath(QStringLiteral("tests/support/socketio_peer.js")) };
    for (const QString &token : options.acceptedTokens)
        arguments << QStringLiteral("--accept=") + token;
    // An interval of zero or less is not passed on, which leaves the value to the script.
    if (options.pingIntervalMs > 0)
        arguments << QStringLiteral("--ping-interval=%1").arg(options.pingIntervalMs);
    if (options.pingTimeoutMs > 0)
        arguments << QStringLiteral("--ping-timeout=%1").arg(options.pingTimeoutMs);

    m_process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The script lies in tests/support, and Node's search through its parent folders would not
    // reach devserver/node_modules, so NODE_PATH names that folder.
    environment.insert(QStringLiteral("NODE_PATH"), modules);
    m_process->setProcessEnvironment(environment);
    // Errors of the script show up in the test's own output and stay out of the report lines on
    // standard output.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Connected before the start so that the first output is not missed. The process is also the
    // context object, so the connection ends with it.
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(),
        [this] { readReports(); });
    m_process->start(node, arguments);
    if (!m_process->waitForStarted(10000))
        failTest(QStringLiteral("node did not start: ") + m_process->errorString(), where);
    if (!waitFor(QStringLiteral("listening"), 1, 15000))
        failTest(QStringLiteral("the socket.io peer did not report its port"), where);
    // first() needs a non-empty list, so this must follow the wait. A report without a port gives
    // -1.
    m_port = reports(QStringLiteral("listening")).first().value("port", -1);
}

SocketIoPeer::~SocketIoPeer()
{
    // Waiting for the process can still deliver output to readReports, so it is done here, while
    // the members that method fills are alive.
    stop();
}

void SocketIoPeer::stop()
{
    // Makes a second call harmless: a test may stop the peer early and the destructor then finds
    // nothing to do.
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    // The script ends itself when its input closes.
    m_process->closeWriteChannel();
    // Stopping takes at most about 10 s: 5 s for the script to end by itself and 5 s more after
    // the kill.
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QString SocketIoPeer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void SocketIoPeer::accept(const QStringList &tokens)
{
    // Starting from an array sends an empty token list as [] and not as null.
    Report list = Report::array();
    for (const QString &token : tokens)
        list.push_back(token.toStdString());
    send({ { "cmd", "accept" }, { "tokens", list } });
}

void SocketIoPeer::refuseWith(const QString &message, const Report &data)
{
    Report command = { { "cmd", "refusal" }, { "message", message.toStdString() } };
    // Without data the key is left out of the command altogether, not sent as null.
    if (!data.is_null())
        command["data"] = data;
    send(command);
}

void SocketIoPeer::sendRawPacket(const QString &packet)
{
    send({ { "cmd", "raw" }, { "data", packet.toStdString() } });
}

void SocketIoPeer::emitToAll(const QString &event, const Report &args)
{
    send({ { "cmd", "emit" }, { "event", event.toStdString() }, { "args", args } });
}

void SocketIoPeer::ask(const QString &event, const Report &args)
{
    send({ { "cmd", "ask" }, { "event", event.toStdString() }, { "args", args } });
}

void SocketIoPeer::disconnectAll()
{
    send({ { "cmd", "disconnect" } });
}

void SocketIoPeer::closeTransports()
{
    send({ { "cmd", "close-transport" } });
}

QList<SocketIoPeer::Report> SocketIoPeer::reports(const QString &type) const
{
    QList<Report> matching;
    const std::string wanted = type.toStdString();
    for (const Report &report : m_reports)
        if (report.value("type", std::string()) == wanted)
            matching << report;
    return matching;
}

QList<SocketIoPeer::Report> SocketIoPeer::handshakeAuths() const
{
    QList<Report> auths;
    // Reading a const report with [] requires the key to exist, so each handshake report must
    // carry "auth".
    for (const Report &report : reports(QStringLiteral("handshake")))
        auths << report["auth"];
    return auths;
}

SocketIoPeer::Report socketAuth(const char *token)
{
    return SocketIoPeer::Report { { "token", token } };
}

SocketIoPeer::Report tokenPair(const char *access, const char *refresh)
{
    return SocketIoPeer::Report { { "accessToken", access }, { "refreshToken", refresh } };
}

void settleRealtime(FakeClock &clock)
{
    using namespace std::chrono_literals;
    // The peer runs in real time while the client's timers follow the fake clock, so both have to
    // move. The first advance fires timers already set, the real wait lets socket traffic pass,
    // and the second advance reaches timers set during that traffic.
    clock.advance(10s);
    QTest::qWait(300);
    clock.advance(10s);
    QTest::qWait(100);
}

bool SocketIoPeer::waitFor(const QString &type, int count, int timeoutMs) const
{
    // Counts include earlier reports: to wait for another one after the first, pass 2.
    return waitUntil([&] { return this->count(type) >= count; }, timeoutMs);
}

void SocketIoPeer::send(const Report &command)
{
    // dump() without indentation escapes line breaks inside texts, so the added newline is the
    // only one and marks the end of the command.
    m_process->write(QByteArray::fromStdString(command.dump()) + '\n');
}

void SocketIoPeer::readReports()
{
    // A read may end in the middle of a report. The unfinished tail stays in m_pending until its
    // newline arrives: after one whole line and {"ty, one report is parsed and {"ty is kept.
    m_pending += m_process->readAllStandardOutput();
    qsizetype newline;
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(newline).trimmed();
        m_pending.remove(0, newline + 1);
        if (line.isEmpty())
            continue;
        try {
            m_reports << Report::parse(line.toStdString());
        } catch (const std::exception &) {
            // An unreadable line is logged and dropped, so the reports after it are still read.
            qWarning("socket.io peer: unreadable report: %s", line.constData());
        }
    }
}

} // namespace lapidor::test
