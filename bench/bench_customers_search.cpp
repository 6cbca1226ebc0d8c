// The offline customer list: one page (20) of a name search and of a phone search over 10,000
// cached customers through CustomersRepositoryImpl (on the database thread: match every row's
// list columns, sort the matches, read and decode only the page's rows), each beside a bare
// baseline on the calling thread: SQLiteCpp selecting every row, nlohmann parsing each, the
// matches kept (name words, or phone digits) and only those sorted by name. The repetitions
// run interleaved in random order (Google Benchmark's random interleaving, on unless the
// command line says).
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
        // The rows were written before the datasource was there to index them: the first read
        // does, as a pull would have.
        runOnEventLoop(repository->getCustomers(std::nullopt, 1, 1));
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

// The digits of a phone without a leading country code or trunk prefix: the bare form of what
// the program's phone keys do.
std::string bareDigits(const std::string &text)
{
    std::string digits;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            digits += c;
    }
    for (const char *prefix : { "375", "80", "0" }) {
        if (digits.rfind(prefix, 0) == 0)
            return digits.substr(std::char_traits<char>::length(prefix));
    }
    return digits;
}

// The baseline: every row selected and parsed, the matching ones kept, only those sorted by
// name, nothing else. A name search keeps a name with a word starting with the text (case
// ignored), a phone search a phone whose digits start with the text's.
void bareSearch(benchmark::State &state, const QString &query, bool byPhone)
{
    Fixture &f = fixture();
    SQLite::Database db(f.path.toStdString(), SQLite::OPEN_READONLY);
    const QString needle = query.toLower();
    const std::string phonePrefix = bareDigits(query.toStdString());
    std::size_t matches = 0;
    for (auto _ : state) {
        SQLite::Statement select(
            db, "SELECT entity_id, json_data FROM cached_entities WHERE entity_type = 'customer'");
        std::vector<nlohmann::ordered_json> records;
        while (select.executeStep()) {
            auto record = nlohmann::ordered_json::parse(select.getColumn(1).getString());
            bool keep = false;
            if (byPhone) {
                keep = bareDigits(record["phone"].get_ref<const std::string &>())
                           .rfind(phonePrefix, 0)
                    == 0;
            } else {
                const QString name
                    = QString::fromStdString(record["fullName"].get_ref<const std::string &>())
                          .toLower();
                const qsizetype at = name.indexOf(needle);
                keep = at == 0 || (at > 0 && name.at(at - 1) == u' ');
            }
            if (keep)
                records.push_back(std::move(record));
        }
        std::stable_sort(records.begin(), records.end(), [](const auto &a, const auto &b) {
            return a["fullName"].template get_ref<const std::string &>()
                < b["fullName"].template get_ref<const std::string &>();
        });
        matches = records.size();
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["matches"] = double(matches);
}

void BM_BareNameSearch(benchmark::State &state)
{
    bareSearch(state, nameQuery, false);
}
BENCHMARK(BM_BareNameSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

void BM_BarePhoneSearch(benchmark::State &state)
{
    bareSearch(state, phoneQuery, true);
}
BENCHMARK(BM_BarePhoneSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    theFixture = std::make_unique<Fixture>();
    MedianRatioReporter reporter(
        { { "BM_OfflineNameSearch", "BM_BareNameSearch", "bare filter-then-sort name search" },
            { "BM_OfflinePhoneSearch", "BM_BarePhoneSearch",
                "bare filter-then-sort phone search" } },
        "at most 1.5x");
    runInterleaved(argc, argv, reporter);
    theFixture.reset();
    return 0;
}
