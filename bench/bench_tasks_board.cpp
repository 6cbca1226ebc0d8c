// The offline production board: 5,000 cached tasks, each with two planned-date moves, read
// through TasksRepositoryImpl (every row selected, decoded and read as a task on the database
// thread, then put in its column) and made the board the kanban screen receives, beside bare
// SQLiteCpp selecting the same rows and parsing each with nlohmann. The repetitions run
// interleaved in random order (Google Benchmark's random interleaving, on unless the command
// line says). Then the longest time the UI thread's event loop went without turning during a
// read of the board.
// Run: build-rel/bench/lapidor_bench_tasks_board
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/utils/json.h"
#include "features/tasks/data/kanban_board_view.h"
#include "features/tasks/data/production_backend_datasource.h"
#include "features/tasks/data/tasks_local_datasource.h"
#include "features/tasks/data/tasks_repository_impl.h"

#include "bench_interleaved.h"
#include "bench_offline_read.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace lapidor;

namespace {

constexpr int taskCount = 5'000;

const char *const statuses[] = { "PENDING", "IN_PROGRESS", "PAUSED", "COMPLETED" };
const char *const types[] = { "PRODUCTION", "ENGRAVING", "INSTALLATION", "DELIVERY" };

Json taskJson(int i)
{
    const QString id = QStringLiteral("task-%1").arg(i, 6, 10, QLatin1Char('0'));
    const int order = i / 4;
    Json moves = Json::array();
    for (int m = 0; m < 2; ++m) {
        moves.push_back(Json { { "from", QStringLiteral("2024-06-%1T00:00:00.000").arg(10 + m) },
            { "to", QStringLiteral("2024-06-%1T00:00:00.000").arg(11 + m) },
            { "at", QStringLiteral("2024-06-0%1T09:30:00.000Z").arg(1 + m) },
            { "byName", "Петрова Анна" }, { "reason", "нет камня на складе" } });
    }
    return Json {
        { "id", id },
        { "orderId", QStringLiteral("order-%1").arg(order) },
        { "orderNumber", QStringLiteral("2024-%1").arg(order) },
        { "customerId", QStringLiteral("cust-%1").arg(order % 700) },
        { "customerName", "Иванов Иван Иванович" },
        { "type", types[i % 4] },
        { "stage", "PENDING" },
        { "status", statuses[(i / 3) % 4] },
        { "progress", double(i % 101) },
        { "processId", nullptr },
        { "processName", nullptr },
        { "assigneeId", QStringLiteral("user-%1").arg(i % 12) },
        { "assigneeName", "Сидоров Пётр" },
        { "notes", QStringLiteral("Изготовление по заказу 2024-%1").arg(order) },
        { "plannedDate", "2024-06-12T00:00:00.000" },
        { "reschedules", std::move(moves) },
        { "startedAt", i % 2 ? Json("2024-06-01T08:00:00.000Z") : Json(nullptr) },
        { "completedAt", nullptr },
        { "deleted", false },
        { "createdAt", "2024-05-01T09:00:00.000Z" },
        { "updatedAt", "2024-06-02T09:00:00.000Z" },
    };
}

// One database file with the tasks, shared by every benchmark of the run.
struct Fixture : CachedRowsFile
{
    std::shared_ptr<TasksRepositoryImpl> repository;

    Fixture()
        : CachedRowsFile(QStringLiteral("task"), taskCount, taskJson)
    {
        // Offline: the remote side is never asked.
        repository = std::make_shared<TasksRepositoryImpl>(
            std::make_shared<ProductionBackendDatasource>(nullptr),
            std::make_shared<TasksLocalDatasource>(database), false);
        // The rows were written before the datasource was there to index them: the first read
        // does, as a pull would have.
        runOnEventLoop(repository->getKanbanBoard());
    }
};

// Made in main and dropped before the application object, with the database thread.
std::unique_ptr<Fixture> theFixture;

void BM_OfflineBoard(benchmark::State &state)
{
    Fixture &f = *theFixture;
    qsizetype total = 0;
    for (auto _ : state) {
        const KanbanBoardView view
            = KanbanBoardView::fromBoard(runOnEventLoop(f.repository->getKanbanBoard()));
        total = view.total;
        benchmark::DoNotOptimize(view.columns.data());
    }
    state.counters["tasks"] = double(total);
}
BENCHMARK(BM_OfflineBoard)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

// The baseline: the same rows selected on the calling thread and parsed into JSON values,
// nothing else (no record is read from them, no column made).
void BM_SqliteCppBaseline(benchmark::State &state)
{
    Fixture &f = *theFixture;
    SQLite::Database db(f.path.toStdString(), SQLite::OPEN_READONLY);
    for (auto _ : state) {
        SQLite::Statement select(
            db, "SELECT entity_id, json_data FROM cached_entities WHERE entity_type = 'task'");
        std::vector<nlohmann::ordered_json> records;
        while (select.executeStep())
            records.push_back(nlohmann::ordered_json::parse(select.getColumn(1).getString()));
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
        { "BM_OfflineBoard" }, "at most 3x");
    runInterleaved(argc, argv, reporter);
    double longest = 0;
    for (int i = 0; i < 10; ++i) {
        longest = std::max(longest, longestLoopGapMs(theFixture->repository->getKanbanBoard()));
    }
    std::printf("longest UI-thread gap while the board is read: %.2f ms (10 reads)\n", longest);
    theFixture.reset();
    return 0;
}
