// The UI thread during a pull: a 1 ms timer on it records the gaps between its runs while
// SyncService pulls 20,000 catalogue items in 40 pages of 500 from a loopback HTTP server
// into a fresh SQLite file, then reconciles (the server no longer lists 100 of them). The
// bare side fetches the same 40 feed pages with a QNetworkAccessManager, reads each answer
// whole and drops it: no parsing, no file, no reconcile. The server answers uncompressed
// JSON with charset=utf-8, as the backend does. The two sides alternate; the figures are
// medians of the runs.
// Run: build-rel/bench/lapidor_bench_sync_stall [runs per side]
#include "bench_item.h"
#include "core/network/backend_api_client.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/offline/sync/sync_service.h"
#include "core/storage/secure_storage_keys.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

using namespace lapidor;

namespace {

// The page count must divide evenly: 20,000 / 500 gives 40 full pages, and makeAnswers fills each
// one to its last index without checking against itemCount.
constexpr int itemCount = 20'000;
constexpr int pageSize = 500;
// These are the first 100 ids, item-100000 to item-100099. The feed still carries them but the id
// list leaves them out, so the first id page holds 400 ids and the others 500.
constexpr int goneOnServer = 100;

// Answers a single key with a fixed token and drops writes and removals, so it holds no state that
// one run could pass to the next.
class TokenStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_return key == storagekeys::backendAccessToken ? std::optional(QStringLiteral("token"))
                                                         : std::nullopt;
    }
    QCoro::Task<void> write(QString, QString) override { co_return; }
    QCoro::Task<void> remove(QString) override { co_return; }
};

std::string itemId(int n)
{
    // The offset keeps all the ids at six digits, item-100000 to item-119999, so their text order
    // is also their numeric order.
    return "item-" + std::to_string(100000 + n);
}

Json item(int n)
{
    return benchCatalogItem(itemId(n), n);
}

// The server's answers, made once: page n of the feed and of the id list, by the afterId
// they answer.
struct Answers
{
    // Keyed by the last id of the page before, with the empty string for the first page.
    std::map<std::string, std::string> feed;
    std::map<std::string, std::string> ids;
};

Answers makeAnswers()
{
    Answers answers;
    // For first = 500 the page covers items 500 to 999: its key is item-100499 and its cursor
    // item-100999. At first = 19500, last + 1 equals itemCount, so hasMore turns false and the
    // paging ends.
    for (int first = 0; first < itemCount; first += pageSize) {
        const int last = first + pageSize - 1;
        const bool more = last + 1 < itemCount;
        const std::string after = first == 0 ? std::string() : itemId(first - 1);
        Json items = Json::array();
        Json ids = Json::array();
        for (int n = first; n <= last; ++n) {
            items.push_back(item(n));
            if (n >= goneOnServer)
                ids.push_back(itemId(n));
        }
        answers.feed[after] = jsonDump(Json { { "items", std::move(items) },
            { "deletedIds", Json::array() }, { "hasMore", more },
            { "cursor", { { "updatedAt", "2025-06-01T10:00:00.000Z" }, { "id", itemId(last) } } } })
                                  .toStdString();
        answers.ids[after] = jsonDump(Json { { "ids", std::move(ids) }, { "cursor", itemId(last) },
            { "hasMore", more } })
                                 .toStdString();
    }
    return answers;
}

// Records the gaps of a 1 ms timer on the UI thread.
class StallMonitor
{
public:
    // The timeout can only fire when the event loop turns, so work that holds the thread for 20 ms
    // shows up as a gap of about 20 ms instead of 1. The handler captures this, so the monitor has
    // to stay where it was built.
    StallMonitor()
    {
        m_tick.setInterval(1);
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const double now = double(m_clock.nsecsElapsed()) / 1e6;
            const double gap = now - m_last;
            m_longest = std::max(m_longest, gap);
            if (gap > 16.0)
                ++m_over16;
            m_last = now;
        });
        // Started before the timer: m_last is 0, so the first gap runs from this moment to the
        // first timeout.
        m_clock.start();
        m_tick.start();
    }
    double longestMs() const { return m_longest; }
    int over16() const { return m_over16; }

private:
    QTimer m_tick;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
    int m_over16 = 0;
};

struct Run
{
    double longestMs = 0;
    int over16 = 0;
    double totalMs = 0;
};

// The service is taken by value so that the coroutine frame keeps it alive across the awaits. The
// flag belongs to the caller, who must not leave before it is set. An unexpected count is only
// reported on stderr; the run's figures are still used.
QCoro::Task<void> pullAndReconcile(std::shared_ptr<SyncService> sync, bool *done)
{
    const SyncResult pulled = co_await sync->syncCache();
    co_await sync->reconcileCache();
    if (pulled.counts.value(QStringLiteral("catalog_item")) != itemCount)
        std::fprintf(stderr, "pull brought %d items\n",
            pulled.counts.value(QStringLiteral("catalog_item")));
    *done = true;
}

Run pullRun(const QString &baseUrl)
{
    // A new directory for each run makes every pull start from an empty database. Declared first,
    // it outlives the local handles to the database and the services.
    QTemporaryDir dir;
    auto db = std::make_shared<AppDatabase>(
        createDatabaseConnection(dir.filePath(QStringLiteral("lapidor.db"))));
    auto api = std::make_shared<BackendApiClient>(
        baseUrl, std::make_shared<TokenStore>(), Clock::system());
    auto sync = std::make_shared<SyncService>(db, QStringLiteral("t-1"), api);
    QElapsedTimer total;
    total.start();
    // Created after the services, so opening the database is not counted as a gap, but before the
    // task, whose first stretch runs inside the call itself.
    const StallMonitor monitor;
    bool done = false;
    auto task = pullAndReconcile(sync, &done);
    QEventLoop loop;
    // The wait cannot sleep for long, because the monitor's 1 ms timer keeps waking the loop and
    // the flag is checked again.
    while (!done)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return { monitor.longestMs(), monitor.over16(), double(total.elapsed()) };
}

// The same pages fetched one after another and dropped.
Run bareRun(const QString &baseUrl)
{
    QNetworkAccessManager network;
    QElapsedTimer total;
    total.start();
    const StallMonitor monitor;
    for (int first = 0; first < itemCount; first += pageSize) {
        QString url = baseUrl + QStringLiteral("/catalog/sync/items?limit=500");
        // Uses the same keys as makeAnswers: the second request sends afterId=item-100499.
        if (first > 0)
            url += QStringLiteral("&afterId=") + QString::fromStdString(itemId(first - 1));
        QNetworkRequest request { QUrl(url) };
        request.setRawHeader("authorization", "Bearer token");
        QNetworkReply *reply = network.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The local loop keeps turning while the reply arrives, so the monitor's timer goes on
        // firing during the fetch.
        loop.exec();
        reply->readAll();
        reply->deleteLater();
    }
    return { monitor.longestMs(), monitor.over16(), double(total.elapsed()) };
}

// Needs at least one run, since an even count, zero included, reads the element before the middle.
// Values 4, 10, 20, 30 give (10 + 20) / 2 = 15.
template <class F> double medianOf(const std::vector<Run> &runs, F field)
{
    std::vector<double> values;
    for (const Run &run : runs)
        values.push_back(double(field(run)));
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // An argument that is not a number reads as 0 and is raised to 1, which keeps the medians
    // defined.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    // Built before the server starts and only read afterwards, so the handler threads need no
    // lock.
    const Answers answers = makeAnswers();
    const std::string emptyPage = R"({"items":[],"deletedIds":[],"hasMore":false})";
    const std::string emptyIds = R"({"ids":[],"hasMore":false})";

    httplib::Server server;
    server.set_tcp_nodelay(true);
    server.Get(R"(/api/(.*))", [&](const httplib::Request &request, httplib::Response &response) {
        // A request without afterId yields an empty string here, which is the key of the first
        // page.
        const std::string after = request.get_param_value("afterId");
        const std::string &path = request.path;
        const std::map<std::string, std::string> *table = nullptr;
        if (path == "/api/catalog/sync/items")
            table = &answers.feed;
        else if (path == "/api/catalog/sync/items/ids")
            table = &answers.ids;
        // With a charset, as the backend sends it; the loopback server then leaves the pages
        // uncompressed instead of spending the pull in its brotli encoder.
        const char *const type = "application/json; charset=utf-8";
        // Other paths get an empty answer with hasMore false, so their paging stops after one
        // request.
        if (!table) {
            response.set_content(
                path.size() > 4 && path.ends_with("/ids") ? emptyIds : emptyPage, type);
            return;
        }
        const auto it = table->find(after);
        response.set_content(it == table->end() ? emptyPage : it->second, type);
    });
    // Binding comes before the thread starts because the base URL needs the chosen port, and
    // listen_after_bind blocks until the server is stopped.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const QString baseUrl = QStringLiteral("http://127.0.0.1:%1/api").arg(port);

    std::vector<Run> pulls, bares;
    for (int i = 0; i < runs; ++i) {
        // The first run fetches bare first, the second pulls first, and so on, so neither side
        // always gains from going second.
        if (i % 2) {
            pulls.push_back(pullRun(baseUrl));
            bares.push_back(bareRun(baseUrl));
        } else {
            bares.push_back(bareRun(baseUrl));
            pulls.push_back(pullRun(baseUrl));
        }
        std::printf("run %d: pull + reconcile longest gap %.1f ms, %d gap(s) over 16 ms, %.0f ms; "
                    "bare fetch longest gap %.1f ms, %.0f ms\n",
            i + 1, pulls.back().longestMs, pulls.back().over16, pulls.back().totalMs,
            bares.back().longestMs, bares.back().totalMs);
    }
    // Stopping makes listen_after_bind return; without it the join would wait forever.
    server.stop();
    serving.join();

    const double longest = medianOf(pulls, [](const Run &r) { return r.longestMs; });
    const double bareLongest = medianOf(bares, [](const Run &r) { return r.longestMs; });
    double worst = 0;
    int worstOver16 = 0;
    for (const Run &run : pulls) {
        worst = std::max(worst, run.longestMs);
        worstOver16 = std::max(worstOver16, run.over16);
    }
    std::printf("pull of %d items + reconcile, %d runs: longest UI-thread gap median %.1f ms "
                "(worst %.1f ms), gaps over 16 ms: median %.0f (worst %d)\n",
        itemCount, runs, longest, worst, medianOf(pulls, [](const Run &r) { return r.over16; }),
        worstOver16);
    std::printf("bare fetch of the same pages: longest gap median %.1f ms; ratio %.2f\n",
        bareLongest, longest / bareLongest);
    // Judged on the worst run, not the median: longest gaps of 12, 14 and 18 ms have a median of
    // 14 but do not meet the goal. Exactly 16.0 passes, matching the strict comparison in
    // StallMonitor.
    std::printf("goal: no gap over 16 ms (%s)\n", worst <= 16.0 ? "met" : "not met");
    return 0;
}
