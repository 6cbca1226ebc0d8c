// The offline order list: one page (20) of a number search over 5,000 cached orders of five
// lines each through OrdersRepositoryImpl (read the rows, decode, filter, sort newest first,
// page), beside bare SQLiteCpp selecting the same rows, parsing each with nlohmann, keeping the
// matching numbers and sorting them by creation time. The repetitions run interleaved in random
// order (Google Benchmark's random interleaving, on unless the command line says).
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
#include <memory>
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
    }
};

// Made in main and dropped before the application object, with the database thread.
std::unique_ptr<Fixture> theFixture;

void BM_OfflineOrderSearch(benchmark::State &state)
{
    Fixture &f = *theFixture;
    qint64 total = 0;
    for (auto _ : state) {
        const OrderListResponse page = runOnEventLoop(
            f.repository->getOrders(std::nullopt, numberQuery, std::nullopt, 1, pageSize));
        total = page.total;
        benchmark::DoNotOptimize(page.orders.data());
    }
    state.counters["matches"] = double(total);
}
BENCHMARK(BM_OfflineOrderSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

// The baseline: the same rows selected and parsed, the matching numbers kept and sorted newest
// first, nothing else.
void BM_SqliteCppBaseline(benchmark::State &state)
{
    Fixture &f = *theFixture;
    SQLite::Database db(f.path.toStdString(), SQLite::OPEN_READONLY);
    const std::string needle = numberQuery.toUpper().toStdString();
    std::size_t matches = 0;
    for (auto _ : state) {
        SQLite::Statement select(
            db, "SELECT entity_id, json_data FROM cached_entities WHERE entity_type = 'order'");
        std::vector<nlohmann::ordered_json> records;
        while (select.executeStep()) {
            auto record = nlohmann::ordered_json::parse(select.getColumn(1).getString());
            if (record["orderNumber"].get_ref<const std::string &>().find(needle)
                != std::string::npos)
                records.push_back(std::move(record));
        }
        std::stable_sort(records.begin(), records.end(), [](const auto &a, const auto &b) {
            return a["createdAt"].template get_ref<const std::string &>()
                > b["createdAt"].template get_ref<const std::string &>();
        });
        matches = records.size();
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["matches"] = double(matches);
}
BENCHMARK(BM_SqliteCppBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    theFixture = std::make_unique<Fixture>();
    MedianRatioReporter reporter("BM_SqliteCppBaseline", "SQLiteCpp + nlohmann baseline",
        { "BM_OfflineOrderSearch" }, "at most 3x");
    runInterleaved(argc, argv, reporter);
    theFixture.reset();
    return 0;
}
