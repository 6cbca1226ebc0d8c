#pragma once

// What the benches of a screen that shows one large list answer share: the loopback server of
// the answers, a signed-in session, the UI thread's longest gap while the screen comes up, the
// bare fetch-and-parse it is measured against, and the interleaved pairs with their report.
#include <httplib.h>

#include "bench_baseline.h"
#include "bench_session.h"
#include "core/async/release_on_worker.h"
#include "core/async/worker.h"
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/state/container.h"
#include "core/storage/secure_storage_keys.h"
#include "core/utils/json.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace bench {

inline const QByteArray token = QByteArrayLiteral("bench-token");

inline constexpr double ratioGoal = 1.3; // wall time
inline constexpr double cpuGoal = 2.0; // CPU time of the process, freeing included
inline constexpr double memoryGoal = 1.5; // growth of the resident high-water mark
inline constexpr double gapGoalMs = 16; // the longest UI gap, 95th percentile of the runs
inline constexpr double worstGapGoalMs = 30; // and the worst run's

// CPU time of the process so far (user and system, all threads), in ms.
inline double cpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A field of /proc/self/status in KiB (VmRSS, VmHWM).
inline double statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// Until the work a step left behind is over: queued events, records being freed on the
// workers, worker jobs.
inline void drain()
{
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (lapidor::valuesAwaitingRelease() == 0 && lapidor::unfinishedWorkerJobs() == 0
            && lapidor::busyWorkers() == 0)
            break;
        std::this_thread::yield();
    }
    QCoreApplication::processEvents();
}

// What one side's run cost besides its time: CPU of the whole process and the growth of its
// resident high-water mark. Each run starts after the last one's work is over, with the free
// memory given back to the system and the mark reset to what is resident then.
struct Cost
{
    double cpuMs = 0;
    double peakGrowthMiB = 0;
};

template <class F> Cost costOf(F run)
{
    drain();
    malloc_trim(0);
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5"); // resets VmHWM to VmRSS
    }
    const double resident = statusKiB("VmRSS");
    const double cpu = cpuMs();
    run();
    drain();
    return { cpuMs() - cpu, (statusKiB("VmHWM") - resident) / 1024 };
}

// The q-quantile of values, linear between neighbours.
inline double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const double at = q * double(values.size() - 1);
    const size_t below = size_t(std::floor(at));
    const size_t above = std::min(values.size() - 1, below + 1);
    return values[below] + (values[above] - values[below]) * (at - double(below));
}

// Prints the longest UI gaps of a series of runs against the goals; false when one is missed.
inline bool reportGaps(const char *what, const std::vector<double> &gaps)
{
    const double p95 = quantile(gaps, 0.95);
    const double worst = *std::max_element(gaps.begin(), gaps.end());
    const bool met = p95 <= gapGoalMs && worst <= worstGapGoalMs;
    std::printf("  %s: longest UI gap over %zu runs median %.1f ms, 95th percentile %.1f ms "
                "(goal <= %.0f), worst %.1f ms (goal <= %.0f): %s\n",
        what, gaps.size(), benchMedian(gaps), p95, gapGoalMs, worst, worstGapGoalMs,
        met ? "met" : "NOT met");
    return met;
}

// The people the answers name.
inline const char *const people[] = { "Валентина Сидоренко", "Геннадий Ткачук", "Жанна Климович",
    "Олег Прокопович", "Людмила Войтович", "Николай Дашкевич", "Светлана Ярошевич", "Михаил Рябцев",
    "Алеся Латушко", "Юрий Марченко", "Екатерина Гурин", "Василий Бондарь" };

// A local time as the program writes it, without a zone.
inline std::string localIso(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
}

// The shipped assets (the icon font) of the build the bench belongs to, unless
// LAPIDOR_DATA_DIR names others; before the first icon is drawn.
inline void useBuildAssets()
{
    const QString data = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/data");
    if (!qEnvironmentVariableIsSet("LAPIDOR_DATA_DIR") && QDir(data).exists())
        qputenv("LAPIDOR_DATA_DIR", QDir::cleanPath(data).toLocal8Bit());
}

// Answers GET <path> under /api with the body kept for it (whatever the query), uncompressed
// JSON with a charset as the backend sends it; any other path is a 404 and remembered.
class AnswerServer
{
public:
    explicit AnswerServer(std::map<std::string, std::string> answers)
        : m_answers(std::move(answers))
    {
        m_server.set_tcp_nodelay(true);
        m_server.Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
            const auto it = m_answers.find(request.path);
            if (it == m_answers.end()) {
                const std::lock_guard lock(m_mutex);
                m_unexpected.insert(request.path);
                response.status = 404;
                return;
            }
            response.set_content(it->second, "application/json; charset=utf-8");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~AnswerServer()
    {
        m_server.stop();
        m_thread.join();
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(m_port); }
    QString url(const std::string &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_port) + QString::fromStdString(path);
    }
    size_t size(const std::string &path) const { return m_answers.at(path).size(); }
    // The paths asked for that have no answer, one line.
    std::string unexpected() const
    {
        const std::lock_guard lock(m_mutex);
        std::string paths;
        for (const std::string &path : m_unexpected)
            paths += (paths.empty() ? "" : ", ") + path;
        return paths;
    }

private:
    const std::map<std::string, std::string> m_answers;
    mutable std::mutex m_mutex;
    std::set<std::string> m_unexpected;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// Anna Petrova, manager of organisation t-1, signed in for as long as the container lives.
class SignedIn : public lapidor::AuthNotifier
{
public:
    lapidor::AuthState build(lapidor::Ref &) override
    {
        lapidor::AuthState state = lapidor::AuthState::cleared();
        state.authenticated = true;
        state.tenantId = QStringLiteral("t-1");
        state.user = lapidor::User { QStringLiteral("u-1"), QStringLiteral("anna@example.com"),
            QStringLiteral("Анна Петрова"), QStringLiteral("MANAGER"), QStringLiteral("t-1") };
        return state;
    }
};

// The REST client of a session against the server, with the bench's token.
inline std::shared_ptr<lapidor::BackendApiClient> sessionClient(const AnswerServer &server)
{
    auto store = std::make_shared<MemoryStore>();
    run(store->write(lapidor::storagekeys::backendAccessToken, QString::fromLatin1(token)));
    return std::make_shared<lapidor::BackendApiClient>(
        server.baseUrl(), store, lapidor::Clock::system());
}

struct Timing
{
    double ms = 0; // from the start until done
    double longestGapMs = 0; // the longest the UI thread's event loop did not turn
    double freeMs = 0; // the bare side's: freeing its parsed answer, after the count
    Cost cost; // of the whole run, freeing included
};

// Runs the event loop from start() until done() holds, checked on each turn of a 1 ms timer on
// the UI thread, whose gaps give the longest time the loop did not turn. The time counts until
// done() is seen; the gaps are watched for a further settleMs, so that work left queued behind
// the screen counts too.
inline Timing timeUntil(
    const std::function<void()> &start, const std::function<bool()> &done, int settleMs = 100)
{
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(1);
    tick.setTimerType(Qt::PreciseTimer);
    QElapsedTimer clock;
    Timing timing;
    double last = 0;
    double doneAt = -1;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        timing.longestGapMs = std::max(timing.longestGapMs, now - last);
        last = now;
        if (doneAt < 0 && done()) {
            doneAt = now;
            timing.ms = now;
        }
        if (doneAt >= 0 && now - doneAt >= settleMs)
            loop.quit();
    });
    clock.start();
    tick.start();
    start(); // the first turn's gap counts what start() took
    loop.exec();
    return timing;
}

// The bare minimum of showing the list: GET of the answer with a QNetworkAccessManager (the
// bearer token, the answer read whole) and a QJsonDocument parse of it on the UI thread, the
// fastest plain parser here; items gets the length of its list under "items".
inline QJsonDocument bareFetchParse(
    QNetworkAccessManager &manager, const QString &url, size_t *items)
{
    QJsonDocument answer = QJsonDocument::fromJson(bareGet(manager, QUrl(url), token));
    *items = size_t(answer.object().value(QStringLiteral("items")).toArray().size());
    return answer;
}

// The bare run: bareFetchParse of url, timed with timeUntil. The parsed answer is freed after
// the count, as the program frees its own after it has handed over the records; freeMs gets what
// that took, and the run's cost counts it.
inline Timing bareRun(QNetworkAccessManager &manager, const QString &url, size_t *items)
{
    Timing timing;
    timing.cost = costOf([&] {
        std::optional<QJsonDocument> answer;
        timing = timeUntil([&] { answer = bareFetchParse(manager, url, items); },
            [&answer] { return answer.has_value(); });
        QElapsedTimer freeing;
        freeing.start();
        answer.reset();
        timing.freeMs = double(freeing.nsecsElapsed()) / 1e6;
    });
    return timing;
}

// The program side: a shown window of 1000x800 where a screen is made on a fresh container
// (signed in, over one REST client to the server that lives as long as this).
class ScreenSide
{
public:
    using Make = std::function<QWidget *(lapidor::ProviderContainer &, QWidget *window)>;

    static constexpr int width = 1000;
    static constexpr int height = 800;

    explicit ScreenSide(const AnswerServer &server)
        : m_client(sessionClient(server))
    {
        useBuildAssets();
        m_window.resize(width, height);
        m_window.show();
    }
    ~ScreenSide() { close(); }

    // A new screen made by make, counted until shown(screen) holds and the window is repainted.
    Timing open(const Make &make, const std::function<bool(QWidget *)> &shown)
    {
        m_container = std::make_unique<lapidor::ProviderContainer>(std::vector<lapidor::Override> {
            lapidor::authProvider.overrideWith([] { return std::make_shared<SignedIn>(); }),
            lapidor::backendApiClientProvider.overrideWithValue(m_client),
        });
        bool painted = false;
        return timeUntil(
            [this, &make] {
                m_screen = make(*m_container, &m_window);
                m_screen->setGeometry(0, 0, width, height);
                m_screen->show();
            },
            [this, &painted, &shown] {
                if (!painted && shown(m_screen)) {
                    repaint();
                    painted = true;
                }
                return painted;
            });
    }

    void repaint() { m_window.repaint(); }

    // Untimed.
    void close()
    {
        delete m_screen;
        m_screen = nullptr;
        m_container.reset();
        QCoreApplication::processEvents();
    }

    QWidget *screen() const { return m_screen; }

private:
    std::shared_ptr<lapidor::BackendApiClient> m_client;
    QWidget m_window;
    std::unique_ptr<lapidor::ProviderContainer> m_container;
    QPointer<QWidget> m_screen;
};

struct Pairs
{
    std::vector<double> program, bare, ratios, gaps, bareGaps, bareFrees;
    std::vector<double> programCpu, bareCpu, cpuRatios, programPeak, barePeak, peakRatios;
};

// pairs runs of each side, alternating, each pair in swapped order from the last.
inline Pairs interleave(
    int pairs, const std::function<Timing()> &program, const std::function<Timing()> &bare)
{
    Pairs f;
    for (int i = 0; i < pairs; ++i) {
        Timing p, b;
        if (i % 2) {
            p = program();
            b = bare();
        } else {
            b = bare();
            p = program();
        }
        f.program.push_back(p.ms);
        f.bare.push_back(b.ms);
        f.ratios.push_back(p.ms / b.ms);
        f.gaps.push_back(p.longestGapMs);
        f.bareGaps.push_back(b.longestGapMs);
        f.bareFrees.push_back(b.freeMs);
        f.programCpu.push_back(p.cost.cpuMs);
        f.bareCpu.push_back(b.cost.cpuMs);
        f.cpuRatios.push_back(p.cost.cpuMs / b.cost.cpuMs);
        f.programPeak.push_back(p.cost.peakGrowthMiB);
        f.barePeak.push_back(b.cost.peakGrowthMiB);
        f.peakRatios.push_back(p.cost.peakGrowthMiB / std::max(b.cost.peakGrowthMiB, 0.1));
    }
    return f;
}

// The opening of the screen (program) against the bare fetch and parse of the answer of path,
// which lists `expected` items: two pairs to warm up, then pairs of them. The bench ends when
// the bare side reads another number; the paths asked for without an answer are printed.
inline Pairs measureOpening(const AnswerServer &server, const std::string &path, size_t expected,
    int pairs, const std::function<Timing()> &program)
{
    QNetworkAccessManager manager;
    size_t items = 0;
    const auto bare = [&] { return bareRun(manager, server.url(path), &items); };
    // The program's run lasts until the screen is closed and all it left to the workers
    // (freeing the answer's tree and the records) is over.
    const auto programRun = [&] {
        Timing timing;
        timing.cost = costOf([&] { timing = program(); });
        return timing;
    };
    interleave(2, programRun, bare);
    Pairs figures = interleave(pairs, programRun, bare);
    if (items != expected) {
        std::fprintf(stderr, "the bare side read %zu items of %zu\n", items, expected);
        std::exit(1);
    }
    if (!server.unexpected().empty())
        std::printf("asked without an answer: %s\n", server.unexpected().c_str());
    return figures;
}

// Prints the figures with their goals; false when one is not met.
inline bool report(const char *what, const Pairs &f)
{
    const double ratio = benchMedian(f.ratios);
    const double cpu = benchMedian(f.cpuRatios);
    const double peak = benchMedian(f.peakRatios);
    std::printf("%s, %zu interleaved pairs:\n"
                "  wall: program median %.1f ms, bare GET and QJsonDocument parse median %.1f ms "
                "(freeing its parsed answer after that %.1f ms)\n"
                "  CPU (user+sys of the process, freeing included): program median %.1f ms, bare "
                "median %.1f ms\n"
                "  peak resident growth: program median %.1f MiB, bare median %.1f MiB\n"
                "  wall ratio (median of the pairs' ratios) %.2f, goal <= %.1f: %s\n"
                "  CPU ratio %.2f, goal <= %.1f: %s\n"
                "  peak memory growth ratio %.2f, goal <= %.1f: %s\n",
        what, f.program.size(), benchMedian(f.program), benchMedian(f.bare),
        benchMedian(f.bareFrees), benchMedian(f.programCpu), benchMedian(f.bareCpu),
        benchMedian(f.programPeak), benchMedian(f.barePeak), ratio, ratioGoal,
        ratio <= ratioGoal ? "met" : "NOT met", cpu, cpuGoal, cpu <= cpuGoal ? "met" : "NOT met",
        peak, memoryGoal, peak <= memoryGoal ? "met" : "NOT met");
    std::printf("  bare side's longest UI gap median %.1f ms\n", benchMedian(f.bareGaps));
    const bool gaps = reportGaps("opening", f.gaps);
    return ratio <= ratioGoal && cpu <= cpuGoal && peak <= memoryGoal && gaps;
}

} // namespace bench
