// Pulling 5,000 orders of 5 lines from a loopback server into the cache through the real
// SyncService (pages of 500 fetched, parsed, mapped, read as Order and written), beside a bare
// pull of the same feed: each page fetched with a QNetworkAccessManager, parsed, and its
// records written as they came, as text, a commit per page. Each side starts on a fresh file; the
// sides alternate, each pair in swapped order from the last. Printed: the medians and the median of
// the pairs' rate ratios (bare time / pull time). Run: build-rel/bench/lapidor_bench_orders_pull
// [pairs]
#include <httplib.h>

#include "bench_baseline.h"
#include "bench_session.h"
#include "core/network/backend_api_client.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/offline/sync/sync_handlers.h"
#include "core/offline/sync/sync_service.h"
#include "core/storage/secure_storage_keys.h"
#include "core/utils/json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace lapidor;

namespace {

constexpr int orderCount = 5000;
constexpr int pageSize = 500;
constexpr double goal = 0.4;

const char *const statuses[] = { "NEW", "QUOTE", "CONTRACT", "PREPAID", "IN_PROGRESS", "DELIVERY",
    "INSTALLATION", "ACT_SIGNED", "WARRANTY", "SERVICE", "CLOSED", "CANCELLED" };

std::string orderId(int n)
{
    char id[32];
    std::snprintf(id, sizeof id, "order-%06d", n);
    return id;
}

// An order as the server's change feed sends it: its status names, amounts as decimal text,
// the customer nested, five lines (one a free line).
Json serverOrder(int n)
{
    const std::string id = orderId(n);
    const std::string stamp = "2025-06-01T10:00:00.000Z";
    Json items = Json::array();
    for (int l = 0; l < 5; ++l) {
        const bool free = l == 4;
        items.push_back(Json { { "id", id + "-line-" + std::to_string(l) }, { "orderId", id },
            { "catalogItemId", free ? Json(nullptr) : Json("item-" + std::to_string(l)) },
            { "customRef", free ? Json("custom:фото-" + std::to_string(n)) : Json(nullptr) },
            { "code", "ПМ-" + std::to_string(l) }, { "name", "Стела гранитная Габбро" },
            { "uom", "pcs" }, { "qty", "1" }, { "unitPrice", "450.50" }, { "totalPrice", "450.50" },
            { "vatRate", 20 }, { "discount", "0" }, { "notes", nullptr },
            { "costPrice", free ? Json(nullptr) : Json("210.00") },
            { "engravingPortraits", l == 0 ? Json::array({ "Портрет" }) : Json(nullptr) },
            { "engravingLetters", l == 0 ? Json(42) : Json(nullptr) },
            { "engravingElements", nullptr }, { "createdAt", stamp }, { "updatedAt", stamp } });
    }
    return Json { { "id", id }, { "orderNumber", "ORD-2025-" + std::to_string(10000 + n) },
        { "customerId", "customer-" + std::to_string(n % 700) }, { "deceasedId", nullptr },
        { "status", statuses[n % 12] }, { "progress", "0.25" }, { "totalAmount", "2252.50" },
        { "costAmount", "840.00" }, { "currency", n % 50 == 0 ? "EUR" : "BYN" },
        { "address", "г. Минск, ул. Гранитная, " + std::to_string(n % 90) },
        { "cemetery", "Северное кладбище" }, { "desiredDate", "2025-09-01" },
        { "completedDate", nullptr }, { "warrantyEnd", nullptr },
        { "notes", "Полировка с двух сторон" }, { "crmExternalId", nullptr }, { "version", 3 },
        { "createdAt", stamp }, { "updatedAt", stamp },
        { "customer",
            { { "id", "customer-" + std::to_string(n % 700) },
                { "fullName", "Иванов Иван Иванович" }, { "phone", "+375291234567" },
                { "createdAt", stamp }, { "updatedAt", stamp } } },
        { "items", std::move(items) } };
}

// The feed: pages after the cursor's id, as the server answers them.
class LoopbackServer
{
public:
    LoopbackServer()
    {
        for (int first = 0; first < orderCount; first += pageSize) {
            Json items = Json::array();
            const int last = std::min(first + pageSize, orderCount) - 1;
            for (int n = first; n <= last; ++n)
                items.push_back(serverOrder(n));
            const Json page { { "items", std::move(items) }, { "deletedIds", Json::array() },
                { "hasMore", last + 1 < orderCount },
                { "cursor", { { "updatedAt", "2025-06-01T10:00:00.000Z" }, { "id", orderId(last) } } } };
            const std::string after = first == 0 ? std::string() : orderId(first - 1);
            m_pages.insert(QString::fromStdString(after), jsonDump(page).toStdString());
        }
        m_server.set_tcp_nodelay(true);
        m_server.Get("/api/orders/sync", [this](const httplib::Request &req, httplib::Response &res) {
            const auto it = m_pages.constFind(QString::fromStdString(req.get_param_value("afterId")));
            if (it == m_pages.cend()) {
                res.status = 404;
                return;
            }
            // With a charset, as web servers send it; the loopback server then leaves the page
            // uncompressed instead of spending the time in its brotli encoder.
            res.set_content(*it, "application/json; charset=utf-8");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~LoopbackServer()
    {
        m_server.stop();
        m_thread.join();
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(m_port); }

private:
    QHash<QString, std::string> m_pages;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::shared_ptr<const SyncHandlers> ordersOnly()
{
    auto handlers = std::make_shared<SyncHandlers>();
    handlers->entities.insert(
        QStringLiteral("order"), *defaultSyncHandlers()->entity(QStringLiteral("order")));
    return handlers;
}

// The file is made and opened before the clock starts.
double timePull(const LoopbackServer &server, std::shared_ptr<SecureStore> store,
    const std::shared_ptr<const SyncHandlers> &handlers)
{
    QTemporaryDir dir;
    auto database = std::make_shared<AppDatabase>(
        createDatabaseConnection(dir.filePath(QStringLiteral("lapidor.db"))));
    run(database->getLastSynced(QStringLiteral("order")));
    auto api = std::make_shared<BackendApiClient>(server.baseUrl(), store, Clock::system());
    auto sync = std::make_shared<SyncService>(database, QStringLiteral("t-1"), api, handlers);
    QElapsedTimer timer;
    timer.start();
    const SyncResult result = run(sync->syncCache());
    const double ms = timer.nsecsElapsed() / 1e6;
    if (result.counts.value(QStringLiteral("order")) != orderCount || !result.errors.isEmpty()) {
        std::fprintf(stderr, "pull received %d of %d orders\n",
            result.counts.value(QStringLiteral("order")), orderCount);
        for (auto it = result.errors.cbegin(); it != result.errors.cend(); ++it)
            std::fprintf(stderr, "  %s: %s\n", qPrintable(it.key()), qPrintable(it.value()));
        std::exit(1);
    }
    return ms;
}

// The baseline: the same feed fetched, parsed and written by hand (bareFetchParseWrite: each
// page over HTTP, jsonParse, the orders' texts as they came by one prepared statement, a commit
// per page) into a fresh file of the same schema; no mapping to Order, checks or sync
// bookkeeping.
double timeBare(const LoopbackServer &server)
{
    QTemporaryDir dir;
    auto db = openAppDatabaseFile(dir.filePath(QStringLiteral("bare.db")));
    QNetworkAccessManager manager;
    QElapsedTimer timer;
    timer.start();
    const int written
        = bareFetchParseWrite(manager, server.baseUrl() + QStringLiteral("/orders/sync"),
            QByteArrayLiteral("bench-token"), pageSize, *db, "order");
    const double ms = timer.nsecsElapsed() / 1e6;
    if (written != orderCount) {
        std::fprintf(stderr, "bare pull wrote %d of %d orders\n", written, orderCount);
        std::exit(1);
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    LoopbackServer server;
    auto store = std::make_shared<MemoryStore>();
    run(store->write(storagekeys::backendAccessToken, QStringLiteral("bench-token")));
    const auto handlers = ordersOnly();

    timePull(server, store, handlers); // warm-up
    timeBare(server);
    std::vector<double> pullMs, bareMs, ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        double pull = 0, bare = 0;
        if (pair % 2 == 0) {
            pull = timePull(server, store, handlers);
            bare = timeBare(server);
        } else {
            bare = timeBare(server);
            pull = timePull(server, store, handlers);
        }
        pullMs.push_back(pull);
        bareMs.push_back(bare);
        ratios.push_back(bare / pull);
    }
    const double ratio = median(ratios);
    std::printf(
        "pull of %d orders of 5 lines in pages of %d, %d interleaved pairs:\n"
        "  pull median %.1f ms (%.0f orders/s), bare fetch, parse and insert median %.1f ms "
        "(%.0f rows/s)\n"
        "  rate ratio (median of pairs) %.2f, goal >= %.1f: %s\n",
        orderCount, pageSize, pairs, median(pullMs), orderCount / median(pullMs) * 1000,
        median(bareMs), orderCount / median(bareMs) * 1000, ratio, goal,
        ratio >= goal ? "met" : "NOT met");
    return 0;
}
