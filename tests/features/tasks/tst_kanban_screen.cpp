// The production board against the fake backend on loopback, through the real tasks repository
// and a database file, in virtual time and the Minsk time zone. The stage consumption is a fake
// that records its calls.
#include "core/utils/errors.h"
#include "core/widgets/banner.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/state_view.h"
#include "features/orders/data/order_workflow_providers.h"
#include "features/orders/data/orders_providers.h"
#include "features/tasks/data/tasks_providers.h"
#include "features/tasks/presentation/kanban_board.h"
#include "features/tasks/presentation/kanban_rules.h"
#include "features/tasks/presentation/kanban_screen.h"
#include "features/tasks/presentation/kanban_task_card.h"
#include "support/app_screen_fixture.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include <mutex>

namespace tst_kanban_screen {

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// A task document as the server lists it on the board.
Json boardTask(const QString &id, const QString &status, const QString &type = u"PRODUCTION"_s,
    Json extra = Json::object())
{
    // These are the defaults a test relies on by value: order o1, number ORD-1024, no planned date
    // and zero progress. Optional fields such as processName or plannedDate are absent until a
    // test passes them in extra.
    Json task { { "id", id }, { "orderId", "o1" }, { "orderNumber", "ORD-1024" },
        { "customerName", "Петрова Анна" }, { "type", type }, { "stage", "PENDING" },
        { "status", status }, { "progress", 0 }, { "createdAt", "2025-03-01T09:00:00Z" },
        { "updatedAt", "2025-03-01T09:00:00Z" } };
    // Runs after the defaults so that extra wins. A null in extra replaces the value but keeps the
    // key: deletion() passes a null orderNumber this way to get a task without a number.
    for (const auto &[key, value] : extra.items())
        task[key] = value;
    return task;
}

// The four status buckets, with the given tasks sorted in by their status.
Json boardOf(const QList<Json> &tasks, bool truncated = false)
{
    // The four keys are there even with no tasks, so an empty board is four empty arrays rather
    // than an empty object.
    Json board { { "PENDING", Json::array() }, { "IN_PROGRESS", Json::array() },
        { "PAUSED", Json::array() }, { "COMPLETED", Json::array() } };
    // A status outside the four would add a bucket of its own here, since the index operator
    // creates the missing key and push_back turns its null into an array.
    for (const Json &task : tasks)
        board[task.at("status").get<std::string>()].push_back(task);
    // The flag sits beside the buckets as one more key and is left out entirely for a whole board.
    if (truncated)
        board["__truncated__"] = true;
    return board;
}

// Builds a bucket directly in the client's own types, for testing the column rules without a
// server. Its tasks carry only an id and a status.
KanbanBucket bucket(const QString &name, const QStringList &ids)
{
    KanbanBucket made { name, {} };
    for (const QString &id : ids) {
        Task task;
        task.id = id;
        task.status = name;
        made.tasks.append(task);
    }
    return made;
}

// Joining the keys in order lets one string comparison check both which columns are shown and
// their sequence.
QString columnKeys(const QList<KanbanColumnSpec> &columns)
{
    QStringList keys;
    for (const KanbanColumnSpec &column : columns)
        keys += column.key;
    return keys.join(u',');
}

// One call to the stage consumption, with enough context to tell whether it came before or after
// the status write.
struct ConsumerCall
{
    QString orderId;
    // Optional, so that a call without a task differs from a call with an empty id.
    std::optional<QString> taskId;
    int statusWritesBefore = 0; // PUTs the server had received when the call came
};

} // namespace

// Each test sets the replies with serve(), answerStatus() and answerDelete(), opens the screen
// with start(), acts through the widgets or the screen's own methods, and then compares what is
// shown with what the backend recorded. Waiting is of two kinds: waitUntil() for requests and
// widgets, advance() for the virtual clock that locks and time-outs run on.
class TestKanbanScreen : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Guards m_board, m_statusReply and m_deleteReply, which the backend handlers read while a
    // test may be replacing them. A new reply member needs the same lock both in its setter and in
    // its handler.
    std::mutex m_lock;
    Json m_board; // what GET /production/kanban answers now
    FakeReply m_statusReply = FakeReply::json(Json::object());
    FakeReply m_deleteReply = FakeReply::empty(204);
    // Not under m_lock: consume() appends to it and the tests read it directly.
    QList<ConsumerCall> m_consumed;
    bool m_consumerFails = false;

    // May be called again in mid-test: the handler copies m_board for each request, so the next
    // read of the board gets the new content while what is on screen stays until a reload.
    void serve(Json board)
    {
        const std::lock_guard lock(m_lock);
        m_board = std::move(board);
    }
    // Affects requests answered from now on. A request already held by a gate keeps the reply it
    // was given, because the handler returns a copy.
    void answerStatus(FakeReply reply)
    {
        const std::lock_guard lock(m_lock);
        m_statusReply = std::move(reply);
    }
    void answerDelete(FakeReply reply)
    {
        const std::lock_guard lock(m_lock);
        m_deleteReply = std::move(reply);
    }

    // Opens the board and returns once it is visible. Call serve() first, since the screen reads
    // the board as it loads. It does not suit a failing load, where the board stays hidden;
    // loadFailure() starts the app itself.
    void start()
    {
        AppScreenFixture::Options options;
        // The places the screen can lead to are bare pages; tests recognise them by the route name
        // with "-page" added, for example "order-detail-page".
        options.routes = AppScreenFixture::barePages(
            { u"order-detail"_s, u"task-edit"_s, u"tasks-create"_s, u"tasks"_s });
        // Must be in the options before m_app.start() so that the screen gets the recording
        // consumer from its first use. The lambdas hold this, which outlives the app because
        // cleanup() stops it after each test.
        options.overrides.push_back(productionConsumerProvider.overrideWith([this](Ref &) {
            return ProductionConsumer([this](QString orderId, std::optional<QString> taskId) {
                return consume(this, std::move(orderId), std::move(taskId));
            });
        }));
        m_app.start(u"/tasks/kanban"_s, options);
        // The screen is tested first because board() looks inside it and needs it to exist.
        QVERIFY(waitUntil([this] { return screen() && board()->isVisible(); }));
    }

    // A static coroutine with its arguments by value: they are copied into the coroutine's frame,
    // so they stay valid however long the caller's lambda lives.
    static QCoro::Task<MaterialConsumptionResult> consume(
        TestKanbanScreen *self, QString orderId, std::optional<QString> taskId)
    {
        // The count is taken at the moment of the call, not at the end of the test, which is what
        // lets consumption() prove the order: 1 means the completion had already reached the
        // server.
        self->m_consumed.append({ orderId, taskId, int(self->statusWrites().size()) });
        // Thrown inside the coroutine, the error reaches whoever awaits the task. Its text must
        // turn up in the notice that consumption() expects.
        if (self->m_consumerFails)
            throw StateError(u"Склад недоступен: организация не выбрана"_s);
        MaterialConsumptionResult result;
        result.consumed = true;
        // The number shown in the success notice as "(2 мат.)".
        result.materials = 2;
        co_return result;
    }

    // Null until the page is built, and looked up afresh each time, so no pointer from an earlier
    // test is kept.
    KanbanScreen *screen() const { return m_app.view->findChild<KanbanScreen *>(); }
    KanbanBoardPanel *board() const
    {
        return requireChild<KanbanBoardPanel>(screen(), u"kanban-board"_s);
    }
    QWidget *window() const { return m_app.view->window(); }
    QList<RecordedRequest> boardReads() const
    {
        return m_app.requests(u"GET"_s, u"/api/production/kanban"_s);
    }
    // Status writes for whatever task, in the order received. Counting them shows that an ignored
    // request sent nothing.
    QList<RecordedRequest> statusWrites() const
    {
        QList<RecordedRequest> writes;
        for (const RecordedRequest &request : m_app.backend->requests())
            if (request.method == u"PUT"_s && request.path.endsWith(u"/status"_s))
                writes.append(request);
        return writes;
    }
    // Takes every DELETE whatever its path, so an empty list means that nothing at all was
    // deleted.
    QList<RecordedRequest> deletions() const
    {
        QList<RecordedRequest> sent;
        for (const RecordedRequest &request : m_app.backend->requests())
            if (request.method == u"DELETE"_s)
                sent.append(request);
        return sent;
    }

    // Null when the task is not listed, and also when its card has not been built yet: a column
    // makes only the cards near the view. For a long column, scroll first.
    KanbanTaskCard *card(const QString &id) const
    {
        return screen()->findChild<KanbanTaskCard *>(u"kanban-card-"_s + id);
    }
    // Null when the board does not show that column, which is how the tests check that the fifth
    // one has gone.
    KanbanColumn *column(const QString &key) const
    {
        return screen()->findChild<KanbanColumn *>(u"kanban-column-"_s + key);
    }
    // Sees only the cards already built, so it gives the full content only for a short column.
    QStringList columnIds(const QString &key) const
    {
        QStringList ids;
        for (KanbanTaskCard *shown : column(key)->findChildren<KanbanTaskCard *>())
            ids += shown->task().id;
        return ids;
    }

    // The open check matters because a closed sheet may still be a child of the window; without it
    // the tests could not see that choosing a row closed the sheet.
    BottomSheet *sheet() const
    {
        for (BottomSheet *open : window()->findChildren<BottomSheet *>(u"kanban-actions"_s))
            if (open->isOpen())
                return open;
        return nullptr;
    }
    // Titles in child order, so optionsPerStatus() checks the sequence of the rows as well as
    // their presence. Needs an open sheet.
    QStringList sheetRows() const
    {
        QStringList rows;
        for (ListTile *tile : sheet()->findChildren<ListTile *>())
            rows += tile->title();
        return rows;
    }
    // Opens the sheet as a user does, by clicking the card. The card must be built and not busy,
    // since a busy one opens nothing.
    void openSheet(const QString &id)
    {
        QVERIFY(card(id));
        QTest::mouseClick(card(id), Qt::LeftButton);
        QVERIFY(sheet());
    }
    // The row is given by its object name, such as "kanban-action-delete", not by its title.
    // Events are processed after the click so that what it posted has run before the caller looks.
    void choose(const QString &row)
    {
        ListTile *tile = requireChild<ListTile>(sheet(), row);
        QTest::mouseClick(tile, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Only a visible dialog counts, so one that is closed but still in the window tree reads as
    // none.
    InWindowDialog *dialog() const
    {
        for (InWindowDialog *open : window()->findChildren<InWindowDialog *>())
            if (open->isVisible())
                return open;
        return nullptr;
    }
    // Finds a button by its caption; null if no button has it. A dialog must be open.
    QPushButton *dialogButton(const QString &text) const
    {
        for (QPushButton *button : dialog()->findChildren<QPushButton *>())
            if (button->text() == text)
                return button;
        return nullptr;
    }
    QString notice() const { return latestSnackText(window()); }
    // Moves the virtual clock and then processes events, so that what fell due has taken effect on
    // return. No real time passes, which makes limits exact to the millisecond.
    void advance(int ms)
    {
        m_app.clock->advance(std::chrono::milliseconds(ms));
        QCoreApplication::processEvents();
    }
    // Waits for the board to be read again after `before` reads, and shown.
    void waitForReload(int before)
    {
        // The new request is awaited first: before it is sent the provider may still be idle from
        // the previous load, and the second wait alone would pass too early. For the same reason
        // callers must take the count before they act.
        QVERIFY(waitUntil([&] { return boardReads().size() > before; }));
        QVERIFY(
            waitUntil([this] { return !m_app.container->read(kanbanBoardProvider).isLoading(); }));
        // Lets the widgets catch up with the new data before the caller inspects cards and
        // columns.
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    // The zone has to be in place before the first date is formatted, and tzset() makes the C
    // library read the changed variable. The expected days in cardTexts_data() depend on it.
    void initTestCase()
    {
        qputenv("TZ", "Europe/Minsk");
        tzset();
    }

    // Runs before each test. The test object is shared by all of them, so what a previous test
    // recorded or set has to be reset here, and the handlers registered on the new backend.
    void init()
    {
        m_app.init();
        m_consumed.clear();
        m_consumerFails = false;
        answerStatus(FakeReply::json(Json::object()));
        answerDelete(FakeReply::empty(204));
        serve(boardOf({}));
        // Reads m_board on each request instead of fixing a reply now, so serve() works after the
        // registration too.
        m_app.backend->on(u"GET"_s, u"/api/production/kanban"_s, [this](const RecordedRequest &) {
            const std::lock_guard lock(m_lock);
            return FakeReply::json(m_board);
        });
        // The id pattern takes a single path segment, so only the status address of one task
        // matches.
        m_app.backend->on(u"PUT"_s, QRegularExpression(u"/api/production/tasks/[^/]+/status"_s),
            [this](const RecordedRequest &) {
                const std::lock_guard lock(m_lock);
                return m_statusReply;
            });
        m_app.backend->on(u"DELETE"_s, QRegularExpression(u"/api/production/tasks/[^/]+"_s),
            [this](const RecordedRequest &) {
                const std::lock_guard lock(m_lock);
                return m_deleteReply;
            });
        // Orders are answered with 404, as their content does not matter here; the requests are
        // still recorded, and deletion() counts them.
        m_app.backend->on(u"GET"_s, QRegularExpression(u"/api/orders/[^/]+"_s),
            FakeReply::json(Json { { "message", "Not found" } }, 404));
    }

    void cleanup() { m_app.stop(); }

    // Each row gives the buckets, the expected columns in order, and the ids expected in the
    // UNKNOWN column.
    void visibleColumns_data()
    {
        QTest::addColumn<KanbanBoard>("buckets");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("unknownIds");
        const KanbanBoard four { bucket(u"PENDING"_s, { u"a"_s }), bucket(u"IN_PROGRESS"_s, {}),
            bucket(u"PAUSED"_s, {}), bucket(u"COMPLETED"_s, { u"b"_s }) };
        QTest::newRow("four statuses")
            << four << u"PENDING,IN_PROGRESS,PAUSED,COMPLETED"_s << QString();
        // Empty buckets outside the four, even one named UNKNOWN, do not bring up a fifth column.
        QTest::newRow("other buckets empty")
            << (four + KanbanBoard { bucket(u"REVIEW"_s, {}), bucket(u"UNKNOWN"_s, {}) })
            << u"PENDING,IN_PROGRESS,PAUSED,COMPLETED"_s << QString();
        // Tasks from several other buckets share one column, in bucket order: r1 from REVIEW, then
        // x1 and x2 from BLOCKED. The empty UNKNOWN bucket adds none.
        QTest::newRow("one task elsewhere")
            << (four
                   + KanbanBoard { bucket(u"REVIEW"_s, { u"r1"_s }), bucket(u"UNKNOWN"_s, {}),
                       bucket(u"BLOCKED"_s, { u"x1"_s, u"x2"_s }) })
            << u"PENDING,IN_PROGRESS,PAUSED,COMPLETED,UNKNOWN"_s << u"r1,x1,x2"_s;
        // The four columns do not depend on the server sending their buckets: with PENDING alone
        // the other three are still there.
        QTest::newRow("a missing status bucket")
            << KanbanBoard { bucket(u"PENDING"_s, { u"a"_s }) }
            << u"PENDING,IN_PROGRESS,PAUSED,COMPLETED"_s << QString();
    }

    // Calls the rules directly, without opening the screen.
    void visibleColumns()
    {
        QFETCH(KanbanBoard, buckets);
        QFETCH(QString, columns);
        QFETCH(QString, unknownIds);
        QCOMPARE(columnKeys(kanbanVisibleColumns(buckets)), columns);
        QStringList ids;
        for (const Task &task : kanbanTasksForColumn(buckets, u"UNKNOWN"_s))
            ids += task.id;
        QCOMPARE(ids.join(u','), unknownIds);
        // PAUSED is empty or absent in each row, so this covers a missing bucket and shows that
        // tasks with other statuses do not leak into a regular column.
        QVERIFY(kanbanTasksForColumn(buckets, u"PAUSED"_s).isEmpty());
    }

    void fifthColumnOnScreen()
    {
        Json served = boardOf({ boardTask(u"t1"_s, u"PENDING"_s) });
        // Added by hand as a bucket the client has no column for; its task must appear under
        // UNKNOWN with its own id.
        served["REVIEW"] = Json::array({ boardTask(u"r1"_s, u"REVIEW"_s) });
        serve(served);
        start();
        QVERIFY(column(u"UNKNOWN"_s));
        QCOMPARE(requireChild<QLabel>(column(u"UNKNOWN"_s), u"kanban-column-title"_s)->text(),
            u"Неизвестный статус"_s);
        QCOMPARE(columnIds(u"UNKNOWN"_s), QStringList { u"r1"_s });
        // The count is read from the accessible name, the text that assistive tools get.
        QCOMPARE(
            requireChild<QWidget>(column(u"UNKNOWN"_s), u"kanban-column-count"_s)->accessibleName(),
            u"1"_s);
        QCOMPARE(board()->columns().size(), 5);

        // Once the other bucket is empty the column goes.
        served["REVIEW"] = Json::array();
        serve(served);
        // Taken before the click, so that the reload it causes is the one awaited.
        const int before = int(boardReads().size());
        QTest::mouseClick(requireChild<QToolButton>(screen(), u"kanban-refresh"_s), Qt::LeftButton);
        waitForReload(before);
        QCOMPARE(board()->columns().size(), 4);
        QVERIFY(!column(u"UNKNOWN"_s));
        QCOMPARE(requireChild<QLabel>(column(u"PENDING"_s), u"kanban-column-title"_s)->text(),
            u"Ожидает"_s);
    }

    // Each row lists the sheet's titles in order: the general actions first, then one row per
    // status the task may move to. The divider is expected only where such status rows follow.
    void optionsPerStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("orderId");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("divider");
        const QStringList actions { u"Открыть заказ"_s, u"Редактировать"_s, u"Удалить задачу"_s };
        QTest::newRow("pending") << u"PENDING"_s << u"o1"_s
                                 << actions + QStringList { u"В работе"_s } << true;
        // A running task can be paused or completed, while a pending one can only be started, so
        // completion is not offered straight from the queue.
        QTest::newRow("in progress")
            << u"IN_PROGRESS"_s << u"o1"_s
            << actions + QStringList { u"Приостановить"_s, u"Завершить"_s } << true;
        QTest::newRow("paused") << u"PAUSED"_s << u"o1"_s
                                << actions + QStringList { u"В работе"_s, u"Завершить"_s } << true;
        QTest::newRow("completed") << u"COMPLETED"_s << u"o1"_s << actions << false;
        // A status the client does not know offers a single way out, back to the queue.
        QTest::newRow("outside the table")
            << u"REVIEW"_s << u"o1"_s << actions + QStringList { u"Вернуть в очередь"_s } << true;
        // An empty order id drops the row that opens the order. The task is completed as well, so
        // no status rows or divider are expected either.
        QTest::newRow("without an order")
            << u"COMPLETED"_s << QString()
            << QStringList { u"Редактировать"_s, u"Удалить задачу"_s } << false;
    }

    void optionsPerStatus()
    {
        QFETCH(QString, status);
        QFETCH(QString, orderId);
        QFETCH(QStringList, rows);
        QFETCH(bool, divider);
        Json task = boardTask(u"t1"_s, status, u"PRODUCTION"_s, Json { { "orderId", orderId } });
        // Indexing by the status replaces one of the four arrays or, for REVIEW, adds a fifth key.
        Json board = boardOf({});
        board[status.toStdString()] = Json::array({ task });
        serve(board);
        start();
        openSheet(u"t1"_s);
        // The title comes from the order number, not the id, so it is the same in the row without
        // an order.
        QCOMPARE(sheet()->title(), u"ORD-1024"_s);
        QCOMPARE(sheetRows(), rows);
        QCOMPARE(bool(sheet()->findChild<QWidget *>(u"kanban-actions-divider"_s)), divider);
        QCOMPARE(requireChild<ListTile>(sheet(), u"kanban-action-delete"_s)->title(),
            u"Удалить задачу"_s);

        // The rows lead where they say.
        if (!orderId.isEmpty()) {
            // Without an order this row does not exist, so the other branch follows the edit row
            // instead. Either way only one row can be tried, as choosing it leaves the board.
            choose(u"kanban-action-order"_s);
            QVERIFY(waitUntil(
                [this] { return m_app.view->findChild<QWidget *>(u"order-detail-page"_s); }));
            QCOMPARE(m_app.router->location(), u"/orders/o1"_s);
        } else {
            choose(u"kanban-action-edit"_s);
            QVERIFY(waitUntil(
                [this] { return m_app.view->findChild<QWidget *>(u"task-edit-page"_s); }));
            QCOMPARE(m_app.router->location(), u"/tasks/t1/edit"_s);
        }
    }

    void returningToTheQueue()
    {
        Json board = boardOf({});
        board["REVIEW"] = Json::array({ boardTask(u"t1"_s, u"REVIEW"_s) });
        serve(board);
        start();
        openSheet(u"t1"_s);
        choose(u"kanban-action-status-PENDING"_s);
        QVERIFY(waitUntil([this] { return statusWrites().size() == 1; }));
        // The whole body is compared: a move back to the queue sends the status alone, without the
        // progress that a completion adds.
        QCOMPARE(statusWrites().first().json(), (Json { { "status", "PENDING" } }));
        QCOMPARE(statusWrites().first().path, u"/api/production/tasks/t1/status"_s);
    }

    void locksAndTheirTail()
    {
        serve(boardOf({ boardTask(u"t1"_s, u"PENDING"_s), boardTask(u"t2"_s, u"PAUSED"_s) }));
        start();
        // The gate holds the server's answer back, which keeps the write in flight long enough to
        // look at the locked state.
        auto gate = std::make_shared<FakeGate>();
        answerStatus(FakeReply::json(Json::object()).heldBy(gate));
        openSheet(u"t1"_s);
        choose(u"kanban-action-status-IN_PROGRESS"_s);
        QVERIFY(!sheet());
        QVERIFY(screen()->isBusy(u"t1"_s));
        QVERIFY(requireChild<QProgressBar>(card(u"t1"_s), u"kanban-card-busy"_s)->isVisible());
        // One request waiting means that the write has reached the server, so the checks below run
        // in the middle of it.
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));

        // A busy card opens nothing and a second request is ignored; other tasks go on.
        QTest::mouseClick(card(u"t1"_s), Qt::LeftButton);
        QVERIFY(!sheet());
        // Called on the screen directly, past the card that would refuse the click: the screen
        // itself has to turn down both a change and a deletion for a locked task.
        screen()->changeStatus(u"t1"_s, u"PAUSED"_s);
        screen()->deleteTask(u"t1"_s, u"o1"_s);
        // Locks are kept per task, so t2 stays free while t1 is being written.
        QVERIFY(!screen()->isBusy(u"t2"_s));

        const int reads = int(boardReads().size());
        gate->open();
        waitForReload(reads);
        // Still only the first write, and no deletion: the two calls made during the lock were
        // dropped, not queued for later.
        QCOMPARE(statusWrites().size(), 1);
        QVERIFY(deletions().isEmpty());
        // Reloaded, and still locked for the tail.
        QVERIFY(screen()->isBusy(u"t1"_s));
        QVERIFY(card(u"t1"_s)->isBusy());
        // The lock also refuses requests after the board has reloaded, during the tail.
        screen()->changeStatus(u"t1"_s, u"PAUSED"_s);
        // The tail is 300 ms of virtual time. The clock has not moved since the reload, so 299 ms
        // must leave the lock in place and one more must release it on both the screen and the
        // card.
        advance(299);
        QVERIFY(screen()->isBusy(u"t1"_s));
        QCOMPARE(statusWrites().size(), 1);
        advance(1);
        QVERIFY(!screen()->isBusy(u"t1"_s));
        QVERIFY(!card(u"t1"_s)->isBusy());

        // A failure unlocks at once.
        answerStatus(FakeReply::json(Json { { "message", "boom" } }, 500));
        screen()->changeStatus(u"t2"_s, u"IN_PROGRESS"_s);
        QVERIFY(screen()->isBusy(u"t2"_s));
        // The clock is not advanced here, so the lock can only have been released by the failure
        // itself, without the tail.
        QVERIFY(waitUntil([this] { return !screen()->isBusy(u"t2"_s); }));
        // One write for t1 and one for t2; the call made during the tail sent none.
        QCOMPARE(statusWrites().size(), 2);
    }

    // Status 0 marks a reply that does not come before the time-out; the other values are the HTTP
    // status the server answers with.
    void failureTable_data()
    {
        QTest::addColumn<bool>("deleting");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        const QString busy = u"Сервис временно недоступен, попробуйте позже"_s;
        QTest::newRow("status 429") << false << 429 << busy;
        QTest::newRow("status 500") << false << 500 << busy;
        QTest::newRow("status 503") << false << 503 << busy;
        // Not each 5xx counts as a busy service: 501 gets the general text for the operation,
        // while 500 and 503 ask to try later.
        QTest::newRow("status 501") << false << 501 << u"Не удалось обновить статус задачи"_s;
        QTest::newRow("status 402") << false << 402 << u"Не удалось обновить статус задачи"_s;
        // Has a text of its own, the same one loadFailure() expects when the board itself is
        // refused.
        QTest::newRow("status 403") << false << 403 << u"Нет доступа к задачам"_s;
        QTest::newRow("status time-out")
            << false << 0 << u"Нет связи с сервером — статус не сохранён, повторите"_s;
        QTest::newRow("deletion 429") << true << 429 << busy;
        QTest::newRow("deletion 500") << true << 500 << busy;
        QTest::newRow("deletion 501") << true << 501 << u"Не удалось удалить задачу"_s;
        QTest::newRow("deletion time-out")
            << true << 0 << u"Нет связи с сервером — задача не удалена, повторите"_s;
    }

    void failureTable()
    {
        QFETCH(bool, deleting);
        QFETCH(int, status);
        QFETCH(QString, text);
        serve(boardOf({ boardTask(u"t1"_s, u"IN_PROGRESS"_s) }));
        start();
        auto gate = std::make_shared<FakeGate>();
        // For the time-out the held reply is a success, the harder case: when it finally arrives,
        // the screen must not treat the write as done.
        const FakeReply reply = status == 0 ? FakeReply::json(Json::object()).heldBy(gate)
                                            : FakeReply::json(Json { { "message", "no" } }, status);
        deleting ? answerDelete(reply) : answerStatus(reply);
        const int reads = int(boardReads().size());
        // Completing a production task: a failed or late write consumes nothing.
        if (deleting)
            screen()->deleteTask(u"t1"_s, u"o1"_s);
        else
            screen()->changeStatus(u"t1"_s, u"COMPLETED"_s);
        if (status == 0) {
            // The clock may move only after the request is waiting at the server, so that the
            // time-out is measured on a write really in flight.
            QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
            // The limit is 15000 ms: after 14999 the task is still locked and no notice is shown,
            // and the next millisecond ends the wait.
            advance(14999);
            QVERIFY(screen()->isBusy(u"t1"_s));
            QVERIFY(notice().isEmpty());
            advance(1);
        }
        QVERIFY(waitUntil([&] { return notice() == text; }));
        // Unlocked at once, and the board reloads.
        QVERIFY(!screen()->isBusy(u"t1"_s));
        // The board is read again after a failure too, as after a late reply the client cannot
        // know what the server has stored.
        waitForReload(reads);
        QVERIFY(m_consumed.isEmpty());
        // In rows with an HTTP status nothing is held, so opening the gate has no effect and the
        // wait below passes at once.
        gate->open(); // the late request ends by itself
        QVERIFY(waitUntil([&] { return gate->waiting() == 0; }));
        QCoreApplication::processEvents();
        // Checked a second time because the late success has now had its chance to trigger the
        // consumption.
        QVERIFY(m_consumed.isEmpty());
    }

    void consumption_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("consumed");
        QTest::addColumn<bool>("fails");
        // The first three rows differ in the letter case of the type, which must not matter. They
        // also start from both statuses that allow completion.
        QTest::newRow("PRODUCTION completed")
            << u"PRODUCTION"_s << u"IN_PROGRESS"_s << u"COMPLETED"_s << true << false;
        QTest::newRow("production completed")
            << u"production"_s << u"PAUSED"_s << u"COMPLETED"_s << true << false;
        QTest::newRow("Production completed")
            << u"Production"_s << u"IN_PROGRESS"_s << u"COMPLETED"_s << true << false;
        // Consumed is true here as well: the call is made and recorded, and only then fails.
        QTest::newRow("consumer fails")
            << u"PRODUCTION"_s << u"IN_PROGRESS"_s << u"COMPLETED"_s << true << true;
        QTest::newRow("engraving completed")
            << u"ENGRAVING"_s << u"IN_PROGRESS"_s << u"COMPLETED"_s << false << false;
        QTest::newRow("installation completed")
            << u"INSTALLATION"_s << u"IN_PROGRESS"_s << u"COMPLETED"_s << false << false;
        QTest::newRow("delivery completed")
            << u"DELIVERY"_s << u"PAUSED"_s << u"COMPLETED"_s << false << false;
        // The type alone is not enough: a production task that is paused or started consumes
        // nothing.
        QTest::newRow("production paused")
            << u"PRODUCTION"_s << u"IN_PROGRESS"_s << u"PAUSED"_s << false << false;
        QTest::newRow("production started")
            << u"PRODUCTION"_s << u"PENDING"_s << u"IN_PROGRESS"_s << false << false;
    }

    void consumption()
    {
        QFETCH(QString, type);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, consumed);
        QFETCH(bool, fails);
        m_consumerFails = fails;
        serve(boardOf({ boardTask(u"t1"_s, from, type) }));
        start();
        const int reads = int(boardReads().size());
        openSheet(u"t1"_s);
        choose(u"kanban-action-status-"_s + to);
        QVERIFY(waitUntil([this] { return statusWrites().size() == 1; }));
        // Completion also sets the progress to 100; other moves leave it out. The numbers compare
        // by value, so it does not matter whether the body carries 100 or 100.0.
        Json body { { "status", to.toStdString() } };
        if (to == u"COMPLETED"_s)
            body["progress"] = 100.0;
        QCOMPARE(statusWrites().first().json(), body);
        // To show that something did not happen, the test lets the write run its full course: the
        // reload, then the 300 ms tail and the unlocking. Only then does an empty list mean
        // anything.
        if (!consumed) {
            waitForReload(reads);
            advance(300);
            QVERIFY(!screen()->isBusy(u"t1"_s));
            QVERIFY(m_consumed.isEmpty());
            QVERIFY(notice().isEmpty());
            return;
        }
        QVERIFY(waitUntil([this] { return !notice().isEmpty(); }));
        QCOMPARE(m_consumed.size(), 1);
        QCOMPARE(m_consumed.first().orderId, u"o1"_s);
        QCOMPARE(m_consumed.first().taskId, std::optional<QString>(u"t1"_s));
        // Only once the server had stored the completion.
        QCOMPARE(m_consumed.first().statusWritesBefore, 1);
        // A failed consumption does not undo the stage: both texts begin by saying it is done, and
        // the error's own message is appended to the second.
        QCOMPARE(notice(),
            fails
                ? u"Этап выполнен, но списание не проведено: Склад недоступен: организация не выбрана"_s
                : u"Этап выполнен: материалы списаны (2 мат.)"_s);
    }

    void deletion_data()
    {
        QTest::addColumn<QString>("orderId");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("with an order") << u"o1"_s << u"ORD-1024"_s << true;
        QTest::newRow("without an order") << QString() << QString() << true;
        QTest::newRow("cancelled") << u"o1"_s << u"ORD-1024"_s << false;
    }

    void deletion()
    {
        QFETCH(QString, orderId);
        QFETCH(QString, number);
        QFETCH(bool, confirm);
        Json extra { { "orderId", orderId } };
        // A null number makes the sheet fall back to "Задача" as its title and the dialog to a
        // dash in its text.
        if (number.isEmpty())
            extra["orderNumber"] = nullptr;
        serve(boardOf({ boardTask(u"t1"_s, u"PENDING"_s, u"PRODUCTION"_s, extra) }));
        start();
        // A screen that shows the order watches it.
        ProviderSubscription order;
        if (!orderId.isEmpty()) {
            order = m_app.container->listen(orderProvider(orderId), [](const auto &) {});
            // The first read has to be over before the count below is taken, or it could pass for
            // the reload caused by the deletion.
            QVERIFY(waitUntil(
                [this] { return !m_app.requests(u"GET"_s, u"/api/orders/o1"_s).isEmpty(); }));
        }
        const int orderReads = int(m_app.requests(u"GET"_s, u"/api/orders/o1"_s).size());
        openSheet(u"t1"_s);
        QCOMPARE(sheet()->title(), number.isEmpty() ? u"Задача"_s : number);
        choose(u"kanban-action-delete"_s);
        QVERIFY(waitUntil([this] { return dialog(); }));
        QCOMPARE(dialog()->title(), u"Удалить задачу?"_s);
        QCOMPARE(dialog()->text(),
            u"Задача по заказу "_s + (number.isEmpty() ? u"—"_s : number)
                + u" будет удалена без возможности восстановления."_s);
        QVERIFY(dialogButton(u"Отмена"_s));
        const int reads = int(boardReads().size());
        if (!confirm) {
            // Escape stands for backing out: the dialog closes, nothing is sent and the task is
            // not locked.
            QTest::keyClick(dialog(), Qt::Key_Escape);
            QVERIFY(waitUntil([this] { return !dialog(); }));
            QCoreApplication::processEvents();
            QVERIFY(deletions().isEmpty());
            QVERIFY(!screen()->isBusy(u"t1"_s));
            return;
        }
        dialogButton(u"Удалить"_s)->click();
        QVERIFY(waitUntil([this] { return notice() == u"Задача удалена"_s; }));
        QCOMPARE(deletions().size(), 1);
        QCOMPARE(deletions().first().path, u"/api/production/tasks/t1"_s);
        waitForReload(reads);
        // With no order id there is no order to refresh, so no order request may appear even after
        // the board has reloaded.
        if (orderId.isEmpty()) {
            QVERIFY(m_app.requests(u"GET"_s, u"/api/orders/o1"_s).isEmpty());
        } else {
            // A deletion also makes a watched order load again, since it lists a task that is
            // gone. The test asks for more requests than before, not for an exact number.
            QVERIFY(waitUntil(
                [&] { return m_app.requests(u"GET"_s, u"/api/orders/o1"_s).size() > orderReads; }));
        }
        // A successful deletion keeps the same 300 ms tail as a status change, though the board
        // has reloaded by now.
        QVERIFY(screen()->isBusy(u"t1"_s));
        advance(300);
        QVERIFY(!screen()->isBusy(u"t1"_s));
    }

    void truncationBanner_data()
    {
        QTest::addColumn<int>("tasks");
        QTest::addColumn<bool>("truncated");
        // 200 tasks, split evenly by truncationBanner(), give two columns of 100, long enough to
        // check that cards are built lazily.
        QTest::newRow("truncated") << 200 << true;
        QTest::newRow("whole") << 3 << false;
    }

    void truncationBanner()
    {
        QFETCH(int, tasks);
        QFETCH(bool, truncated);
        QList<Json> listed;
        // Odd numbers go to PENDING and even ones to IN_PROGRESS, so 200 tasks make 100 in each.
        for (int n = 0; n < tasks; ++n)
            listed.append(
                boardTask(u"t"_s + QString::number(n), n % 2 ? u"PENDING"_s : u"IN_PROGRESS"_s));
        serve(boardOf(listed, truncated));
        start();
        auto *banner = requireChild<Banner>(screen(), u"kanban-truncated"_s);
        // The banner exists in both cases and only its visibility changes, hence requireChild()
        // before the check.
        QCOMPARE(banner->isVisible(), truncated);
        if (!truncated)
            return;
        // The number in the text is the count of tasks received; the flag from the server carries
        // no number.
        QCOMPARE(banner->text(),
            u"Доска может быть неполной: показаны 200 задач(и) — остальные не поместились в "
            u"выборку "
            "или ещё не попали в офлайн-кэш. Откройте нужный заказ, чтобы увидеть его задачи целиком."_s);
        // Its action refreshes the board, once at a time.
        auto *refresh = requireChild<QPushButton>(banner, u"kanban-truncated-refresh"_s);
        const int reads = int(boardReads().size());
        refresh->click();
        // Checked right after the click, with no events processed between: the refresh state and
        // both disabled buttons must be set at once, so that a second click cannot start another
        // read.
        QVERIFY(screen()->isRefreshing());
        QVERIFY(!refresh->isEnabled());
        QVERIFY(!requireChild<QToolButton>(screen(), u"kanban-refresh"_s)->isEnabled());
        QVERIFY(requireChild<QProgressBar>(screen(), u"kanban-refreshing"_s)->isVisible());
        // The board stays while it reloads.
        QVERIFY(board()->isVisible());
        QVERIFY(waitUntil([this] { return !screen()->isRefreshing(); }));
        // Exactly one more read, which shows that the click did not refresh twice.
        QCOMPARE(boardReads().size(), reads + 1);
        QVERIFY(refresh->isEnabled());
        QVERIFY(!requireChild<QProgressBar>(screen(), u"kanban-refreshing"_s)->isVisible());
        // The columns make only the cards near the view.
        QVERIFY(column(u"PENDING"_s)->list()->builtCount() < 100);
        // The count covers the whole column, while the check above limits the cards built: the
        // number shown must not come from the widgets.
        QCOMPARE(column(u"PENDING"_s)->taskCount(), 100);
    }

    void widthRule_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("shared");
        // 900 and 901 sit on the two sides of the limit: at exactly 900 the columns still scroll.
        QTest::newRow("900") << 900 << false;
        QTest::newRow("901") << 901 << true;
        // The default 1280-px window beside the drawer.
        QTest::newRow("979") << 979 << true;
        QTest::newRow("1400") << 1400 << true;
        QTest::newRow("480") << 480 << false;
    }

    // The five columns share a board wider than 900 px, else take 300 px each and scroll; at
    // every width each title reads whole, under its icon and count where it has no room beside
    // them.
    void widthRule()
    {
        QFETCH(int, width);
        QFETCH(bool, shared);
        Json served = boardOf({ boardTask(u"t1"_s, u"PENDING"_s) });
        // A task with an unknown status brings up the fifth column, the most crowded board.
        served["REVIEW"] = Json::array({ boardTask(u"r1"_s, u"REVIEW"_s) });
        serve(served);
        start();
        // The shell around the page changes with the window's width: aim again until it fits.
        for (int attempt = 0; attempt < 4 && board()->width() != width; ++attempt) {
            // Changes the window by what the board lacks: with a 1280-px window and a 979-px
            // board, aiming at 900 gives 1280 + 900 - 979 = 1201. If the shell then changes its
            // own width, the next round corrects the difference.
            m_app.view->resize(m_app.view->width() + width - board()->width(), 700);
            // The result is ignored on purpose, as a miss only leads to another attempt; the
            // comparison after the loop decides.
            waitUntil([&] { return board()->width() == width; }, 500);
        }
        QCOMPARE(board()->width(), width);
        QCoreApplication::processEvents();
        const QList<KanbanColumn *> columns = board()->columns();
        QCOMPARE(columns.size(), 5);
        int sum = 0;
        for (KanbanColumn *shown : columns) {
            if (!shared)
                QCOMPARE(shown->width(), 300);
            else
                QVERIFY(qAbs(shown->width() - width / 5) <= 4);
            sum += shown->width();
        }
        // Unshared, five columns of 300 px make 1500 whatever the board's width, and that is more
        // than the 480 or 900 px available, so the horizontal bar must have a range.
        QCOMPARE(sum, shared ? width : 1500);
        QCOMPARE(board()->horizontalScrollBar()->maximum() > 0, !shared);
        // One header shape for the board.
        for (KanbanColumn *shown : columns)
            QCOMPARE(shown->headerStacked(), columns.first()->headerStacked());
        for (KanbanColumn *shown : columns) {
            auto *title = requireChild<QLabel>(shown, u"kanban-column-title"_s);
            // The accessible name holds the full title, so equal texts mean that the label was not
            // shortened with an ellipsis.
            QCOMPARE(title->text(), title->accessibleName());
            // A title may wrap between words but not inside one, so each word alone has to fit the
            // label's width.
            for (const QString &word : title->text().split(u' ', Qt::SkipEmptyParts))
                QVERIFY2(
                    title->fontMetrics().horizontalAdvance(word) <= title->contentsRect().width(),
                    qPrintable(title->text()));
            // Inside the column, clear of the count.
            const QRect titleBox(title->mapTo(shown, QPoint(0, 0)), title->size());
            QVERIFY(shown->rect().contains(titleBox));
            auto *count = requireChild<QWidget>(shown, u"kanban-column-count"_s);
            QVERIFY(!titleBox.intersects(QRect(count->mapTo(shown, QPoint(0, 0)), count->size())));
        }
    }

    void cardTexts_data()
    {
        QTest::addColumn<Json>("extra");
        QTest::addColumn<QString>("planned");
        QTest::addColumn<int>("progressBar"); // permille shown, -1 for none
        // Local midnight in Minsk, stored in UTC: the local day.
        QTest::newRow("zoned midnight")
            << Json { { "plannedDate", "2025-03-04T21:00:00.000Z" }, { "progress", 50 } }
            << u"План: 05.03.2025"_s << 500;
        // A date without a zone is taken as local and keeps its day. Zero progress shows no bar.
        QTest::newRow("without a zone")
            << Json { { "plannedDate", "2025-03-05T00:00:00.000" }, { "progress", 0 } }
            << u"План: 05.03.2025"_s << -1;
        // Finished work shows no bar either, so it appears only between the two ends.
        QTest::newRow("no date, done") << Json { { "progress", 100 } } << QString() << -1;
    }

    void cardTexts()
    {
        QFETCH(Json, extra);
        QFETCH(QString, planned);
        QFETCH(int, progressBar);
        extra["processName"] = "Полировка";
        extra["assigneeName"] = "Сидоров Пётр";
        serve(boardOf({ boardTask(u"t1"_s, u"PENDING"_s, u"PRODUCTION"_s, extra) }));
        start();
        KanbanTaskCard *shown = card(u"t1"_s);
        QVERIFY(shown);
        const QStringList texts = labelTexts(shown);
        QVERIFY2(texts.contains(u"ORD-1024"_s), qPrintable(texts.join(u'|')));
        QVERIFY(texts.contains(u"Петрова Анна"_s));
        QVERIFY(texts.contains(u"Полировка"_s));
        QVERIFY(texts.contains(u"Сидоров Пётр"_s));
        auto *date = shown->findChild<QLabel *>(u"kanban-card-planned"_s);
        // A missing label counts as an empty text, so the row without a date expects no label or
        // an empty one.
        QCOMPARE(date ? date->text() : QString(), planned);
        auto *bar = shown->findChild<QProgressBar *>(u"kanban-card-progress"_s);
        // A missing bar reads as -1, which no shown value can equal; 0 would not tell an empty bar
        // from none.
        QCOMPARE(bar ? bar->value() : -1, progressBar);
        QVERIFY(!requireChild<QProgressBar>(shown, u"kanban-card-busy"_s)->isVisible());
    }

    // At 1280 × 720 a long process or name wraps on its card, which grows: nothing is cut to
    // "Распиловка и п…" while there is room below.
    void longCardTextsWrap()
    {
        Json extra { { "processName", "Распиловка и полировка гранитной плиты" },
            { "assigneeName", "Монтаж на кладбище: бригада Сидорова Петра" } };
        serve(boardOf({ boardTask(u"t1"_s, u"PENDING"_s, u"PRODUCTION"_s, extra) }));
        start();
        m_app.view->resize(1280, 720);
        QVERIFY(waitUntil([&] { return card(u"t1"_s) && card(u"t1"_s)->isVisible(); }));
        KanbanTaskCard *shown = card(u"t1"_s);
        QCoreApplication::processEvents();
        for (const char *name : { "kanban-card-number", "kanban-card-customer",
                 "kanban-card-process", "kanban-card-assignee" }) {
            auto *label = requireChild<QLabel>(shown, name);
            QCOMPARE(label->text(), label->accessibleName());
            // heightForWidth() is the height the wrapped text needs at the label's present width;
            // anything less would cut off its last lines.
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), name);
            QVERIFY2(shown->rect().contains(QRect(label->mapTo(shown, QPoint()), label->size())),
                name);
        }
        auto *process = requireChild<QLabel>(shown, "kanban-card-process");
        // Makes sure that the sample is really too long for one line at this width. Without it the
        // test would pass with a text that needs no wrapping.
        QVERIFY(process->fontMetrics().horizontalAdvance(process->text()) > process->width());
        QVERIFY(process->height() >= 2 * process->fontMetrics().height());
    }

    // A long column under the floating "Новая задача": scrolled to its end, its last card
    // stands whole above the button.
    void lastCardClearOfTheFloatingButton()
    {
        // Twenty cards, c0 to c19, make the column longer than the window, so its end lies outside
        // the view at first.
        QList<Json> done;
        for (int i = 0; i < 20; ++i)
            done += boardTask(u"c%1"_s.arg(i), u"COMPLETED"_s);
        serve(boardOf(done));
        start();
        m_app.view->resize(1280, 720);
        QVERIFY(waitUntil([&] { return card(u"c0"_s) && card(u"c0"_s)->isVisible(); }));
        auto *list = requireChild<LazyColumn>(column(u"COMPLETED"_s), u"kanban-column-list"_s);
        // Cards are built as they come near the view, and building them can change the scroll
        // range, so the bar is sent to its current maximum again and again until the last card
        // exists.
        QVERIFY(waitUntil([&] {
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
            return list->builtCount() == list->itemCount() && card(u"c19"_s);
        }));
        QCoreApplication::processEvents();
        // Once more after the events, because a late layout may have moved the end.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        auto *create = requireChild<QPushButton>(screen(), u"kanban-create"_s);
        QVERIFY(create->isVisible());
        // The button and the card have different parents, so both are mapped to the view's
        // coordinates before they are compared.
        const QRect button(create->mapTo(m_app.view.get(), QPoint()), create->size());
        KanbanTaskCard *last = card(u"c19"_s);
        const QRect shown(last->mapTo(m_app.view.get(), QPoint()), last->size());
        // The card must lie wholly inside the list's viewport; otherwise being above the button
        // could merely mean that it is cut off.
        QVERIFY(list->viewport()->rect().contains(
            QRect(last->mapTo(list->viewport(), QPoint()), last->size())));
        QVERIFY2(shown.bottom() < button.top(),
            qPrintable(u"%1 / %2"_s.arg(shown.bottom()).arg(button.top())));
    }

    void loadFailure()
    {
        // Takes the place of the handler from init(), so it has to be registered after init() and
        // before the app starts. A plain start() would wait for a board that does not appear here.
        m_app.backend->on(u"GET"_s, u"/api/production/kanban"_s,
            FakeReply::json(Json { { "message", "Forbidden" } }, 403));
        AppScreenFixture::Options options;
        options.routes = AppScreenFixture::barePages({ u"tasks-create"_s });
        m_app.start(u"/tasks/kanban"_s, options);
        QVERIFY(waitUntil([this] {
            auto *state = screen() ? screen()->findChild<StateView *>(u"kanban-state"_s) : nullptr;
            return state && state->isVisible() && state->state() == StateView::State::Error;
        }));
        auto *state = requireChild<StateView>(screen(), u"kanban-state"_s);
        // The title is the client's own text for 403, not the server's "Forbidden".
        QCOMPARE(state->title(), u"Нет доступа к задачам"_s);
        QVERIFY(!board()->isVisible());

        // Retry reloads; the failure stays on screen meanwhile, then the board replaces it.
        m_app.backend->on(u"GET"_s, u"/api/production/kanban"_s,
            FakeReply::json(boardOf({ boardTask(u"t1"_s, u"PENDING"_s) })));
        state->retryButton()->click();
        QVERIFY(screen()->isRefreshing());
        QVERIFY(state->isVisible());
        // A retry does not fall back to the loading state: the error stays readable until there is
        // a board to show.
        QCOMPARE(state->state(), StateView::State::Error);
        QVERIFY(waitUntil([this] { return board()->isVisible() && card(u"t1"_s); }));
        QVERIFY(!state->isVisible());

        // The floating button opens a new task form.
        QTest::mouseClick(requireChild<QPushButton>(screen(), u"kanban-create"_s), Qt::LeftButton);
        QVERIFY(
            waitUntil([this] { return m_app.view->findChild<QWidget *>(u"tasks-create-page"_s); }));
        QCOMPARE(m_app.router->location(), u"/tasks/create"_s);
    }

    // Checks the rule behind the rows of the action sheet at its edges: no skipping from the queue
    // to completion, no reopening of a completed task, no move to the same status, and only the
    // queue for a status outside the table.
    void transitionsTable()
    {
        QVERIFY(kanbanCanTransition(u"PENDING"_s, u"IN_PROGRESS"_s));
        QVERIFY(!kanbanCanTransition(u"PENDING"_s, u"COMPLETED"_s));
        QVERIFY(!kanbanCanTransition(u"COMPLETED"_s, u"PENDING"_s));
        QVERIFY(!kanbanCanTransition(u"PAUSED"_s, u"PAUSED"_s));
        QVERIFY(kanbanCanTransition(u"REVIEW"_s, u"PENDING"_s));
        QVERIFY(!kanbanCanTransition(u"REVIEW"_s, u"IN_PROGRESS"_s));
        QVERIFY(!kanbanCanTransition(u"REVIEW"_s, u"REVIEW"_s));
    }
};

LAPIDOR_TEST_MAIN(TestKanbanScreen)
} // namespace tst_kanban_screen
#include "tst_kanban_screen.moc"
