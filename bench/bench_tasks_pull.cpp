// Pulling 5,000 production tasks from a loopback server into the cache as the synchronisation
// does it (the task feed in pages of 500 through SyncService: fetch, parse, normalise each
// server document into the task form, write a page per transaction), beside a bare fetch of
// the same feed that parses each page and writes its items as they came (a commit per page).
// Each side starts from a fresh database file; the sides alternate, each pair in swapped order
// from the last, and the medians are printed with the ratio of the rates.
// Run: build-rel/bench/lapidor_bench_tasks_pull [pairs]
#include <httplib.h>

#include "bench_baseline.h"
#include "bench_session.h"
#include "core/network/backend_api_client.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/offline/sync/sync_service.h"
#include "core/storage/secure_storage_keys.h"
#include "core/utils/json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace lapidor;

namespace {

constexpr int taskCount = 5000;
constexpr int pageSize = 500; // the pull's page
constexpr double goal = 0.4;

const char *statuses[] = { "PENDING", "IN_PROGRESS", "PAUSED", "COMPLETED" };

// A task as the production service sends it: display fields only in the nested order,
// process and assignee, progress as text on some, no type on some, a move on some.
Json serverTask(int i)
{
    char id[16];
    std::snprintf(id, sizeof id, "task-%05d", i);
    Json task { { "id", id }, { "orderId", "order-" + std::to_string(i / 4) },
        { "stage", "Полировка" }, { "status", statuses[i % 4] },
        { "progress", i % 3 == 0 ? Json(std::to_string(i % 100)) : Json(double(i % 100)) },
        { "processId", "proc-" + std::to_string(i % 7) },
        { "assigneeId", "user-" + std::to_string(i % 12) },
        { "notes", "Изготовление памятника из гранита, заказ " + std::to_string(i / 4) },
        { "plannedDate", "2025-06-10T00:00:00.000Z" },
        { "reschedules",
            i % 5 == 0 ? Json::array({ Json { { "from", "2025-06-01T00:00:00.000Z" },
                             { "to", "2025-06-10T00:00:00.000Z" },
                             { "at", "2025-05-28T09:30:00.000Z" }, { "byName", "Мастер Олег" },
                             { "reason", "Камень не доставлен" } } })
                       : Json::array() },
        { "startedAt", i % 4 ? Json("2025-06-02T08:00:00.000Z") : Json(nullptr) },
        { "completedAt", nullptr }, { "createdAt", "2025-05-20T10:00:00.000Z" },
        { "updatedAt", "2025-06-02T08:00:00.000Z" },
        { "order",
            { { "id", "order-" + std::to_string(i / 4) },
                { "orderNumber", "2025-" + std::to_string(1000 + i / 4) },
                { "customerId", "cust-" + std::to_string(i / 9) },
                { "customer", { { "fullName", "Петрова Анна Сергеевна" } } } } },
        { "process", { { "id", "proc-" + std::to_string(i % 7) }, { "name", "Полировка" } } },
        { "assignee", { { "id", "user-" + std::to_string(i % 12) }, { "fullName", "Иванов Иван" } } } };
    if (i % 6 != 0)
        task["type"] = i % 2 ? "ENGRAVING" : "INSTALLATION";
    return task;
}

// The feed's pages, keyed by the afterId that asks for them ("" for the first).
std::map<std::string, std::string> feedPages()
{
    std::map<std::string, std::string> pages;
    std::string after;
    for (int first = 0; first < taskCount; first += pageSize) {
        Json items = Json::array();
        const int end = std::min(taskCount, first + pageSize);
        for (int i = first; i < end; ++i)
            items.push_back(serverTask(i));
        const std::string last = items.back()["id"].get<std::string>();
        const Json page { { "items", std::move(items) }, { "deletedIds", Json::array() },
            { "hasMore", end < taskCount },
            { "cursor", { { "updatedAt", "2025-06-02T08:00:00.000Z" }, { "id", last } } } };
        pages[after] = jsonDumpUtf8(page);
        after = last;
    }
    return pages;
}

class FeedServer
{
public:
    explicit FeedServer(std::map<std::string, std::string> pages)
        : m_pages(std::move(pages))
    {
        m_server.set_tcp_nodelay(true);
        m_server.Get("/api/production/sync/tasks", [this](const auto &req, auto &res) {
            const auto page = m_pages.find(req.get_param_value("afterId"));
            if (page == m_pages.end()) {
                res.status = 404;
                return;
            }
            // With a charset, as web servers send it; the loopback server then leaves the page
            // uncompressed instead of spending the time in its brotli encoder.
            res.set_content(page->second, "application/json; charset=utf-8");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~FeedServer()
    {
        m_server.stop();
        m_thread.join();
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(m_port); }

private:
    const std::map<std::string, std::string> m_pages;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

const QString accessToken = QStringLiteral("bench-access-token");

// The pull of tasks alone: the registered task handler, no other type.
std::shared_ptr<const SyncHandlers> taskHandlers()
{
    auto handlers = std::make_shared<SyncHandlers>();
    handlers->entities.insert(
        QStringLiteral("task"), *defaultSyncHandlers()->entity(QStringLiteral("task")));
    return handlers;
}

double timePull(const QString &baseUrl, const std::shared_ptr<const SyncHandlers> &handlers)
{
    QTemporaryDir dir;
    auto database = std::make_shared<AppDatabase>(
        createDatabaseConnection(dir.filePath(QStringLiteral("lapidor.db"))));
    run(database->getLastSynced(QStringLiteral("open"))); // the file is made before the clock
    auto store = std::make_shared<MemoryStore>();
    run(store->write(storagekeys::backendAccessToken, accessToken));
    auto api = std::make_shared<BackendApiClient>(baseUrl, store, Clock::system());
    auto sync = std::make_shared<SyncService>(database, QStringLiteral("t-1"), api, handlers);

    QElapsedTimer timer;
    timer.start();
    const SyncResult result = run(sync->syncCache());
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!result.errors.isEmpty() || result.counts.value(QStringLiteral("task")) != taskCount) {
        std::fprintf(stderr, "pull received %d of %d tasks\n",
            result.counts.value(QStringLiteral("task")), taskCount);
        for (auto it = result.errors.cbegin(); it != result.errors.cend(); ++it)
            std::fprintf(stderr, "  %s: %s\n", qPrintable(it.key()), qPrintable(it.value()));
        std::exit(1);
    }
    return ms;
}

// The baseline: the same feed fetched, parsed and written by hand (bareFetchParseWrite: each
// page over HTTP, jsonParse, the items' texts by one prepared statement, a commit per page)
// into a fresh file of the same schema; no normalising, checks or sync bookkeeping.
double timeBare(const QString &baseUrl)
{
    QTemporaryDir dir;
    auto db = openAppDatabaseFile(dir.filePath(QStringLiteral("lapidor.db")));
    QNetworkAccessManager manager;
    QElapsedTimer timer;
    timer.start();
    const int written
        = bareFetchParseWrite(manager, baseUrl + QStringLiteral("/production/sync/tasks"),
            accessToken.toUtf8(), pageSize, *db, "task");
    const double ms = timer.nsecsElapsed() / 1e6;
    if (written != taskCount) {
        std::fprintf(stderr, "bare pull wrote %d of %d tasks\n", written, taskCount);
        std::exit(1);
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const auto handlers = taskHandlers();

    FeedServer server(feedPages());

    timePull(server.baseUrl(), handlers); // warm-up
    timeBare(server.baseUrl());
    std::vector<double> pullMs, bareMs;
    for (int pair = 0; pair < pairs; ++pair) {
        if (pair % 2 == 0) {
            pullMs.push_back(timePull(server.baseUrl(), handlers));
            bareMs.push_back(timeBare(server.baseUrl()));
        } else {
            bareMs.push_back(timeBare(server.baseUrl()));
            pullMs.push_back(timePull(server.baseUrl(), handlers));
        }
    }
    const double pull = benchMedian(pullMs);
    const double bare = benchMedian(bareMs);
    const double ratio = bare / pull; // rate of the pull as a share of the bare pull's
    std::printf("%d tasks, pages of %d, %d interleaved pairs\n", taskCount, pageSize, pairs);
    std::printf("pull through the sync service: median %.1f ms (%.0f tasks/s); bare fetch, "
                "parse and insert: median %.1f ms (%.0f rows/s)\n",
        pull, taskCount / pull * 1000, bare, taskCount / bare * 1000);
    std::printf("rate ratio %.2f (goal: at least %.2f)\n", ratio, goal);
    return 0;
}
