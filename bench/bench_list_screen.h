#pragma once

// What the benches of a screen that shows one large list answer share: the loopback server of
// the answers, a signed-in session, the UI thread's longest gap while the screen comes up, the
// bare fetch-and-parse it is measured against, and the interleaved pairs with their report.
#include <httplib.h>

#include "bench_baseline.h"
#include "bench_session.h"
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/state/container.h"
#include "core/storage/secure_storage_keys.h"
#include "core/utils/json.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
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

inline constexpr double ratioGoal = 1.5;
inline constexpr double gapGoalMs = 16;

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
// bearer token, the answer read whole) and jsonParse of it on the UI thread; items gets the
// length of its list under "items".
inline lapidor::Json bareFetchParse(
    QNetworkAccessManager &manager, const QString &url, size_t *items)
{
    lapidor::Json answer = lapidor::jsonParse(bareGet(manager, QUrl(url), token));
    *items = answer["items"].size();
    return answer;
}

// The bare run: bareFetchParse of url, timed with timeUntil. The parsed answer is freed after
// the count, as the program frees its own after it has handed over the records; freeMs gets what
// that took.
inline Timing bareRun(QNetworkAccessManager &manager, const QString &url, size_t *items)
{
    std::optional<lapidor::Json> answer;
    Timing timing = timeUntil([&] { answer = bareFetchParse(manager, url, items); },
        [&answer] { return answer.has_value(); });
    QElapsedTimer freeing;
    freeing.start();
    answer.reset();
    timing.freeMs = double(freeing.nsecsElapsed()) / 1e6;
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
    interleave(2, program, bare);
    Pairs figures = interleave(pairs, program, bare);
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
    const double gap = benchMedian(f.gaps);
    const double worst = *std::max_element(f.gaps.begin(), f.gaps.end());
    const bool met = ratio <= ratioGoal && gap <= gapGoalMs;
    std::printf("%s, %zu interleaved pairs:\n"
                "  program median %.1f ms, bare fetch and parse median %.1f ms (freeing its "
                "parsed answer after that %.1f ms)\n"
                "  ratio (median of the pairs' ratios) %.2f, goal <= %.1f: %s\n"
                "  longest UI gap median %.1f ms (worst %.1f ms; bare side %.1f ms), goal <= %.0f "
                "ms: %s\n",
        what, f.program.size(), benchMedian(f.program), benchMedian(f.bare),
        benchMedian(f.bareFrees), ratio, ratioGoal, ratio <= ratioGoal ? "met" : "NOT met", gap,
        worst, benchMedian(f.bareGaps), gapGoalMs, gap <= gapGoalMs ? "met" : "NOT met");
    return met;
}

} // namespace bench
