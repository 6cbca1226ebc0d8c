// Start-up: time from starting a process to its first frame, the program against a bare
// QMainWindow with one label (bin/lapidor_bench_startup_bare, same compiler and flags: it makes
// the application, one window with one label, shows it and reports its first frame). The
// program is started as its host starts it (bin/lapidor_bench_startup_app: the host's runner
// loading data/libapp.so, with a probe that reports frames). Runs alternate bare / program,
// pairs in alternating order; the figures are medians, the ratios medians of each pair's ratio.
//
// Under a real X server by default (a private Xvfb the bench starts, as CI installs it), where
// OpenGL and the window system cost what they cost on a desktop; LAPIDOR_BENCH_PLATFORM=offscreen
// runs the children offscreen instead.
//
// Cases: signed out (no stored session: the sign-in screen), and signed in (a session in the
// secure store: the home screen in its shell). The signed-in start refreshes the session: when
// the program's backend URL is a loopback http one, against a small responder of this bench;
// otherwise the server cannot be reached and the program restores the session offline.
// Peak memory: each child's own peak resident set (VmHWM, read by the child at the screen
// waited for, just before it ends), at the sign-in screen and at home.
//
// The bench writes a session into the Secret Service, so it refuses to run outside a private
// one:  bash bench/startup/run.sh build-rel [pairs [data folder of another build]]
// A third case opens the configurator from home's tile, signed in
// (bin/lapidor_bench_configurator_app), against a bare web view opened by a button
// (bin/lapidor_bench_configurator_bare, a one-box three.js page). Both make their web view and
// load its page ahead, in the pause after home's first frame, and both run with WebGL on (the
// engine's flags as scripts/run.sh sets them): click to the 3D picture drawn on screen, and the
// longest UI-thread gap between; not offscreen, where the program has no web engine.
// LAPIDOR_BENCH_CASE=signed-out|signed-in|configurator runs one case only; LAPIDOR_BENCH_WRAP="perf
// record -g -o /tmp/start.data" starts the program's runs under that command (for profiling, not
// for figures); LAPIDOR_BENCH_VERBOSE=1 lets the children's messages through;
// LAPIDOR_BENCH_SHARE_GL_AT_START=1 starts the program with the OpenGL contexts shared from the
// start (Qt::AA_ShareOpenGLContexts before the application), to compare with starting without;
// LAPIDOR_BENCH_SHOT=<file.png> has an open child save its window at the picture it counted.
// Exits with 1 when a goal is not met or a case has no pair that ran.
#include "core/config/backend_config.h"
#include "core/storage/secure_storage_provider.h"
#include "core/storage/session_storage.h"
#include "first_frame_probe.h"
#include "support/xvfb_display.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace lapidor;

namespace {

constexpr double signInStartGoal = 2.5;
constexpr double homeStartGoal = 2.0;
constexpr double signInMemoryGoal = 1.6;
constexpr double homeMemoryGoal = 2.0;
constexpr double openGapGoalMs = 50;
constexpr int childLimitMs = 30'000;

struct Run
{
    bool ok = false;
    double firstMs = 0; // the first frame of anything
    double targetMs = 0; // the first frame of the screen waited for
    double peakKiB = 0; // the child's own VmHWM at that frame
};

// A child's one-line report and when it was started.
struct Report
{
    bool ok = false;
    long long start = 0;
    std::string line;
};

// Starts argv with env, reads its report line, reaps it.
Report runReport(
    const std::vector<std::string> &argv, const std::vector<std::string> &env, bool verbose)
{
    Report report;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return report;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    if (!verbose)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char *> envp;
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = 0;
    const long long start = bench::monotonicNs();
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(spawned));
        ::close(fds[0]);
        return report;
    }

    std::string output;
    char buffer[256];
    pollfd wait { fds[0], POLLIN, 0 };
    // Up to the line's end: the web engine's helper processes hold the pipe a while longer.
    while (output.find('\n') == std::string::npos) {
        const int ready = ::poll(&wait, 1, childLimitMs);
        if (ready <= 0) {
            std::fprintf(stderr, "%s gave no frame within %d ms\n", args[0], childLimitMs);
            ::kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (output.find('\n') == std::string::npos) {
        std::fprintf(stderr, "%s reported nothing (status %d)\n", args[0], status);
        return report;
    }
    report.ok = true;
    report.start = start;
    report.line = output;
    return report;
}

// Starts a start-up child and reads its frames and its own peak memory.
Run runChild(
    const std::vector<std::string> &argv, const std::vector<std::string> &env, bool verbose)
{
    Run run;
    const Report report = runReport(argv, env, verbose);
    if (!report.ok)
        return run;
    const char *output = report.line.c_str();
    const long long start = report.start;
    long long first = 0;
    long long target = 0;
    long peak = 0;
    if (std::sscanf(output, "first=%lld target=%lld hwm=%ld", &first, &target, &peak) != 3
        || peak <= 0) {
        std::fprintf(stderr, "%s reported no frame\n", argv[0].c_str());
        return run;
    }
    run.ok = true;
    run.firstMs = double(first - start) / 1e6;
    run.targetMs = double(target - start) / 1e6;
    run.peakKiB = double(peak);
    return run;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The driver's environment with the children's own: the platform (the private X server's, or
// offscreen), and every per-user folder in home (never the user's).
std::vector<std::string> childEnvironment(const QString &home, const std::string &platform)
{
    const std::vector<std::string> replaced { "QT_QPA_PLATFORM", "HOME", "XDG_DATA_HOME",
        "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" };
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (std::find(replaced.begin(), replaced.end(), name) == replaced.end())
            env.push_back(entry);
    }
    const std::string h = QDir(home).absolutePath().toStdString();
    env.push_back("QT_QPA_PLATFORM=" + platform);
    env.push_back("HOME=" + h);
    env.push_back("XDG_DATA_HOME=" + h + "/data");
    env.push_back("XDG_CONFIG_HOME=" + h + "/config");
    env.push_back("XDG_CACHE_HOME=" + h + "/cache");
    env.push_back("XDG_STATE_HOME=" + h + "/state");
    return env;
}

QByteArray base64Url(const QByteArray &data)
{
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// An access token whose claims the program reads (it does not check the signature).
QString accessToken()
{
    const qint64 expires = QDateTime::currentSecsSinceEpoch() + 24 * 3600;
    const QByteArray claims = QByteArrayLiteral(R"({"sub":"bench-user","tenantId":"bench-tenant",)")
        + R"("email":"bench@example.invalid","role":"ADMIN","exp":)" + QByteArray::number(expires)
        + "}";
    return QString::fromLatin1(base64Url(R"({"alg":"HS256","typ":"JWT"})") + '.' + base64Url(claims)
        + '.' + base64Url("bench-signature"));
}

// A loopback HTTP responder for the session refresh; everything else is "unavailable".
class RefreshResponder
{
public:
    explicit RefreshResponder(quint16 port)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_socket, 16) != 0) {
            std::fprintf(stderr, "cannot listen on 127.0.0.1:%u: %s\n", port, std::strerror(errno));
            ::close(m_socket);
            m_socket = -1;
            return;
        }
        m_body = QByteArrayLiteral(R"({"accessToken":")") + accessToken().toLatin1()
            + R"(","refreshToken":"bench-refresh","tenantSlug":"bench"})";
        m_thread = std::thread([this] { serve(); });
    }

    ~RefreshResponder()
    {
        if (m_socket < 0)
            return;
        m_stop = true;
        ::shutdown(m_socket, SHUT_RDWR);
        m_thread.join();
        ::close(m_socket);
    }

    bool listening() const { return m_socket >= 0; }

private:
    void serve()
    {
        while (!m_stop) {
            const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            const int on = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            answer(client);
            ::close(client);
        }
    }

    // One request per connection (the reply closes it).
    void answer(int client)
    {
        std::string request;
        char buffer[4096];
        size_t headerEnd = std::string::npos;
        size_t length = 0;
        while (headerEnd == std::string::npos || request.size() < headerEnd + 4 + length) {
            pollfd wait { client, POLLIN, 0 };
            if (::poll(&wait, 1, 5000) <= 0)
                return;
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0)
                return;
            request.append(buffer, size_t(n));
            if (headerEnd == std::string::npos) {
                headerEnd = request.find("\r\n\r\n");
                if (headerEnd != std::string::npos) {
                    std::string head = request.substr(0, headerEnd);
                    std::transform(head.begin(), head.end(), head.begin(), ::tolower);
                    const size_t at = head.find("content-length:");
                    if (at != std::string::npos)
                        length = std::strtoul(head.c_str() + at + 15, nullptr, 10);
                }
            }
        }
        const bool refresh
            = request.rfind("POST ", 0) == 0 && request.find("/auth/refresh ") != std::string::npos;
        const QByteArray body = refresh ? m_body : QByteArrayLiteral(R"({"message":"bench"})");
        const QByteArray reply = (refresh ? QByteArrayLiteral("HTTP/1.1 200 OK\r\n")
                                          : QByteArrayLiteral("HTTP/1.1 503 Unavailable\r\n"))
            + "Content-Type: application/json\r\nConnection: close\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        qsizetype sent = 0;
        while (sent < reply.size()) {
            const ssize_t n
                = ::write(client, reply.constData() + sent, size_t(reply.size() - sent));
            if (n <= 0)
                return;
            sent += n;
        }
    }

    int m_socket = -1;
    std::atomic<bool> m_stop = false;
    QByteArray m_body;
    std::thread m_thread;
};

// Runs pairs of a bare and a program run, in alternating order, and hands each pair whose both
// runs succeeded to take: a pair runs both sides under the same load. Returns the pairs lost.
template <typename Result, typename Start, typename Take>
int runPairs(const char *name, int pairs, Start start, Take take)
{
    int lost = 0;
    for (int pair = 0; pair < pairs; ++pair) {
        Result bare;
        Result program;
        if (pair % 2 == 0) {
            bare = start(false);
            program = start(true);
        } else {
            program = start(true);
            bare = start(false);
        }
        if (!bare.ok || !program.ok) {
            std::fprintf(stderr, "%s: pair %d failed\n", name, pair);
            ++lost;
            continue;
        }
        take(bare, program);
    }
    return lost;
}

// The program's command line under LAPIDOR_BENCH_WRAP's command, if any.
std::vector<std::string> wrapped(std::vector<std::string> command)
{
    std::vector<std::string> args;
    const QStringList wrap
        = QString::fromLocal8Bit(qgetenv("LAPIDOR_BENCH_WRAP")).split(u' ', Qt::SkipEmptyParts);
    for (const QString &part : wrap)
        args.push_back(part.toStdString());
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

struct CaseFigures
{
    std::vector<double> bareFirst, bareTarget, appFirst, appTarget, bareRss, appRss;
};

CaseFigures runCase(const char *name, const std::string &bare, const std::string &app,
    const std::string &dataDir, const char *screen, const QString &home,
    const std::string &platform, int pairs, bool verbose)
{
    const std::vector<std::string> env = childEnvironment(home, platform);
    const std::vector<std::string> bareArgs { bare };
    const std::vector<std::string> appArgs = wrapped({ app, dataDir, screen });
    // Warm-up: the file cache, the program's first-run files (database, folders).
    for (int i = 0; i < 2; ++i) {
        runChild(bareArgs, env, verbose);
        runChild(appArgs, env, verbose);
    }
    CaseFigures figures;
    runPairs<Run>(
        name, pairs,
        [&](bool program) { return runChild(program ? appArgs : bareArgs, env, verbose); },
        [&figures](const Run &b, const Run &a) {
            figures.bareFirst.push_back(b.firstMs);
            figures.bareTarget.push_back(b.targetMs);
            figures.bareRss.push_back(b.peakKiB);
            figures.appFirst.push_back(a.firstMs);
            figures.appTarget.push_back(a.targetMs);
            figures.appRss.push_back(a.peakKiB);
        });
    return figures;
}

struct OpenRun
{
    bool ok = false;
    double settledMs = 0; // click to the 3D picture drawn on screen
    double gapMs = 0; // the longest UI-thread gap between
};

OpenRun runOpenChild(
    const std::vector<std::string> &argv, const std::vector<std::string> &env, bool verbose)
{
    OpenRun run;
    const Report report = runReport(argv, env, verbose);
    long long click = 0;
    long long settled = 0;
    long long gap = 0;
    if (!report.ok
        || std::sscanf(
               report.line.c_str(), "click=%lld settled=%lld gap=%lld", &click, &settled, &gap)
            != 3) {
        std::fprintf(stderr, "%s reported no open\n", argv[0].c_str());
        return run;
    }
    run.ok = true;
    run.settledMs = double(settled - click) / 1e6;
    run.gapMs = double(gap) / 1e6;
    return run;
}

struct OpenFigures
{
    std::vector<double> bareSettled, appSettled, bareGap, appGap;
    int lost = 0;
};

// Opening the configurator signed in: each child starts, waits for home, pauses, clicks.
OpenFigures runOpenCase(const std::string &bare, const std::string &app, const std::string &dataDir,
    const QString &home, const std::string &platform, int pairs, bool verbose)
{
    std::vector<std::string> env = childEnvironment(home, platform);
    // WebGL on software OpenGL, as scripts/run.sh starts the program, unless given otherwise.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        env.push_back("QTWEBENGINE_CHROMIUM_FLAGS=--ignore-gpu-blocklist");
    const std::vector<std::string> bareArgs { bare };
    const std::vector<std::string> appArgs = wrapped({ app, dataDir });
    runOpenChild(bareArgs, env, verbose);
    runOpenChild(appArgs, env, verbose);
    OpenFigures figures;
    figures.lost = runPairs<OpenRun>(
        "configurator open", pairs,
        [&](bool program) { return runOpenChild(program ? appArgs : bareArgs, env, verbose); },
        [&figures](const OpenRun &b, const OpenRun &a) {
            figures.bareSettled.push_back(b.settledMs);
            figures.appSettled.push_back(a.settledMs);
            figures.bareGap.push_back(b.gapMs);
            figures.appGap.push_back(a.gapMs);
        });
    return figures;
}

// The median of the pairs' own ratios: a pair runs both sides under the same load.
double pairRatio(const std::vector<double> &app, const std::vector<double> &bare)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < app.size() && i < bare.size(); ++i)
        ratios.push_back(app[i] / bare[i]);
    return median(ratios);
}

// Prints the figure against its goal; true when it is met.
bool printRatio(const char *what, double ms, double ratio, double goal)
{
    std::printf("  %-34s %8.1f ms   ratio %.2fx   goal <= %.1fx  %s\n", what, ms, ratio, goal,
        ratio <= goal ? "met" : "NOT met");
    return ratio <= goal;
}

// The case's figures against its goal; false when a goal is not met or no pair ran.
bool printStart(const char *name, const char *screen, const CaseFigures &f, double goal)
{
    if (f.appTarget.empty()) {
        std::printf("%s: no pair ran\n", name);
        return false;
    }
    std::printf("%s (%zu pairs; ratios: medians of the pairs' ratios)\n", name, f.appTarget.size());
    std::printf("  %-34s %8.1f ms\n", "bare window, first frame", median(f.bareTarget));
    const bool first = printRatio("program, first frame (any)", median(f.appFirst),
        pairRatio(f.appFirst, f.bareTarget), goal);
    const std::string target = std::string("program, first frame of ") + screen;
    return printRatio(
               target.c_str(), median(f.appTarget), pairRatio(f.appTarget, f.bareTarget), goal)
        && first;
}

bool printMemory(const char *screen, const CaseFigures &f, double goal)
{
    if (f.appRss.empty())
        return false;
    const double ratio = pairRatio(f.appRss, f.bareRss);
    std::printf("peak memory at %s (each process's own VmHWM)\n", screen);
    std::printf("  bare window %8.0f KiB, program %8.0f KiB   ratio %.2fx   goal <= %.1fx  %s\n",
        median(f.bareRss), median(f.appRss), ratio, goal, ratio <= goal ? "met" : "NOT met");
    return ratio <= goal;
}

bool printOpen(const OpenFigures &f)
{
    if (f.appSettled.empty()) {
        std::printf("configurator open: no pair ran\n");
        return false;
    }
    std::printf("configurator open from home's tile, signed in (%zu pairs), against a bare web "
                "view with a one-box three.js page; both pages loaded ahead, WebGL on\n",
        f.appSettled.size());
    std::printf("  %-34s %8.1f ms\n", "bare web view, click to 3D picture", median(f.bareSettled));
    // For information: the program's picture waits for the screen and for the page's calls,
    // which are sent one after another; the open's goal is the UI thread's.
    std::printf("  %-34s %8.1f ms   ratio %.2fx\n", "program, click to 3D picture",
        median(f.appSettled), pairRatio(f.appSettled, f.bareSettled));
    const double gap = median(f.appGap);
    std::printf("  %-34s %8.1f ms   bare %.1f ms      goal <= %.0f ms  %s\n",
        "longest UI-thread gap", gap, median(f.bareGap), openGapGoalMs,
        gap <= openGapGoalMs ? "met" : "NOT met");
    // The median hides the turns that freeze now and then; the worst run shows them.
    std::printf("  %-34s %8.1f ms   bare %.1f ms\n", "longest UI-thread gap, worst run",
        *std::max_element(f.appGap.begin(), f.appGap.end()),
        *std::max_element(f.bareGap.begin(), f.bareGap.end()));
    std::printf("  %-34s %8d\n", "pairs lost (a side gave no picture)", f.lost);
    return gap <= openGapGoalMs;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const bool verbose = qEnvironmentVariableIsSet("LAPIDOR_BENCH_VERBOSE");
    if (qgetenv("LAPIDOR_BENCH_PRIVATE_KEYRING") != "1") {
        std::fprintf(stderr,
            "This bench writes a session into the Secret Service; run it in a private one:\n"
            "  bash bench/startup/run.sh <build folder> [pairs]\n");
        return 1;
    }
    const QString dir = QCoreApplication::applicationDirPath();
    const std::string bare = (dir + QStringLiteral("/lapidor_bench_startup_bare")).toStdString();
    const std::string app = (dir + QStringLiteral("/lapidor_bench_startup_app")).toStdString();
    const std::string bareWeb
        = (dir + QStringLiteral("/lapidor_bench_configurator_bare")).toStdString();
    const std::string appOpen
        = (dir + QStringLiteral("/lapidor_bench_configurator_app")).toStdString();
    // Another build's data folder may be given, to compare two builds of the program.
    const std::string dataDir
        = argc > 2 ? std::string(argv[2]) : (dir + QStringLiteral("/data")).toStdString();
    // A private X server unless asked for offscreen: the driver's own environment then names it.
    const bool offscreen = qgetenv("LAPIDOR_BENCH_PLATFORM") == "offscreen";
    std::unique_ptr<test::XvfbDisplay> display;
    if (!offscreen) {
        display = std::make_unique<test::XvfbDisplay>();
        if (!display->started()) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(display->error()));
            return 1;
        }
    }
    const std::string platform = offscreen ? "offscreen" : "xcb";
    QTemporaryDir signedOutHome;
    QTemporaryDir signedInHome;
    QTemporaryDir openHome;
    if (!signedOutHome.isValid() || !signedInHome.isValid() || !openHome.isValid())
        return 1;

    const std::shared_ptr<SecureStore> store = applicationSecureStore();
    try {
        QCoro::waitFor(clearStoredSession(store));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "cannot clear the stored session: %s\n", e.what());
        return 1;
    }
    const QByteArray only = qgetenv("LAPIDOR_BENCH_CASE");
    const CaseFigures signedOut = only == "signed-in" || only == "configurator"
        ? CaseFigures()
        : runCase("signed out", bare, app, dataDir, "login-screen", signedOutHome.path(), platform,
            pairs, verbose);

    const QUrl backend(builtInBackendBaseUrl());
    std::unique_ptr<RefreshResponder> responder;
    if (backend.scheme() == QLatin1String("http")
        && (backend.host() == QLatin1String("127.0.0.1")
            || backend.host() == QLatin1String("localhost")))
        responder = std::make_unique<RefreshResponder>(quint16(backend.port(80)));
    const bool online = responder && responder->listening();
    try {
        QCoro::waitFor(writeStoredSession(store,
            StoredSession { accessToken(), QStringLiteral("bench-refresh"), QStringLiteral("bench"),
                QStringLiteral("bench-tenant") },
            {}));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "cannot store the session: %s\n", e.what());
        return 1;
    }
    // Opening the configurator needs a window system with OpenGL: not offscreen.
    const OpenFigures open = offscreen || (!only.isEmpty() && only != "configurator")
        ? OpenFigures()
        : runOpenCase(bareWeb, appOpen, dataDir, openHome.path(), platform, pairs, verbose);
    const CaseFigures signedIn = only == "signed-out" || only == "configurator"
        ? CaseFigures()
        : runCase("signed in", bare, app, dataDir, "home-screen", signedInHome.path(), platform,
            pairs, verbose);
    try {
        QCoro::waitFor(clearStoredSession(store));
    } catch (...) { }

    const bool signedOutRan = only.isEmpty() || only == "signed-out";
    const bool signedInRan = only.isEmpty() || only == "signed-in";
    const bool openRan = !offscreen && (only.isEmpty() || only == "configurator");
    std::printf("start-up to the first frame, medians of interleaved runs (%d cores, %s)\n",
        int(std::thread::hardware_concurrency()), offscreen ? "offscreen" : "X server");
    bool met = true;
    if (signedOutRan)
        met = printStart("signed out", "sign-in", signedOut, signInStartGoal) && met;
    if (signedInRan)
        met = printStart(online ? "signed in, session refreshed by a loopback responder"
                                : "signed in, server unreachable: offline restore",
                  "home", signedIn, homeStartGoal)
            && met;
    if (signedOutRan)
        met = printMemory("the sign-in screen", signedOut, signInMemoryGoal) && met;
    if (signedInRan)
        met = printMemory("home", signedIn, homeMemoryGoal) && met;
    if (openRan)
        met = printOpen(open) && met;
    return met ? 0 : 1;
}
