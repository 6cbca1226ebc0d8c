// The offline customer list: one page (20) of a name search and of a phone search over 10,000
// cached customers through CustomersRepositoryImpl (read every row, decode, filter, sort,
// page), beside bare SQLiteCpp selecting the same rows, parsing each with nlohmann and
// sorting them by name. The repetitions run interleaved in random order (Google Benchmark's
// random interleaving, on unless the command line says).
// Run: build-rel/bench/lapidor_bench_customers_search
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/utils/json.h"
#include "features/customers/data/customers_backend_datasource.h"
#include "features/customers/data/customers_local_datasource.h"
#include "features/customers/data/customers_repository_impl.h"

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

constexpr int customerCount = 10'000;
constexpr int pageSize = 20;
const QString nameQuery = QStringLiteral("иван");
const QString phoneQuery = QStringLiteral("8 029 1");

const char *const firstNames[]
    = { "Иван", "Пётр", "Анна", "Мария", "Олег", "Ирина", "Сергей", "Елена", "Павел", "Ольга" };
const char *const lastNames[] = { "Иванов", "Петров", "Сидоров", "Козлов", "Новиков", "Морозов",
    "Волков", "Соколов", "Лебедев", "Ковалёв", "Зайцев", "Павлов" };

// The phone forms users type, mobile and landline, with and without prefixes.
QString phoneOf(int i)
{
    const QString digits = QStringLiteral("%1").arg(1000000 + (i * 7919) % 9000000);
    const QString code = (i % 5 == 0) ? QStringLiteral("17") : QStringLiteral("29");
    switch (i % 4) {
    case 0:
        return QStringLiteral("+375 (") + code + QStringLiteral(") ") + digits;
    case 1:
        return QStringLiteral("8 0") + code + QLatin1Char(' ') + digits;
    case 2:
        return QStringLiteral("0") + code + digits;
    default:
        return code + QLatin1Char('-') + digits;
    }
}

Json customerJson(int i)
{
    const QString id = QStringLiteral("cust-%1").arg(i, 6, 10, QLatin1Char('0'));
    const QString name = QString::fromUtf8(lastNames[i % 12]) + QLatin1Char(' ')
        + QString::fromUtf8(firstNames[(i / 12) % 10]) + QLatin1Char(' ') + QString::number(i);
    return Json {
        { "id", id },
        { "fullName", name },
        { "phone", phoneOf(i) },
        { "email", QStringLiteral("client%1@example.by").arg(i) },
        { "address", "г. Минск, ул. Победителей, 1" },
        { "gdprOptin", true },
        { "optOutWa", false },
        { "optOutTg", false },
        { "optOutSms", false },
        { "optOutEmail", false },
        { "crmExternalId", nullptr },
        { "notes", i % 3 == 0 ? Json("постоянный клиент") : Json(nullptr) },
        { "passportNumber", nullptr },
        { "passportIssuedBy", nullptr },
        { "passportIssueDate", nullptr },
        { "passportIdNumber", nullptr },
        { "deceased", Json::array() },
        { "createdAt", "2024-01-05T10:00:00.000Z" },
        { "updatedAt", "2024-03-05T10:00:00.000Z" },
        { "_count", Json { { "orders", i % 4 } } },
    };
}

// One database file with the customers, shared by every benchmark of the run.
struct Fixture : CachedRowsFile
{
    std::shared_ptr<CustomersRepositoryImpl> repository;

    Fixture()
        : CachedRowsFile(QStringLiteral("customer"), customerCount, customerJson)
    {
        // Offline: the remote side is never asked.
        repository = std::make_shared<CustomersRepositoryImpl>(
            std::make_shared<CustomersBackendDatasource>(nullptr),
            std::make_shared<CustomersLocalDatasource>(database), false);
    }
};

// Made in main and dropped before the application object, with the database thread.
std::unique_ptr<Fixture> theFixture;

Fixture &fixture()
{
    return *theFixture;
}

void searchPage(benchmark::State &state, const QString &query)
{
    Fixture &f = fixture();
    qint64 total = 0;
    for (auto _ : state) {
        const CustomerListResponse page
            = runOnEventLoop(f.repository->getCustomers(query, 1, pageSize));
        total = page.total;
        benchmark::DoNotOptimize(page.items.data());
    }
    state.counters["matches"] = double(total);
}

void BM_OfflineNameSearch(benchmark::State &state)
{
    searchPage(state, nameQuery);
}
BENCHMARK(BM_OfflineNameSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

void BM_OfflinePhoneSearch(benchmark::State &state)
{
    searchPage(state, phoneQuery);
}
BENCHMARK(BM_OfflinePhoneSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

// The baseline: the same rows selected, parsed and sorted by name, nothing else.
void BM_SqliteCppBaseline(benchmark::State &state)
{
    Fixture &f = fixture();
    SQLite::Database db(f.path.toStdString(), SQLite::OPEN_READONLY);
    for (auto _ : state) {
        SQLite::Statement select(
            db, "SELECT entity_id, json_data FROM cached_entities WHERE entity_type = 'customer'");
        std::vector<nlohmann::ordered_json> records;
        while (select.executeStep())
            records.push_back(nlohmann::ordered_json::parse(select.getColumn(1).getString()));
        std::stable_sort(records.begin(), records.end(), [](const auto &a, const auto &b) {
            return a["fullName"].template get_ref<const std::string &>()
                < b["fullName"].template get_ref<const std::string &>();
        });
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_SqliteCppBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    theFixture = std::make_unique<Fixture>();
    MedianRatioReporter reporter("BM_SqliteCppBaseline", "SQLiteCpp + nlohmann baseline",
        { "BM_OfflineNameSearch", "BM_OfflinePhoneSearch" }, "at most 2x");
    runInterleaved(argc, argv, reporter);
    theFixture.reset();
    return 0;
}
