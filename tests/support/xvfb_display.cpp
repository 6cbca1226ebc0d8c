/*
 * Starts an Xvfb child, reads the display number it reports through a pipe, and puts it in the
 * environment for a QApplication created afterwards. After construction either m_pid holds the
 * running child or m_error tells what failed. stop() ends and reaps the child, both after a failed
 * start and at destruction.
 */
#include "support/xvfb_display.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lapidor::test {

namespace {

// Xvfb may start slowly on a loaded machine.
constexpr int xvfbStartMs = 60000;

} // namespace

XvfbDisplay::XvfbDisplay()
{
    int fds[2];
    if (::pipe(fds) != 0) {
        m_error = QStringLiteral("pipe failed");
        return;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        m_error = QStringLiteral("fork failed");
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // Quiet, off the test's output pipe, and gone with the test even when it crashes.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const QByteArray fd = QByteArray::number(fds[1]);
        // The server picks a free display and writes its number to the pipe once it listens.
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24",
            "-nolisten", "tcp", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    QByteArray display;
    pollfd waitFor { fds[0], POLLIN, 0 };
    // The number may come in pieces: "9" and then "9\n" make "99\n". A timeout leaves n at 0, and
    // so does the end of the pipe when the child exits, so a missing Xvfb ends the wait early.
    while (!display.endsWith('\n')) {
        const int ready = ::poll(&waitFor, 1, xvfbStartMs);
        if (ready < 0 && errno == EINTR)
            continue;
        char buffer[16];
        const ssize_t n = ready > 0 ? ::read(fds[0], buffer, sizeof buffer) : 0;
        if (n <= 0)
            break;
        display.append(buffer, n);
    }
    ::close(fds[0]);
    // Set before the check below, as stop() does nothing without a pid and the child would be left
    // running.
    m_pid = pid;
    if (!display.endsWith('\n')) {
        m_error = QStringLiteral("Xvfb did not report its display (is xvfb installed?)");
        stop();
        return;
    }
    // "99\n" becomes ":99".
    qputenv("DISPLAY", ":" + display.trimmed());
    qputenv("QT_QPA_PLATFORM", "xcb");
}

XvfbDisplay::~XvfbDisplay()
{
    stop();
}

void XvfbDisplay::keepGlDriversLoaded()
{
    QList<QByteArray> drivers;
    ::dl_iterate_phdr([](dl_phdr_info *info, size_t, void *data) {
        const QByteArray name(info->dlpi_name);
        if (name.contains("/dri/") && name.endsWith("_dri.so"))
            static_cast<QList<QByteArray> *>(data)->append(name);
        return 0;
    }, &drivers);
    // RTLD_NOLOAD finds only a library that is already loaded, and RTLD_NODELETE then pins it,
    // whatever is closed later.
    for (const QByteArray &driver : drivers)
        ::dlopen(driver.constData(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

void XvfbDisplay::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    // Makes a second stop() do nothing and started() false.
    m_pid = -1;
}

} // namespace lapidor::test
