// The production board in a 1400x900 window: KanbanScreen fed by kanbanBoardProvider from an
// in-memory tasks repository, beside four bare QListViews whose QStandardItemModels hold the
// same card texts. Measured on both with 3,000 tasks: opening the board (made, data shown, the
// window repainted) and reloading it after one task's status change (the program through the
// screen's own handler, the repository and the provider; the bare side refilling its four
// models). The two sides alternate, each pair in swapped order from the last; the figures are
// medians. It also counts the widgets under the screen after a reload with 300 and with 3,000
// tasks: the columns make only the cards near the view, so the two should match.
// Run: QT_QPA_PLATFORM=offscreen build-rel/bench/lapidor_bench_kanban_screen [pairs]
#include "core/async/clock.h"
#include "core/platform/secure_store.h"
#include "core/router/app_router.h"
#include "core/router/screen_registry.h"
#include "core/state/container.h"
#include "core/storage/secure_storage_provider.h"
#include "core/theme/theme_controller.h"
#include "core/utils/display_time.h"
#include "features/tasks/data/tasks_providers.h"
#include "features/tasks/domain/tasks_repository.h"
#include "features/tasks/presentation/kanban_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListView>
#include <QStandardItemModel>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace lapidor;

namespace {

constexpr int windowWidth = 1400;
constexpr int windowHeight = 900;
constexpr int largeBoard = 3000;
constexpr int smallBoard = 300;

// A status's position here is its bucket's index in MemoryTasks and the index of the bare side's
// model. PENDING has to stay first, because both sides take the task to move from the first
// bucket.
const QStringList statuses { QStringLiteral("PENDING"), QStringLiteral("IN_PROGRESS"),
    QStringLiteral("PAUSED"), QStringLiteral("COMPLETED") };

// Everything follows from n, so both sides get equal boards. For n = 7: order o2, number
// ORD-10002, the fourth customer, COMPLETED, progress 49, planned on 8 March. Three tasks in a row
// share an order.
Task boardTask(int n)
{
    static const QStringList customers { QStringLiteral("Ковалёва Наталья Сергеевна"),
        QStringLiteral("Бондаренко Ольга"), QStringLiteral("Лукашевич Игорь Петрович"),
        QStringLiteral("Шмидт Андреас") };
    Task task;
    task.id = QStringLiteral("t%1").arg(n);
    task.orderId = QStringLiteral("o%1").arg(n / 3);
    task.orderNumber = QStringLiteral("ORD-%1").arg(10000 + n / 3);
    task.customerName = customers.at(n % customers.size());
    task.type = QStringLiteral("PRODUCTION");
    task.stage = QStringLiteral("PENDING");
    task.status = statuses.at(n % statuses.size());
    task.progress = (n * 7) % 100;
    task.processName = QStringLiteral("Полировка");
    task.assigneeName = QStringLiteral("Сидоров Пётр");
    task.plannedDate = DateTime::utc(2026, 3, 1 + n % 28, 21);
    task.createdAt = DateTime::utc(2026, 2, 1, 9);
    task.updatedAt = task.createdAt;
    return task;
}

// The lines a card shows, as one text.
QString cardText(const Task &task)
{
    QStringList lines { task.orderNumber.value_or(QStringLiteral("—")) };
    if (task.customerName)
        lines += *task.customerName;
    if (task.processName)
        lines += *task.processName;
    if (task.assigneeName)
        lines += *task.assigneeName;
    if (task.plannedDate)
        lines += QStringLiteral("План: ") + displayDate(*task.plannedDate);
    return lines.join(QLatin1Char('\n'));
}

// The board as the server would hold it; a status change moves the task between buckets.
class MemoryTasks : public TasksRepository
{
public:
    explicit MemoryTasks(int count)
    {
        // All four buckets exist before a task is added, so the index lookup below finds its
        // bucket. 3,000 tasks give 750 in each column.
        for (const QString &status : statuses)
            m_board.append({ status, {} });
        for (int n = 0; n < count; ++n) {
            const Task task = boardTask(n);
            m_board[statuses.indexOf(task.status)].tasks.append(task);
        }
    }

    // Counts board reads; ProgramSide::waitForBoard compares it with an earlier count to tell a
    // new load from the old board.
    int reads = 0;

    QCoro::Task<KanbanBoard> getKanbanBoard() override
    {
        ++reads;
        co_return KanbanBoard(m_board); // a copy: co_return of a member moves it away
    }
    // id and status are copies held by the coroutine, so they stay valid after takeAt even when
    // the caller passed the id of the very task on the board. The moved task goes to the head of
    // its new column. status has to be one of statuses, as its index picks the bucket.
    QCoro::Task<void> updateTaskStatus(QString id, QString status, std::optional<double>) override
    {
        for (KanbanBucket &bucket : m_board) {
            for (qsizetype i = 0; i < bucket.tasks.size(); ++i) {
                if (bucket.tasks[i].id != id)
                    continue;
                Task task = bucket.tasks.takeAt(i);
                task.status = status;
                m_board[statuses.indexOf(status)].tasks.prepend(task);
                co_return;
            }
        }
        throw std::runtime_error("no such task");
    }
    const KanbanBoard &board() const { return m_board; }

    QCoro::Task<QList<Task>> getTasks(std::optional<QString>) override { co_return QList<Task> {}; }
    // This method and those below have no co_return, so they are plain functions that throw at the
    // call itself, before there is a task to await.
    QCoro::Task<Task> getTask(QString) override { throw unsupported(); }
    QCoro::Task<Task> createTask(CreateTaskDto) override { throw unsupported(); }
    QCoro::Task<Task> updateTask(QString, Json) override { throw unsupported(); }
    QCoro::Task<void> deleteTask(QString) override { throw unsupported(); }
    QCoro::Task<InstallationRoutesResult> getInstallationRoutes(QString) override
    {
        throw unsupported();
    }
    QCoro::Task<void> geoCheckin(QString, double, double) override { throw unsupported(); }
    QCoro::Task<void> geoCheckout(QString, double, double) override { throw unsupported(); }

private:
    static std::runtime_error unsupported() { return std::runtime_error("memory board"); }
    KanbanBoard m_board;
};

class MemoryStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<void> write(QString, QString) override { co_return; }
    QCoro::Task<void> remove(QString) override { co_return; }
};

void drain()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Times only what run does before it returns, so a step has to process its own events and repaint
// inside the call to have them counted.
template <class F> double microseconds(F &&run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

// Sorts a copy, so the caller's list keeps its pair order. An even count averages the middle two:
// 4, 1, 3, 2 gives 2.5. The list must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

class Side
{
public:
    virtual ~Side() = default;
    virtual void open() = 0; // a new board, shown
    virtual void close() = 0; // untimed
    virtual void reloadAfterChange() = 0;
};

class ProgramSide : public Side
{
public:
    explicit ProgramSide(int count)
        : m_count(count)
    {
        m_window.resize(windowWidth, windowHeight);
    }
    ~ProgramSide() override { close(); }

    void open() override
    {
        // Shared with the provider: the screen works on it through the override, while the bench
        // looks at its board and read count directly.
        m_tasks = std::make_shared<MemoryTasks>(m_count);
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            secureStorageProvider.overrideWithValue(std::make_shared<MemoryStore>()),
            tasksRepositoryProvider.overrideWithValue(std::shared_ptr<TasksRepository>(m_tasks)),
        });
        // The screen needs a router only to open other pages, which the bench never does.
        m_router = std::make_shared<AppRouter>(*m_container, std::make_shared<ScreenRegistry>());
        m_screen = new KanbanScreen(*m_container, *m_router, &m_window);
        m_screen->setGeometry(0, 0, windowWidth, windowHeight);
        // The window stays shown after the first open, and Qt keeps a child added to a visible
        // window hidden until the child itself is shown.
        m_screen->show();
        m_window.show();
        waitForBoard(0);
        // repaint paints at once, where update would leave it to a later event, so the painting
        // counts in the step's time.
        m_window.repaint();
    }

    // Undoes open in reverse: the screen was given the router and the container by reference, so
    // it goes first, and the router was built on the container. A second call, as from the
    // destructor after main's own close, finds only null pointers.
    void close() override
    {
        delete m_screen;
        m_screen = nullptr;
        m_router.reset();
        m_container.reset();
        m_tasks.reset();
        drain();
    }

    void reloadAfterChange() override
    {
        // The first waiting task starts: it leaves for "В работе".
        const Task &next = m_tasks->board().first().tasks.constFirst();
        // Taken before the change, because the reload may already reach the repository inside
        // changeStatus, and a later count would make the wait miss it.
        const int reads = m_tasks->reads;
        m_screen->changeStatus(next.id, QStringLiteral("IN_PROGRESS"));
        waitForBoard(reads);
        m_window.repaint();
    }

    int widgets() const { return int(m_screen->findChildren<QWidget *>().size()); }

private:
    // Waits first for a read beyond readsBefore, then for a finished value. Just after a change
    // the provider can still hold the previous board, so the value alone could end the wait too
    // early. With one read before the change it waits for the second. It polls without sleeping,
    // so no sleep interval enters the timing.
    void waitForBoard(int readsBefore)
    {
        for (;;) {
            QCoreApplication::processEvents();
            if (m_tasks->reads <= readsBefore)
                continue;
            const AsyncValue<KanbanBoardView> value = m_container->read(kanbanBoardProvider);
            if (!value.isLoading() && value.hasValue())
                break;
        }
        drain();
    }

    int m_count;
    QWidget m_window;
    std::shared_ptr<MemoryTasks> m_tasks;
    std::unique_ptr<ProviderContainer> m_container;
    std::shared_ptr<AppRouter> m_router;
    KanbanScreen *m_screen = nullptr;
};

// Uses the same tasks and repository class, but with no provider or screen in between: fill writes
// the card texts straight into the models.
class BareSide : public Side
{
public:
    explicit BareSide(int count)
        : m_count(count)
    {
        m_window.resize(windowWidth, windowHeight);
    }
    ~BareSide() override { close(); }

    void open() override
    {
        m_tasks = std::make_unique<MemoryTasks>(m_count);
        m_page = new QWidget(&m_window);
        m_page->setGeometry(0, 0, windowWidth, windowHeight);
        auto *row = new QHBoxLayout(m_page);
        for (int i = 0; i < 4; ++i) {
            auto *view = new QListView(m_page);
            view->setUniformItemSizes(true);
            // setModel does not pass ownership: the models are members that stay when the page is
            // deleted and serve the next open.
            view->setModel(&m_models[i]);
            row->addWidget(view);
        }
        fill();
        m_page->show();
        m_window.show();
        drain();
        m_window.repaint();
    }

    void close() override
    {
        // Deleting the page takes its layout and views along. The models are cleared only
        // afterwards, so no view is left to react.
        delete m_page;
        m_page = nullptr;
        for (QStandardItemModel &model : m_models)
            model.clear();
        drain();
    }

    void reloadAfterChange() override
    {
        const Task &next = m_tasks->board().first().tasks.constFirst();
        QCoro::waitFor(
            m_tasks->updateTaskStatus(next.id, QStringLiteral("IN_PROGRESS"), std::nullopt));
        fill();
        drain();
        m_window.repaint();
    }

private:
    // Rebuilds all four models in full, even for one moved task. Bucket i goes to model i, which
    // view i shows.
    void fill()
    {
        const KanbanBoard board = QCoro::waitFor(m_tasks->getKanbanBoard());
        for (int i = 0; i < 4; ++i) {
            QStandardItemModel &model = m_models[i];
            model.clear();
            QList<QStandardItem *> rows;
            for (const Task &task : board[i].tasks) {
                auto *row = new QStandardItem(cardText(task));
                row->setEditable(false);
                rows.append(row);
            }
            // All rows go in with one call, and the model takes over the items; its next clear
            // deletes them.
            model.insertColumn(0, rows);
        }
    }

    int m_count;
    QWidget m_window;
    QWidget *m_page = nullptr;
    std::unique_ptr<MemoryTasks> m_tasks;
    QStandardItemModel m_models[4];
};

struct Figures
{
    std::vector<double> program, bare, ratios;
};

// Only step is timed. Both sides are prepared before either is timed and cleaned up after both
// are, so no setup or teardown falls between the two timings.
Figures measure(Side &program, Side &bare, int pairs, const std::function<void(Side &)> &prepare,
    const std::function<void(Side &)> &step, const std::function<void(Side &)> &after)
{
    Figures f;
    for (int i = 0; i < pairs; ++i) {
        prepare(program);
        prepare(bare);
        double p = 0, b = 0;
        // Even rounds start with the bare side, odd ones with the program: of 15 pairs the bare
        // side goes first in 8.
        if (i % 2) {
            p = microseconds([&] { step(program); });
            b = microseconds([&] { step(bare); });
        } else {
            b = microseconds([&] { step(bare); });
            p = microseconds([&] { step(program); });
        }
        after(program);
        after(bare);
        f.program.push_back(p);
        f.bare.push_back(b);
        f.ratios.push_back(p / b);
    }
    return f;
}

// The ratio is not the quotient of the two medians printed beside it. Program times 100, 300, 200
// against bare 50, 200, 40 give ratios 2, 1.5 and 5, so 2 is printed, though the medians 200 and
// 50 would divide to 4.
void report(const char *name, const Figures &f)
{
    std::printf("%-34s program median %8.0f us; bare lists median %8.0f us; ratio %.2f "
                "(median of the pairs' ratios; goal: at most 3x)\n",
        name, median(f.program), median(f.bare), median(f.ratios));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Read after QApplication has taken its own options out of argv. Text that is no number gives
    // 0 from atoi, which max raises to 1, so median has a value to work on.
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    ThemeController theme(ThemeMode::Light, [] { return false; });

    ProgramSide program(largeBoard);
    BareSide bare(largeBoard);
    const auto nothing = [](Side &) {};
    const auto open = [](Side &side) { side.open(); };
    const auto close = [](Side &side) { side.close(); };
    const auto reload = [](Side &side) { side.reloadAfterChange(); };
    // Two pairs, so each side goes first once; the result is dropped, which keeps one-time costs
    // such as loading fonts out of the figures.
    measure(program, bare, 2, nothing, open, close); // warm-up
    const Figures opening = measure(program, bare, pairs, nothing, open, close);
    program.open();
    bare.open();
    // The boards stay open throughout, so each pair moves one more task: after 15 pairs the first
    // column is down from 750 to 735 on both sides.
    const Figures reloading = measure(program, bare, pairs, nothing, reload, nothing);
    program.reloadAfterChange();
    const int widgetsLarge = program.widgets();
    program.close();
    bare.close();

    ProgramSide small(smallBoard);
    small.open();
    small.reloadAfterChange();
    const int widgetsSmall = small.widgets();
    small.close();

    std::printf("kanban board %dx%d, %d tasks in four columns, %d interleaved pairs per step\n",
        windowWidth, windowHeight, largeBoard, pairs);
    report("open the board:", opening);
    report("reload after a status change:", reloading);
    std::printf("widgets under the screen after a reload: %d with %d tasks, %d with %d "
                "(goal: no more with %d)\n",
        widgetsLarge, largeBoard, widgetsSmall, smallBoard, largeBoard);
    // The goals are only printed: the exit code is 0 whatever the figures say.
    return 0;
}
