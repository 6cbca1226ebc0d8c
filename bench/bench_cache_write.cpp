// Writing a full catalogue into the local cache: 20,000 item rows in pages of 500 through
// AppDatabase (one transaction per page, as a synchronisation pull writes), beside bare
// SQLiteCpp inserting the same rows with one prepared statement and the same 40 commits. Each
// iteration starts from a fresh database file. The repetitions of the two run interleaved in
// random order (Google Benchmark's random interleaving, on unless the command line says).
// Run: build-rel/bench/lapidor_bench_cache
#include "bench_item.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/utils/json.h"

#include "bench_baseline.h"
#include "bench_interleaved.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>
#include <vector>
#include <set>
#include <string>

using namespace lapidor;

namespace {

constexpr int itemCount = 20'000;
constexpr int pageSize = 500;

// A catalogue item as the cache stores it: all keys, compact JSON.
QString itemJson(int i)
{
    const QString id = QStringLiteral("item-%1").arg(i, 6, 10, QLatin1Char('0'));
    return jsonDumpString(benchCatalogItem(id.toStdString(), i));
}

const QList<QList<CachedEntityInput>> &pages()
{
    static const QList<QList<CachedEntityInput>> made = [] {
        QList<QList<CachedEntityInput>> result;
        for (int i = 0; i < itemCount; ++i) {
            if (i % pageSize == 0)
                result.append(QList<CachedEntityInput>());
            result.last().append(
                { QStringLiteral("item-%1").arg(i, 6, 10, QLatin1Char('0')), itemJson(i) });
        }
        return result;
    }();
    return made;
}

QCoro::Task<void> writePages(AppDatabase *db, bool *done)
{
    for (const auto &page : pages())
        co_await db->upsertCachedEntities(QStringLiteral("catalog_item"), page);
    *done = true;
}

QCoro::Task<void> openNow(AppDatabase *db, bool *done)
{
    co_await db->getLastSynced(
        QStringLiteral("catalog_item")); // the first statement opens the file
    *done = true;
}

void runOnEventLoop(QCoro::Task<void> task, const bool &done)
{
    QEventLoop loop;
    while (!done)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    Q_UNUSED(task);
}

void BM_CacheWritePath(benchmark::State &state)
{
    pages();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto db = std::make_unique<AppDatabase>(
            createDatabaseConnection(dir.filePath(QStringLiteral("lapidor.db"))));
        bool opened = false;
        runOnEventLoop(openNow(db.get(), &opened), opened);
        state.ResumeTiming();

        bool done = false;
        runOnEventLoop(writePages(db.get(), &done), done);

        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}
BENCHMARK(BM_CacheWritePath)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(15);

void BM_SqliteCppBaseline(benchmark::State &state)
{
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto &page : pages())
        for (const auto &row : page)
            rows.emplace_back(row.entityId.toStdString(), row.jsonData.toStdString());
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto db = openAppDatabaseFile(dir.filePath(QStringLiteral("lapidor.db")));
        state.ResumeTiming();

        // The baseline: one prepared statement, a commit per page like the code under test.
        bareInsertCacheRows(*db, "catalog_item", rows, pageSize);

        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}
BENCHMARK(BM_SqliteCppBaseline)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(15);

// The console report, then the cache path's rate as a share of the baseline's (medians of
// the repetitions: commits wait for the disk, whose latency varies from run to run).
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const auto it = run.counters.find("items_per_second");
            if (run.error_occurred || it == run.counters.end())
                continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            const std::string name = run.run_name.function_name;
            // A median, when there is one, replaces the single runs.
            if (run.run_type == Run::RT_Aggregate || !m_hasMedian.count(name))
                m_rates[name] = it->second.value;
            if (run.run_type == Run::RT_Aggregate)
                m_hasMedian.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto path = m_rates.find("BM_CacheWritePath");
        const auto base = m_rates.find("BM_SqliteCppBaseline");
        if (path == m_rates.end() || base == m_rates.end() || base->second <= 0)
            return;
        std::printf("cache write path: %.0f items/s, SQLiteCpp baseline: %.0f items/s, "
                    "rate ratio %.2f, time ratio %.2fx (medians of interleaved repetitions, "
                    "both committing per page; goal: rate ratio at least 0.50)\n",
                    path->second, base->second, path->second / base->second,
                    base->second / path->second);
    }

private:
    std::map<std::string, double> m_rates;
    std::set<std::string> m_hasMedian;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    RatioReporter reporter;
    runInterleaved(argc, argv, reporter);
    return 0;
}
