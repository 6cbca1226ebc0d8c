/*
 * Drives the deadline violations report through the app's own screens, with a faked HTTP backend,
 * a fake clock and an orders repository whose answers a test can hold back. A test registers its
 * replies, starts the app on the task hub, clicks through to the report and compares the texts of
 * its cards, rows and warning line. The counts in those texts follow from the task dates and the
 * clock set in init. Order statuses arrive apart from the task list, so the report can be checked
 * both before and after they are known. Cleanup releases held reads before it stops the app.
 */
#include "core/network/backend_api_exception.h"
#include "core/widgets/expansion_card.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_header.h"
#include "core/widgets/state_view.h"
#include "features/orders/data/orders_providers.h"
#include "features/tasks/data/tasks_providers.h"
#include "features/tasks/presentation/task_violations_screen.h"
#include "features/tasks/presentation/tasks_screen.h"
#include "support/app_screen_fixture.h"
#include "support/fake_orders_repository.h"
#include "support/queued_work.h"
#include "support/widget_helpers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <ctime>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_task_violations {

namespace {

// Orders whose reads wait until the test lets them answer, counting how many wait at once.
class HeldOrders final : public FakeOrdersRepository
{
public:
    // Looked at when a read begins: clearing it lets later reads through but leaves those already
    // in waiting suspended until answerNext completes them.
    bool hold = false;
    QSet<QString> cancelled;
    // Checked before the status is built, so an id that is also in cancelled throws and its status
    // stays unknown to the caller.
    QSet<QString> failing;
    int inFlight = 0;
    int mostInFlight = 0;
    QList<Completer<void>> waiting;

    // The id is taken by value because the coroutine can suspend and outlive the caller's string.
    // The count goes up before the wait and down ahead of the throw, so a failed read frees its
    // place too. With three reads held and one of them answered, inFlight is 2 and mostInFlight
    // stays 3.
    QCoro::Task<Order> getOrder(QString id) override
    {
        readOrders.append(id);
        mostInFlight = std::max(mostInFlight, ++inFlight);
        if (hold) {
            // The list keeps a copy, and completing that copy resumes this coroutine, so the two
            // share one state.
            Completer<void> answer;
            waiting.append(answer);
            co_await answer.future();
        }
        --inFlight;
        if (failing.contains(id))
            throw BackendApiException(404, u"{\"message\":\"Заказ не найден\"}"_s);
        Order order;
        order.id = id;
        order.orderNumber = u"N-"_s + id;
        order.status = cancelled.contains(id) ? OrderStatus::cancelled : OrderStatus::producing;
        co_return order;
    }

    void answerNext()
    {
        // Answers in the order the reads began. The completer leaves the list before it is
        // completed, so a read started as a result can append itself.
        if (!waiting.isEmpty())
            waiting.takeFirst().complete();
    }
};

// A task document as the server sends it; dates local, empty for none.
Json serverTask(const QString &id, const QString &assignee, const QString &status,
    const QString &planned, const QString &completed = {}, const QString &orderId = u"o1"_s)
{
    Json task { { "id", id }, { "orderId", orderId }, { "type", "INSTALLATION" },
        { "stage", "PENDING" }, { "status", status }, { "assigneeName", assignee },
        { "order", { { "orderNumber", "N-" + orderId.toStdString() } } },
        { "createdAt", "2024-01-05T09:00:00Z" }, { "updatedAt", "2024-01-06T09:00:00Z" } };
    // A missing date is left out of the document instead of being sent as empty text.
    if (!planned.isEmpty())
        task["plannedDate"] = planned;
    if (!completed.isEmpty())
        task["completedAt"] = completed;
    return task;
}

Json items(const QList<Json> &documents)
{
    Json list = Json::array();
    for (const Json &document : documents)
        list.push_back(document);
    return Json { { "items", std::move(list) } };
}

} // namespace

class TestTaskViolations : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    std::shared_ptr<HeldOrders> m_orders;

    void serveTasks(const QList<Json> &tasks)
    {
        m_app.backend->on(u"GET"_s, "/api/production/tasks", FakeReply::json(items(tasks)));
    }

    void serveInstallations(const FakeReply &reply)
    {
        m_app.backend->on(u"GET"_s, "/api/installations", reply);
    }

    void start(const QString &role = u"MANAGER"_s)
    {
        // The override has to be in the options before the app starts, because the screens get the
        // repository from the container. An empty role stands for a signed-out user.
        AppScreenFixture::Options options;
        options.role = role;
        options.overrides.push_back(ordersRepositoryProvider.overrideWithValue(
            std::shared_ptr<OrdersRepository>(m_orders)));
        m_app.start(u"/tasks"_s, options);
        settle();
    }

    void settle()
    {
        runQueuedWork(m_app.clock.get());
    }

    TasksScreen *hub() const { return m_app.view->findChild<TasksScreen *>(); }
    TaskViolationsScreen *report() const { return m_app.view->findChild<TaskViolationsScreen *>(); }

    // Opens the report from the hub and waits for the task list.
    TaskViolationsScreen *openReport()
    {
        // Failures end in qFatal because QVERIFY can return only from a void function. The wait
        // needs the state view to hide, which a failed list does not bring about; taskListFailure
        // therefore clicks the button itself.
        QTest::mouseClick(requireChild<QPushButton>(hub(), u"tasks-violations"_s), Qt::LeftButton);
        settle();
        TaskViolationsScreen *screen = report();
        if (!screen)
            qFatal("the report did not open");
        if (!waitUntil([screen] {
                return !requireChild<StateView>(screen, u"violations-state"_s)->isVisibleTo(screen);
            }))
            qFatal("the task list did not come");
        settle();
        return screen;
    }

    ExpansionCard *tile(const QString &name) const
    {
        // Gives null when the report has no such card, which tests use to check absence.
        return report()->findChild<ExpansionCard *>(name);
    }

    QString warning() const
    {
        // A hidden label counts as no warning, whatever text it holds.
        auto *label = requireChild<QLabel>(report(), u"violations-warning"_s);
        return label->isVisibleTo(report()) ? label->text() : QString();
    }

    int requestsFor(const QString &path) const
    {
        return int(m_app.backend->requests(u"GET"_s, path).size());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Calendar days are local: a zone with daylight saving.
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library read the new TZ value; a zone loaded earlier could otherwise stay in
        // use.
        tzset();
    }

    void init()
    {
        // Noon on 15 March 2024 is today for these tests, so a task planned for 10 March is 5 days
        // overdue. The empty installations reply is a default, needed because the report also asks
        // for the calendar and cleanup rejects unexpected requests.
        m_app.init(DateTime::local(2024, 3, 15, 12, 0));
        m_orders = std::make_shared<HeldOrders>();
        serveInstallations(FakeReply::json(items({})));
    }

    void cleanup()
    {
        if (m_orders) {
            // A test that stopped early can leave reads suspended. Hold is cleared first so that
            // reads started while draining pass straight through, and settling after each answer
            // lets them start before the list is looked at again.
            m_orders->hold = false;
            while (!m_orders->waiting.isEmpty()) {
                m_orders->answerNext();
                settle();
            }
        }
        if (m_app.backend)
            QCOMPARE(m_app.backend->unexpectedRequests(), QStringList());
        m_app.stop();
        m_orders.reset();
    }

    void hubOffersReportToManagers_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("offered");
        QTest::newRow("admin") << u"ADMIN"_s << true;
        QTest::newRow("manager") << u"MANAGER"_s << true;
        QTest::newRow("foreman") << u"FOREMAN"_s << false;
        QTest::newRow("worker") << u"WORKER"_s << false;
        QTest::newRow("signed out") << QString() << false;
    }

    void hubOffersReportToManagers()
    {
        QFETCH(QString, role);
        QFETCH(bool, offered);

        serveTasks({});
        start(role);
        QVERIFY(hub());
        QVERIFY(requireChild<QPushButton>(hub(), u"tasks-kanban"_s)->isVisibleTo(hub()));
        QVERIFY(requireChild<QPushButton>(hub(), u"tasks-routes"_s)->isVisibleTo(hub()));
        // The button exists for each role; just its visibility differs, so it is found first and
        // then checked.
        auto *button = requireChild<QPushButton>(hub(), u"tasks-violations"_s);
        QCOMPARE(button->isVisibleTo(hub()), offered);
        QCOMPARE(button->text(), u"Нарушения сроков"_s);
        QVERIFY(!button->icon().isNull());
        if (!offered)
            return;

        // The report opens over the hub, with no route of its own, and goes on back.
        TaskViolationsScreen *screen = openReport();
        QCOMPARE(m_app.router->location(), u"/tasks"_s);
        QCOMPARE(requireChild<QLabel>(screen, u"violations-empty"_s)->text(),
            u"Этапов с плановой датой нет."_s);
        QTest::mouseClick(screen->findChild<PageHeader *>()->backButton(), Qt::LeftButton);
        settle();
        // The widget itself must be gone: report() would still find a hidden one.
        QVERIFY(!report());
    }

    // Choosing a period recomputes the report from the tasks at hand.
    void chipsRecomputeWithoutRequest()
    {
        // Task a is 2 days late in March, b is 1 day late in February, and c is on time on 20
        // February. The leading blank in b's name must not make a second group, since the February
        // counts need b and c on one card.
        serveTasks({
            serverTask(u"a"_s, u"Иван"_s, u"COMPLETED"_s, u"2024-03-04T09:00:00.000"_s,
                u"2024-03-06T10:00:00.000"_s),
            serverTask(u"b"_s, u" Иван"_s, u"COMPLETED"_s, u"2024-02-05T09:00:00.000"_s,
                u"2024-02-06T10:00:00.000"_s),
            serverTask(u"c"_s, u"Иван"_s, u"COMPLETED"_s, u"2024-02-20T09:00:00.000"_s,
                u"2024-02-20T17:00:00.000"_s),
        });
        start();
        TaskViolationsScreen *screen = openReport();
        QCOMPARE(requireChild<QLabel>(screen, u"violations-note"_s)->text(),
            u"Опоздания — по завершённым за период; просрочки — на сегодня. Этапы отменённых "
            u"заказов в просрочки не входят."_s);
        const int requests = m_app.backend->requestCount();

        struct Step
        {
            QString chip;
            QString subtitle;
        };
        // thisMonth holds just a, so 0 of 1 is on time. lastMonth holds b and c, 1 of 2. last30
        // reaches back to c but not to b, finished on 6 February, so it joins a and c. Returning
        // to thisMonth shows that the earlier choices leave nothing behind.
        const QList<Step> steps {
            { u"thisMonth"_s, u"нарушений 1 · дней опоздания 2 · в срок 0%"_s },
            { u"lastMonth"_s, u"нарушений 1 · дней опоздания 1 · в срок 50%"_s },
            { u"last30"_s, u"нарушений 1 · дней опоздания 2 · в срок 50%"_s },
            { u"thisMonth"_s, u"нарушений 1 · дней опоздания 2 · в срок 0%"_s },
        };
        for (const Step &step : steps) {
            auto *chip = requireChild<QAbstractButton>(screen, u"violations-period-"_s + step.chip);
            QTest::mouseClick(chip, Qt::LeftButton);
            settle();
            QVERIFY(chip->isChecked());
            QCOMPARE(tile(u"violations-Иван"_s)->subtitle(), step.subtitle);
        }
        QCOMPARE(m_app.backend->requestCount(), requests);

        // The late completion's row.
        ExpansionCard *card = tile(u"violations-Иван"_s);
        // The last step chose thisMonth, so task a alone is listed: planned for the 4th, done on
        // the 6th, +2 days.
        card->setExpanded(true);
        settle();
        const QList<ListTile *> rows = card->findChildren<ListTile *>();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]->title(), u"N-o1 · Установка"_s);
        QCOMPARE(rows[0]->subtitle(), u"Сделан с опозданием, +2 дн."_s);
    }

    // Overdue tasks of cancelled orders show until the orders are known, then leave the report;
    // at most six orders are read at a time, each once.
    void cancelledOrdersLeaveWhenKnown()
    {
        QList<Json> tasks;
        // Nine open tasks at 5 days each give the 45 days below. t9 shares o1 with t1, so eight
        // orders need reading. The completed task on o9 was done on its planned day: it supplies
        // the 100% and, not being overdue, needs no order.
        for (int i = 1; i <= 8; ++i) {
            tasks += serverTask(u"t%1"_s.arg(i), u"Пётр"_s, u"PENDING"_s,
                u"2024-03-10T09:00:00.000"_s, {}, u"o%1"_s.arg(i));
        }
        tasks += serverTask(
            u"t9"_s, u"Пётр"_s, u"IN_PROGRESS"_s, u"2024-03-10T09:00:00.000"_s, {}, u"o1"_s);
        tasks += serverTask(u"done"_s, u"Пётр"_s, u"COMPLETED"_s, u"2024-03-10T09:00:00.000"_s,
            u"2024-03-10T12:00:00.000"_s, u"o9"_s);
        serveTasks(tasks);
        m_orders->hold = true;
        m_orders->cancelled = { u"o1"_s };
        start();
        openReport();

        QCOMPARE(warning(), u"Статусы заказов загружаются — просрочки отменённых пока видны."_s);
        QCOMPARE(tile(u"violations-Пётр"_s)->subtitle(),
            u"нарушений 9 · дней опоздания 45 · в срок 100%"_s);
        // Settling again after six reads are waiting gives a seventh the chance to appear while
        // two orders are still unread.
        QVERIFY(waitUntil([this] { return m_orders->waiting.size() == 6; }));
        settle();
        QCOMPARE(m_orders->waiting.size(), 6);
        while (!m_orders->waiting.isEmpty()) {
            m_orders->answerNext();
            settle();
            QVERIFY(m_orders->mostInFlight <= 6);
        }
        QCOMPARE(m_orders->mostInFlight, 6);
        // Sorted, as the order of reads does not matter here. The exact list shows o1 read once
        // despite its two tasks and o9 not at all.
        QStringList read = m_orders->readOrders;
        read.sort();
        QCOMPARE(read.join(u','), u"o1,o2,o3,o4,o5,o6,o7,o8"_s);

        QCOMPARE(warning(), QString());
        // With o1 cancelled, t1 and t9 leave: 7 tasks at 5 days make 35. The share on time comes
        // from the completed task and stays.
        QCOMPARE(tile(u"violations-Пётр"_s)->subtitle(),
            u"нарушений 7 · дней опоздания 35 · в срок 100%"_s);
        QCOMPARE(requestsFor(u"/api/production/tasks"_s), 1);
    }

    void unreadOrdersNamed()
    {
        serveTasks({
            serverTask(u"t1"_s, u"Пётр"_s, u"PENDING"_s, u"2024-03-10T09:00:00.000"_s, {}, u"o1"_s),
            serverTask(u"t2"_s, u"Пётр"_s, u"PENDING"_s, u"2024-03-12T09:00:00.000"_s, {}, u"o2"_s),
            serverTask(u"t3"_s, u"Анна"_s, u"PENDING"_s, u"2024-03-14T09:00:00.000"_s, {}, u"o3"_s),
        });
        // o1 fails, so its cancellation is not learned and t1 stays: its 5 days and the 3 of t2
        // make 8. o3 reads as cancelled, which removes the only task of Анна and with it her card.
        // Nobody completed a task, so the subtitle has no share on time.
        m_orders->failing = { u"o1"_s, u"o2"_s };
        m_orders->cancelled = { u"o1"_s, u"o3"_s };
        start();
        openReport();
        QVERIFY(waitUntil([this] { return warning().startsWith(u"Не прочитано"_s); }));
        QCOMPARE(
            warning(), u"Не прочитано заказов: 2 — их просрочки видны, даже если заказ отменён."_s);
        QCOMPARE(tile(u"violations-Пётр"_s)->subtitle(), u"нарушений 2 · дней опоздания 8"_s);
        QVERIFY(!tile(u"violations-Анна"_s));
    }

    // The calendar's part: an error row, its tile, or nothing; the task report stays.
    void calendarPart_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<Json>("answer");
        QTest::addColumn<bool>("errorRow");
        QTest::addColumn<QString>("subtitle");

        // The move was made on 12 March, inside the period, and its new date, the 20th, is still
        // ahead: one move, no violation. The open measurement of the 11th is 4 days overdue on the
        // 15th, while the done installation of the same day counts for nothing.
        const Json moved { { "id", "i1" }, { "scheduledDate", "2024-03-20T09:00:00.000" },
            { "status", "planned" },
            { "reschedules",
                { { { "from", "2024-03-12T09:00:00.000" }, { "to", "2024-03-20T09:00:00.000" },
                    { "at", "2024-03-12T15:00:00.000" }, { "reason", "дождь" } } } } };
        const Json overdue { { "id", "i2" }, { "scheduledDate", "2024-03-11T09:00:00.000" },
            { "type", "measurement" } };
        const Json done { { "id", "i3" }, { "scheduledDate", "2024-03-11T09:00:00.000" },
            { "status", "done" } };
        QTest::newRow("not read") << 500 << Json { { "message", "down" } } << true << QString();
        QTest::newRow("a move in the period")
            << 200 << items({ moved }) << false << u"нарушений 0 · переносов 1"_s;
        QTest::newRow("overdue and moved") << 200 << items({ done, overdue, moved }) << false
                                           << u"нарушений 1 · дней опоздания 4 · переносов 1"_s;
        QTest::newRow("nothing to show") << 200 << items({ done }) << false << QString();
    }

    void calendarPart()
    {
        QFETCH(int, status);
        QFETCH(Json, answer);
        QFETCH(bool, errorRow);
        QFETCH(QString, subtitle);

        serveInstallations(FakeReply::json(answer, status));
        serveTasks({});
        start();
        TaskViolationsScreen *screen = openReport();
        QVERIFY(waitUntil([this] { return requestsFor(u"/api/installations"_s) == 1; }));
        // The answer is read after the request lands: wait until the calendar's part is known.
        QVERIFY(waitUntil(
            [this] { return !m_app.container->read(installationsProvider).isLoading(); }));
        settle();

        QCOMPARE(requireChild<QLabel>(screen, u"violations-empty"_s)->text(),
            u"Этапов с плановой датой нет."_s);
        auto *error = screen->findChild<ListTile *>(u"violations-installations-error"_s);
        QCOMPARE(error != nullptr, errorRow);
        if (error)
            QCOMPARE(error->title(), u"Монтажи календаря не прочитаны"_s);
        ExpansionCard *card = tile(u"violations-installations"_s);
        QCOMPARE(card ? card->subtitle() : QString(), subtitle);
        if (!card)
            return;
        QCOMPARE(card->title(), u"Монтажи календаря"_s);
        card->setExpanded(true);
        settle();
        // The overdue measurement gets a row; a move raises the count in the subtitle without
        // adding one.
        QStringList rows;
        for (const ListTile *row : card->findChildren<ListTile *>())
            rows += row->title() + u" / "_s + row->subtitle();
        QCOMPARE(rows.join(u'\n'),
            subtitle.contains(u"дней"_s) ? u"без заказа · Замер / Просрочен, не сделан, +4 дн."_s
                                         : QString());
    }

    // A failed task list replaces the report until a retry brings it.
    void taskListFailure()
    {
        // The first request gets a 403 and the retry an empty list. The final count of 2 shows
        // that the retry asked the server again and that nothing else did.
        m_app.backend->onSequence(u"GET"_s, "/api/production/tasks",
            { FakeReply::json(Json { { "message", "no" } }, 403), FakeReply::json(items({})) });
        start();
        QTest::mouseClick(requireChild<QPushButton>(hub(), u"tasks-violations"_s), Qt::LeftButton);
        auto *state = requireChild<StateView>(report(), u"violations-state"_s);
        QVERIFY(waitUntil([state] { return state->state() == StateView::State::Error; }));
        QCOMPARE(state->title(), u"Задачи не загрузились"_s);
        QVERIFY(!requireChild<QWidget>(report(), u"violations-list"_s)->isVisibleTo(report()));
        QTest::mouseClick(state->retryButton(), Qt::LeftButton);
        QVERIFY(waitUntil([this, state] { return !state->isVisibleTo(report()); }));
        settle();
        QCOMPARE(requestsFor(u"/api/production/tasks"_s), 2);
        QVERIFY(requireChild<QLabel>(report(), u"violations-empty"_s)->isVisibleTo(report()));
    }
};

LAPIDOR_TEST_MAIN(TestTaskViolations)
} // namespace tst_task_violations
#include "tst_task_violations.moc"
