#include "host_runner.h"

#include "app_entry.h"

#include <QApplication>
#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>

#include <array>
#include <cerrno>
#include <csignal>
#include <memory>
#include <vector>

#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcHost, "lapidor.host")

constexpr int windowX = 10;
constexpr int windowY = 10;
constexpr int windowWidth = 1280;
constexpr int windowHeight = 720;

// Write end of the socket pair that turns SIGTERM/SIGINT into an event-loop notification.
int signalWriteFd = -1;

extern "C" void forwardTerminationSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalWriteFd, &byte, 1);
    errno = savedErrno;
}

// Closes the main window gracefully on SIGTERM and SIGINT, as a desktop program should when its
// session ends or it is stopped from a terminal. A signal handler may do next to nothing, so it
// only writes a byte that the event loop picks up. Restores the previous handlers when it ends.
class TerminationSignalCloser
{
public:
    explicit TerminationSignalCloser(QWidget *window)
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds.data()) != 0) {
            qCWarning(lcHost, "Cannot watch for termination signals: socketpair failed.");
            m_fds = { -1, -1 };
            return;
        }
        signalWriteFd = m_fds[0];
        m_notifier = std::make_unique<QSocketNotifier>(m_fds[1], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, window, [this, window] {
            char byte = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_fds[1], &byte, 1);
            // A signal that arrives before the window is on screen ends the loop directly:
            // closing a hidden window would not.
            if (window->isVisible())
                window->close();
            else
                QCoreApplication::quit();
        });

        struct sigaction action = {};
        action.sa_handler = forwardTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, &m_previousTerm);
        ::sigaction(SIGINT, &action, &m_previousInt);
    }

    ~TerminationSignalCloser()
    {
        if (m_fds[0] < 0)
            return;
        ::sigaction(SIGTERM, &m_previousTerm, nullptr);
        ::sigaction(SIGINT, &m_previousInt, nullptr);
        m_notifier.reset();
        signalWriteFd = -1;
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }

    TerminationSignalCloser(const TerminationSignalCloser &) = delete;
    TerminationSignalCloser &operator=(const TerminationSignalCloser &) = delete;

private:
    std::array<int, 2> m_fds = { -1, -1 };
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_previousTerm = {};
    struct sigaction m_previousInt = {};
};

} // namespace

HostRunner::HostRunner(const QString &dataDir)
    : m_dataDir(dataDir)
{
    // Qt takes the first thread that asks for its thread data for the main one: this one,
    // before the loading thread's prestart makes objects of its own.
    QThread::currentThread();
    // With the flags QLibrary uses, so that run()'s load finds the library already there. A
    // failure is left to run(), which reports it.
    m_preload = std::thread([path = QFile::encodeName(libraryPath())] {
        void *library = ::dlopen(path.constData(), RTLD_LAZY | RTLD_LOCAL);
        if (!library)
            return;
        if (const auto prestart
            = reinterpret_cast<AppPrestartFunction>(::dlsym(library, appPrestartSymbol)))
            prestart();
    });
}

HostRunner::~HostRunner()
{
    if (m_preload.joinable())
        m_preload.join();
}

QString HostRunner::dataDirBesideProgram()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/data");
}

QString HostRunner::libraryPath() const
{
    return m_dataDir + QStringLiteral("/libapp.so");
}

int HostRunner::run(const QStringList &arguments)
{
    Q_ASSERT(qobject_cast<QApplication *>(QCoreApplication::instance()));
    if (m_preload.joinable())
        m_preload.join();

    const QString path = libraryPath();
    if (!QFileInfo::exists(path)) {
        qCCritical(lcHost, "Cannot start: the application library was not found at %s",
            qUtf8Printable(path));
        return 1;
    }
    // Never unloaded: the window's widgets and any pending events run the library's code.
    QLibrary library(path);
    if (!library.load()) {
        qCCritical(lcHost, "Cannot start: the application library %s could not be loaded: %s",
            qUtf8Printable(path), qUtf8Printable(library.errorString()));
        return 1;
    }
    const auto appMain = reinterpret_cast<AppMainFunction>(library.resolve(appMainSymbol));
    if (!appMain) {
        qCCritical(lcHost, "Cannot start: the application library %s has no entry point %s",
            qUtf8Printable(path), appMainSymbol);
        return 1;
    }

    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("lapidor"));
    window->move(windowX, windowY);
    window->resize(windowWidth, windowHeight);

    QByteArrayList utf8Arguments;
    utf8Arguments.reserve(arguments.size());
    std::vector<const char *> argv;
    argv.reserve(arguments.size() + 1);
    for (const QString &argument : arguments)
        argv.push_back(utf8Arguments.emplace_back(argument.toUtf8()).constData());
    argv.push_back(nullptr);

    const int result = appMain(window.get(), int(arguments.size()), argv.data());
    if (result != 0) {
        qCCritical(lcHost,
            "Cannot start: the application failed to initialise (its entry point returned %d)",
            result);
        return 1;
    }

    // Show on the loop's first turn, not here: what the entry point left queued (layout
    // requests, deferred construction) is delivered before this call, and Qt then lays out and
    // paints the whole widget tree synchronously on the first expose, so the first frame on
    // screen is the finished window rather than an empty or half-built one.
    QMetaObject::invokeMethod(window.get(), &QWidget::show, Qt::QueuedConnection);

    const TerminationSignalCloser signalCloser(window.get());
    // Closing the main window (the last one) ends the loop with 0.
    const int exitCode = QApplication::exec();
    window.reset();
    return exitCode;
}

} // namespace lapidor
