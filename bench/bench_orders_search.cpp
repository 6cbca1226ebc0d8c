// The offline order list over 5,000 cached orders of five lines each, through
// OrdersRepositoryImpl: one page (20) of a number search, and the next page (the second) of the
// whole list. Each beside a bare SQL-paged list over the same file: SQLiteCpp on the calling
// thread counting the matches and selecting the page's ids over the list columns (the same
// covering index), then reading and parsing only those rows with nlohmann, nothing else.
// First Google Benchmark's repetitions, interleaved in random order (on unless the command line
// says), for the table. The ratios come after it, from reads of the two sides timed in pairs
// back to back (interleavedPairs): each repetition above is the mean of some hundred reads in
// half a second of its own, so the few reads of the program's side that a loaded machine delays
// (its result waits for the UI thread to be woken) and the load of that half second move it,
// while a pair's two reads share the load and a median keeps out the delayed few. Then the
// longest time the UI thread's event loop went without turning during each read.
// Run: build-rel/bench/lapidor_bench_orders_search
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/utils/json.h"
#include "features/orders/data/orders_backend_datasource.h"
#include "features/orders/data/orders_local_datasource.h"
#include "features/orders/data/orders_repository_impl.h"

#include "bench_interleaved.h"
#include "bench_offline_read.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace lapidor;

namespace {

constexpr int orderCount = 5'000;
constexpr int linesPerOrder = 5;
constexpr int pageSize = 20;
// Matches the numbers ORD-2024-01xxx: about a tenth of the orders.
const QString numberQuery = QStringLiteral("ord-2024-01");

const char *const statuses[]
    = { "NEW", "QUOTE", "CONTRACT", "PREPAID", "PRODUCING", "READY", "INSTALLING", "COMPLETED" };
const char *const products[]
    = { "Стела гранитная", "Цветник", "Подставка", "Надгробная плита", "Гравировка портрета" };

Json lineJson(const QString &orderId, int order, int line)
{
    const double qty = 1 + line % 3;
    const double price = 150.0 + (order * 7 + line * 31) % 900;
    Json json { { "id", QStringLiteral("%1-l%2").arg(orderId).arg(line) }, { "orderId", orderId },
        { "catalogItemId", QStringLiteral("cat-%1").arg((order + line) % 400) },
        { "code", QStringLiteral("PM-%1").arg(100 + line) }, { "name", products[line] },
        { "uom", "pcs" }, { "qty", qty }, { "unitPrice", price }, { "totalPrice", qty * price },
        { "vatRate", 20 }, { "discount", 0.0 } };
    if (line == 4) {
        json["engravingPortraits"] = Json::array({ "30×40" });
        json["engravingLetters"] = 42;
    }
    return json;
}

Json orderJson(int i)
{
    const QString id = QStringLiteral("ord-%1").arg(i, 6, 10, QLatin1Char('0'));
    Json items = Json::array();
    double total = 0;
    for (int line = 0; line < linesPerOrder; ++line) {
        items.push_back(lineJson(id, i, line));
        total += items.back()["totalPrice"].get<double>();
    }
    const QString created = QStringLiteral("2024-%1-%2T%3:%4:00.000Z")
                                .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                .arg(i % 24, 2, 10, QLatin1Char('0'))
                                .arg(i % 60, 2, 10, QLatin1Char('0'));
    return Json { { "id", id },
        { "orderNumber",
            QStringLiteral("ORD-2024-%1")
                .arg(i % 10 == 0 ? 1000 + i % 1000 : 2000 + i, 5, 10, QLatin1Char('0')) },
        { "customerId", QStringLiteral("cust-%1").arg(i % 900) },
        { "deceasedId", QStringLiteral("dec-%1").arg(i % 700) }, { "status", statuses[i % 8] },
        { "progress", (i % 5) / 4.0 }, { "totalAmount", total }, { "currency", "BYN" },
        { "cemetery", "Северное кладбище" }, { "address", "г. Минск, ул. Победителей, 1" },
        { "notes", i % 3 == 0 ? Json("позвонить перед установкой") : Json(nullptr) },
        { "version", 1 }, { "createdAt", created }, { "updatedAt", created },
        { "customer",
            Json { { "id", QStringLiteral("cust-%1").arg(i % 900) },
                { "fullName", QStringLiteral("Иванов Иван %1").arg(i % 900) },
                { "phone", "+375 29 123-45-67" }, { "createdAt", "2024-01-05T10:00:00.000Z" },
                { "updatedAt", "2024-01-05T10:00:00.000Z" } } },
        { "items", std::move(items) } };
}

// One database file with the orders, shared by every benchmark of the run.
struct Fixture : CachedRowsFile
{
    std::shared_ptr<OrdersRepositoryImpl> repository;

    Fixture()
        : CachedRowsFile(QStringLiteral("order"), orderCount, orderJson)
    {
        // Offline: the remote side is never asked.
        repository = std::make_shared<OrdersRepositoryImpl>(
            std::make_shared<OrdersBackendDatasource>(nullptr),
            std::make_shared<OrdersLocalDatasource>(database), false);
        // The rows were written before the datasource was there to index them: the first read
        // does, as a pull would have.
        runOnEventLoop(repository->getOrders(std::nullopt, std::nullopt, std::nullopt, 1, 1));
    }
};

// Made in main and dropped before the application object, with the database thread.
std::unique_ptr<Fixture> theFixture;

OrderListResponse offlineRead(const std::optional<QString> &search, int page)
{
    return runOnEventLoop(
        theFixture->repository->getOrders(std::nullopt, search, std::nullopt, page, pageSize));
}

void offlinePage(benchmark::State &state, std::optional<QString> search, int page)
{
    qint64 total = 0;
    for (auto _ : state) {
        const OrderListResponse response = offlineRead(search, page);
        total = response.total;
        benchmark::DoNotOptimize(response.orders.data());
    }
    state.counters["matches"] = double(total);
}

void BM_OfflineOrderSearch(benchmark::State &state)
{
    offlinePage(state, numberQuery, 1);
}
BENCHMARK(BM_OfflineOrderSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

void BM_OfflineOrderNextPage(benchmark::State &state)
{
    offlinePage(state, std::nullopt, 2);
}
BENCHMARK(BM_OfflineOrderNextPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

// The baseline: counts the matches, selects the page's ids in SQL (newest first) and parses
// only those rows, nothing else; its statements are prepared for each read. Gives the count.
std::int64_t bareSqlPage(SQLite::Database &db, const std::string &needle, int page)
{
    const std::string filter = needle.empty()
        ? std::string()
        : std::string(R"( AND ("search_text" IS NULL OR instr("search_text", ?) > 0))");
    SQLite::Statement count(db,
        "SELECT count(*) FROM cached_entities WHERE entity_type = 'order' AND list_state = 1"
            + filter);
    SQLite::Statement ids(db,
        "SELECT entity_id FROM cached_entities WHERE entity_type = 'order' AND list_state = 1"
            + filter + " ORDER BY sort_time DESC, entity_id LIMIT ? OFFSET ?");
    SQLite::Statement row(
        db, "SELECT json_data FROM cached_entities WHERE entity_type = 'order' AND entity_id = ?");
    int next = 1;
    if (!needle.empty()) {
        count.bind(1, needle);
        ids.bind(next++, needle);
    }
    ids.bind(next, pageSize);
    ids.bind(next + 1, (page - 1) * pageSize);
    count.executeStep();
    const std::int64_t matches = count.getColumn(0).getInt64();
    std::vector<nlohmann::ordered_json> records;
    while (ids.executeStep()) {
        row.bind(1, ids.getColumn(0).getString());
        if (row.executeStep())
            records.push_back(nlohmann::ordered_json::parse(row.getColumn(0).getString()));
        row.reset();
    }
    benchmark::DoNotOptimize(records.data());
    return matches;
}

void bareSqlPages(benchmark::State &state, const std::string &needle, int page)
{
    SQLite::Database db(theFixture->path.toStdString(), SQLite::OPEN_READONLY);
    std::int64_t matches = 0;
    for (auto _ : state)
        matches = bareSqlPage(db, needle, page);
    state.counters["matches"] = double(matches);
}

void BM_SqlPagedSearch(benchmark::State &state)
{
    bareSqlPages(state, numberQuery.toStdString(), 1);
}
BENCHMARK(BM_SqlPagedSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

void BM_SqlPagedNextPage(benchmark::State &state)
{
    bareSqlPages(state, std::string(), 2);
}
BENCHMARK(BM_SqlPagedNextPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

// The two sides of one read timed in interleaved pairs.
PairedFigures pairedReads(const std::optional<QString> &search, int page)
{
    SQLite::Database db(theFixture->path.toStdString(), SQLite::OPEN_READONLY);
    const std::string needle = search ? search->toStdString() : std::string();
    return interleavedPairs(
        [&] {
            const OrderListResponse response = offlineRead(search, page);
            benchmark::DoNotOptimize(response.orders.data());
        },
        [&] { bareSqlPage(db, needle, page); }, 401);
}

// The longest event-loop gap over repeated reads of one kind.
double longestGap(std::optional<QString> search, int page)
{
    double longest = 0;
    for (int i = 0; i < 20; ++i) {
        longest = std::max(longest,
            longestLoopGapMs(theFixture->repository->getOrders(
                std::nullopt, search, std::nullopt, page, pageSize)));
    }
    return longest;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    theFixture = std::make_unique<Fixture>();
    benchmark::ConsoleReporter table;
    runInterleaved(argc, argv, table);
    printPairedFigures(pairedReads(numberQuery, 1), "offline order search", "bare SQL-paged search",
        "at most 1.3x");
    printPairedFigures(pairedReads(std::nullopt, 2), "offline next page",
        "bare SQL-paged next page", "at most 1.3x");
    std::printf("longest UI-thread gap: search %.2f ms, next page %.2f ms (20 reads each; goal: at "
                "most 16 ms)\n",
        longestGap(numberQuery, 1), longestGap(std::nullopt, 2));
    theFixture.reset();
    return 0;
}
