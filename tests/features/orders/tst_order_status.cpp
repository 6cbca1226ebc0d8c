/*
 * Drives the order status dialog and the production stages card as live widgets and checks what
 * the user sees against what reaches the data layer. A provider container swaps in an in-memory
 * orders repository, scripted follow-ups, a loopback backend for payment reads and a virtual
 * clock, so one click can be traced from widget to recorded call. A test seeds the stored order,
 * opens the dialog or card, clicks, drains queued work and then compares recorded writes, read
 * counts and the snack bar text. Time passes for notices and held writes when a test advances the
 * clock. The container, window and script are rebuilt before each test and torn down after it in a
 * fixed order.
 */
#include "core/network/backend_api_client_provider.h"
#include "core/network/backend_api_exception.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/utils/errors.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/overlay_layer.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/user_error_text.h"
#include "features/orders/data/order_payments.h"
#include "features/orders/data/order_workflow_providers.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/presentation/order_stages_card.h"
#include "features/orders/presentation/order_status_dialog.h"
#include "support/backend_database_fixture.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_orders_repository.h"
#include "support/no_retry.h"
#include "support/queued_work.h"
#include "support/widget_helpers.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_order_status {

namespace {

const QString token = u"access-1"_s;
// The text shown when a move into production is refused. Both the first and the second reading of
// the payments must end in exactly this notice.
const QString noPrepayment = u"Нельзя в производство без предоплаты — сначала добавьте платёж."_s;

// Orders built here share the id "o1", which the payment rows and the repository lookups also use.
// Creation and update times are fixed and equal, so nothing depends on the day of the run.
Order statusOrder(OrderStatus status, double progress = 0, const QString &currency = u"BYN"_s)
{
    Order o;
    o.id = u"o1"_s;
    o.orderNumber = u"ORD-2026-0141"_s;
    o.customerId = u"c1"_s;
    o.status = status;
    o.progress = progress;
    o.currency = currency;
    o.createdAt = DateTime::utc(2026, 1, 10, 9);
    o.updatedAt = o.createdAt;
    return o;
}

// The defaults give a row that counts as a prepayment: COMPLETED and in BYN, the default currency
// of statusOrder. A test overrides one of them to make the row stop counting.
Json paymentRow(const QString &id, double amount, const QString &status = u"COMPLETED"_s,
    const QString &currency = u"BYN"_s)
{
    return Json { { "id", id }, { "orderId", "o1" }, { "amount", amount }, { "method", "CASH" },
        { "status", status }, { "currency", currency }, { "reference", nullptr },
        { "paidAt", "2026-01-12T08:00:00.000Z" }, { "createdAt", "2026-01-12T08:00:00.000Z" },
        { "updatedAt", "2026-01-12T08:00:00.000Z" } };
}

// The total equals the number of rows sent, so the reply describes a complete list, including an
// empty one with total 0.
FakeReply paymentsReply(const Json &rows)
{
    return FakeReply::json(Json { { "items", rows }, { "total", rows.size() } });
}

QCoro::Task<bool> onlineForStatusTests()
{
    co_return true;
}

// The order writes of the dialog and the card, on top of the in-memory repository; a write
// can be held for a second of virtual time or made to fail.
class StatusOrdersRepository : public FakeOrdersRepository
{
public:
    struct StatusCall
    {
        QString id;
        OrderStatus status;
    };
    struct ProgressCall
    {
        QString id;
        QString stage;
        double percent;
    };
    // Calls are recorded on entry, before any delay or failure, so the size counts attempts and
    // not successful writes. A refused write followed by a good one gives 2.
    QList<StatusCall> statusCalls;
    QList<ProgressCall> progressCalls;
    // A null exception pointer means the write succeeds. A test can set or clear it between two
    // clicks, because it is read at each call.
    std::exception_ptr statusFailure;
    std::exception_ptr progressFailure;
    // Null lets writes finish without a wait. When it holds the fixture's clock, each write stays
    // suspended until the test advances virtual time by a second.
    std::shared_ptr<FakeClock> holdWrites;

    // Records, waits, fails or stores, in that order. The parameters are taken by value so that
    // they live in the coroutine frame across the wait.
    QCoro::Task<Order> updateStatus(QString id, OrderStatus status) override
    {
        statusCalls.append({ id, status });
        if (holdWrites)
            co_await holdWrites->delay(1s);
        // Thrown before the store below, so a failed write leaves the order as it was and the
        // refresh that follows shows the old status.
        if (statusFailure)
            std::rethrow_exception(statusFailure);
        // An id that was never stored gives a default-constructed order here, so tests that let a
        // write through put "o1" into stored first.
        Order order = stored.value(id);
        order.status = status;
        stored.insert(id, order);
        co_return order;
    }

    // Follows the same steps as updateStatus. The stage name is only recorded for the test to
    // compare; the order itself keeps just the percent, as its progress.
    QCoro::Task<Order> updateProgress(QString id, QString stage, double percent) override
    {
        progressCalls.append({ id, stage, percent });
        if (holdWrites)
            co_await holdWrites->delay(1s);
        if (progressFailure)
            std::rethrow_exception(progressFailure);
        Order order = stored.value(id);
        order.progress = percent;
        stored.insert(id, order);
        co_return order;
    }
};

// What the production and stock follow-ups answer, and how often they were asked.
struct FollowUpScript
{
    int launches = 0;
    int consumptions = 0;
    int releases = 0;
    // Holds the id from the latest consumption call only, and is empty while none was made.
    QString consumedOrderId;
    // Like the repository's failures, a null pointer means the follow-up returns its scripted
    // result. The call counter goes up in either case.
    std::exception_ptr launchFailure;
    std::exception_ptr consumeFailure;
    std::exception_ptr releaseFailure;
    ProductionLaunchResult launchResult;
    MaterialConsumptionResult consumeResult;
    ReserveReleaseResult releaseResult;
};

// The script is passed by value so the coroutine frame shares ownership of it. A lambda that was
// itself a coroutine would keep its captures in the lambda object, which may be gone when the body
// resumes.
QCoro::Task<ProductionLaunchResult> scriptedLaunch(std::shared_ptr<FollowUpScript> script)
{
    ++script->launches;
    if (script->launchFailure)
        std::rethrow_exception(script->launchFailure);
    co_return script->launchResult;
}

QCoro::Task<MaterialConsumptionResult> scriptedConsumption(
    std::shared_ptr<FollowUpScript> script, QString orderId)
{
    ++script->consumptions;
    script->consumedOrderId = orderId;
    if (script->consumeFailure)
        std::rethrow_exception(script->consumeFailure);
    co_return script->consumeResult;
}

QCoro::Task<ReserveReleaseResult> scriptedRelease(std::shared_ptr<FollowUpScript> script)
{
    ++script->releases;
    if (script->releaseFailure)
        std::rethrow_exception(script->releaseFailure);
    co_return script->releaseResult;
}

// Shared between the test and the coroutine that awaits the dialog, so the flag stays valid
// whichever of the two ends first.
struct DialogRun
{
    bool finished = false;
};

// Sets the flag only after the dialog's task has returned normally. If that task threw, the flag
// would stay false and a test waiting for it would time out.
QCoro::Task<void> driveStatusDialog(QCoro::Task<void> dialog, std::shared_ptr<DialogRun> run)
{
    co_await std::move(dialog);
    run->finished = true;
}

// The message repeats the stockText of followUps_data, which expects it after the notice's own
// prefix. Change both together.
std::exception_ptr stockMissing()
{
    return std::make_exception_ptr(StateError(u"Склад недоступен: организация не выбрана"_s));
}

} // namespace

// The private base supplies m_clock, m_backend, m_client and m_database. The members below are
// created in init and released in cleanup, so no order, call count or open dialog carries over
// between data rows.
class TestOrderStatus : public QObject, private BackendDatabaseFixture
{
    Q_OBJECT

    std::shared_ptr<StatusOrdersRepository> m_orders;
    std::shared_ptr<FollowUpScript> m_script;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window as its child. The guarded pointer turns null when a test deletes the page
    // to imitate a screen that has gone.
    QPointer<QWidget> m_page;
    // Keeps the dialog coroutines alive until cleanup, since a test may end while its dialog is
    // still open.
    std::vector<QCoro::Task<void>> m_runs;
    ProviderSubscription m_orderWatch;

    // Runs what is already queued without moving past a held write: tests that need time to pass
    // call advance on the clock themselves.
    void settle()
    {
        runQueuedWork(m_clock.get());
    }

    // Until the condition holds, over real I/O with the loopback backend.
    void settleUntil(const std::function<bool()> &condition)
    {
        // QVERIFY returns only from this helper. On a timeout the test is marked as failed, but
        // the calling function goes on to its next line.
        QVERIFY(waitUntil([&] {
            // Network replies arrive in real time, yet the work they trigger is queued on the
            // virtual clock, so it has to be flushed on every poll.
            m_clock->flush();
            return condition();
        }));
        // The condition may hold halfway through a chain, for example when a read is counted but
        // its result has not spread yet. This lets the rest run before the checks.
        settle();
    }

    // Registers one answer for repeated reads, so both readings of the prepayment check see the
    // same rows.
    void servePayments(const Json &rows)
    {
        m_backend->on(u"GET"_s, u"/api/finance/payments"_s, paymentsReply(rows));
    }

    int paymentReads() const
    {
        return int(m_backend->requests(u"GET"_s, u"/api/finance/payments"_s).size());
    }

    // The order as the detail watches it: every invalidation reads it again.
    void watchOrder(const Order &order)
    {
        // Stored before listening, because listening is what triggers the first read.
        m_orders->stored.insert(order.id, order);
        // The subscription keeps the provider in use, so that an invalidation leads to a new read
        // that can be counted. It ends in cleanup.
        m_orderWatch = m_container->listen(orderProvider(order.id), [](const auto &) {});
        // Fixes the baseline at one read. Later checks build on it: 2 means one refresh since
        // then, and 3 means two.
        settleUntil([this] { return m_orders->readOrders.size() == 1; });
    }

    // Returns once the dialog is shown, not once it is closed. The returned run tells later
    // whether the awaited call has finished.
    std::shared_ptr<DialogRun> openDialog(const Order &order)
    {
        auto run = std::make_shared<DialogRun>();
        m_runs.push_back(
            driveStatusDialog(showOrderStatusDialog(m_page, *m_container, order), run));
        settle();
        return run;
    }

    // A dialog that is hidden but not yet deleted counts as closed, so the result is null in that
    // case as well.
    InWindowDialog *dialog() const
    {
        auto *found = m_window->findChild<InWindowDialog *>(u"order-status-dialog"_s);
        return found && found->isVisible() ? found : nullptr;
    }

    // The titles come in child order, so comparing the lists checks the sequence of the entries
    // too. The dialog must be open, as the pointer is used without a check.
    QStringList targetTitles() const
    {
        QStringList titles;
        for (ListTile *tile : dialog()->findChildren<ListTile *>())
            titles.append(tile->title());
        return titles;
    }

    // Entries are found by the wire name in their object name and not by their visible title, so a
    // change of wording does not break the lookup.
    ListTile *target(OrderStatus status) const
    {
        return requireChild<ListTile>(
            dialog(), u"order-status-target-"_s + orderStatusWireName(status));
    }

    // Returns after the queued work has run, which need not be the end of the change: the payment
    // check waits for real I/O. Callers therefore follow it with settleUntil.
    void choose(OrderStatus status)
    {
        QTest::mouseClick(target(status), Qt::LeftButton);
        settle();
    }

    // True only when each entry is disabled with its ring showing and the cancel button is
    // disabled too. One entry still enabled is enough for false.
    bool entriesBusy() const
    {
        for (ListTile *tile : dialog()->findChildren<ListTile *>()) {
            auto *ring = tile->findChild<ProgressRing *>(u"order-status-target-busy"_s);
            if (tile->isEnabled() || !ring || !ring->isVisible())
                return false;
        }
        return !requireChild<QPushButton>(dialog(), u"order-status-cancel"_s)->isEnabled();
    }

    QString notice() const { return shownSnackText(m_window.get()); }

    // Null both when no notice is shown and when the notice has no action, so a test for "no
    // action" also compares the notice text.
    QPushButton *noticeAction() const
    {
        SnackBar *bar = SnackBar::current(m_window.get());
        return bar ? bar->actionButton() : nullptr;
    }

    // The caller owns the card. As a local of the test it is destroyed before cleanup resets the
    // container that it was given by reference.
    std::unique_ptr<OrderStagesCard> stagesCard(const Order &order)
    {
        auto card = std::make_unique<OrderStagesCard>(*m_container, m_page);
        card->setOrder(order);
        card->show();
        settle();
        return card;
    }

    static QCheckBox *stageBox(OrderStagesCard *card, int index)
    {
        return requireChild<QCheckBox>(card, u"order-stage-"_s + QString::number(index));
    }

    static QString stagesTitle(OrderStagesCard *card)
    {
        return requireChild<QLabel>(card, u"order-stages-title"_s)->text();
    }

    // Reads the boxes from the first stage to the last, so {true, false, false, false} means that
    // one stage is done.
    static QList<bool> ticks(OrderStagesCard *card)
    {
        QList<bool> ticked;
        for (int i = 0; i < productionStageCount; ++i)
            ticked.append(stageBox(card, i)->isChecked());
        return ticked;
    }

private Q_SLOTS:
    void init();
    void cleanup();

    void statusTargets_data();
    void statusTargets();
    void closesOnlyOnPurpose();
    void prepaymentGuard_data();
    void prepaymentGuard();
    void secondReadingRefusesHeldPrepayment();
    void paymentsUnreadable();
    void followUps_data();
    void followUps();
    void statusUpdateFailureKeepsDialog();
    void busyWhileChanging();
    void documentActionAfterScreenGone();

    void stagesFromProgress_data();
    void stagesFromProgress();
    void stageTicks_data();
    void stageTicks();
    void allStagesDoneOffersReady();
    void readyActionFailure();
    void progressWriteFailure();
    void secondTickWhileBusy();
};

void TestOrderStatus::init()
{
    // Comes first because the overrides below take the clock, client and database that this call
    // sets up.
    QVERIFY(openBackendAndDatabase(token));
    m_orders = std::make_shared<StatusOrdersRepository>();
    m_script = std::make_shared<FollowUpScript>();
    // The lambdas capture this shared pointer by value instead of reaching through the test
    // object, so a late follow-up still has a script to write to.
    const auto script = m_script;
    m_container = std::make_unique<ProviderContainer>(
        std::vector<Override> {
            clockProvider.overrideWithValue(m_clock),
            backendApiClientProvider.overrideWithValue(m_client),
            appDatabaseProvider.overrideWithValue(m_database),
            isOnlineProvider.overrideWith([](Ref &) { return onlineForStatusTests(); }),
            ordersRepositoryProvider.overrideWithValue(m_orders),
            productionLauncherProvider.overrideWithValue(
                ProductionLauncher([script](Order) { return scriptedLaunch(script); })),
            productionConsumerProvider.overrideWithValue(
                ProductionConsumer([script](QString id, std::optional<QString>) {
                    // Only the order id is passed on; the optional second argument plays no part
                    // in these tests.
                    return scriptedConsumption(script, id);
                })),
            reserveReleaserProvider.overrideWithValue(
                ReserveReleaser([script](Order) { return scriptedRelease(script); })),
        },
        noRetry);
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 700);
    m_page = new QWidget(m_window.get());
    // No layout manages the page, so it is given the window's size by hand.
    m_page->resize(900, 700);
    // The window must really be shown: isVisible() is false for a child of a hidden parent, and
    // the dialog and ring lookups rely on it.
    m_window->show();
    QCoreApplication::processEvents();
}

// Goes from users to what they use: first the subscription and the widgets, then the dialog
// coroutines, then the container, the script and the repository, and the backend last.
void TestOrderStatus::cleanup()
{
    m_orderWatch.close();
    m_window.reset();
    // Destroying the window may wake code that was waiting on it. It runs here, while the
    // container still exists.
    settle();
    m_runs.clear();
    m_container.reset();
    m_script.reset();
    m_orders.reset();
    // A request that no test registered an answer for fails the test here, even if its own checks
    // passed.
    if (m_backend)
        QCOMPARE(m_backend->unexpectedRequests(), QStringList());
    closeBackendAndDatabase();
}

// ---------------------------------------------------------------------------------------
// The status dialog

void TestOrderStatus::statusTargets_data()
{
    // Each row lists the full set of entries in display order. Quote and contract also offer the
    // step before them, cancelling is offered from new up to installing, and warranty and service
    // lead to each other.
    QTest::addColumn<OrderStatus>("from");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("new") << OrderStatus::newOrder
                         << QStringList { u"Коммерческое предложение"_s, u"Отменён"_s };
    QTest::newRow("quote") << OrderStatus::quote
                           << QStringList { u"Новый"_s, u"Договор"_s, u"Отменён"_s };
    QTest::newRow("contract") << OrderStatus::contract
                              << QStringList { u"Коммерческое предложение"_s, u"Предоплата"_s,
                                     u"Отменён"_s };
    QTest::newRow("prepaid") << OrderStatus::prepaid
                             << QStringList { u"В производстве"_s, u"Отменён"_s };
    QTest::newRow("producing") << OrderStatus::producing
                               << QStringList { u"Готов"_s, u"Отменён"_s };
    QTest::newRow("ready") << OrderStatus::ready << QStringList { u"Установка"_s, u"Отменён"_s };
    QTest::newRow("installing") << OrderStatus::installing
                                << QStringList { u"Завершён"_s, u"Отменён"_s };
    QTest::newRow("completed") << OrderStatus::completed
                               << QStringList { u"Гарантия"_s, u"Закрыт"_s };
    QTest::newRow("warranty") << OrderStatus::warranty << QStringList { u"Сервис"_s, u"Закрыт"_s };
    QTest::newRow("service") << OrderStatus::service << QStringList { u"Гарантия"_s, u"Закрыт"_s };
    // The one status with no way out: the dialog still opens, with an empty list and a working
    // cancel button.
    QTest::newRow("closed") << OrderStatus::closed << QStringList {};
    QTest::newRow("cancelled") << OrderStatus::cancelled << QStringList { u"Новый"_s };
}

void TestOrderStatus::statusTargets()
{
    QFETCH(OrderStatus, from);
    QFETCH(QStringList, titles);
    const auto run = openDialog(statusOrder(from));
    QVERIFY(dialog());
    QCOMPARE(dialog()->title(), u"Изменить статус"_s);
    QCOMPARE(targetTitles(), titles);
    QVERIFY(requireChild<QPushButton>(dialog(), u"order-status-cancel"_s)->isEnabled());

    // A refresh of the order while the dialog is open does not change what it offers.
    m_orders->stored.insert(u"o1"_s, statusOrder(OrderStatus::closed));
    // The stored order is now closed, a status with no targets. A dialog that followed the
    // provider would lose its entries; the same titles show that it works from the order it was
    // opened with.
    m_container->invalidate(orderProvider(u"o1"_s));
    settle();
    QCOMPARE(targetTitles(), titles);

    requireChild<QPushButton>(dialog(), u"order-status-cancel"_s)->click();
    settle();
    QVERIFY(!dialog());
    QVERIFY(run->finished);
    QVERIFY(m_orders->statusCalls.isEmpty());
}

void TestOrderStatus::closesOnlyOnPurpose()
{
    const auto run = openDialog(statusOrder(OrderStatus::ready));
    auto *layer = m_window->findChild<OverlayLayer *>();
    QVERIFY(layer);
    // The point near the corner lies on the overlay but outside the dialog, so this is a click on
    // the background.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    QVERIFY2(dialog(), "a click outside closed the dialog");
    QVERIFY(!run->finished);

    // Escape counts as a deliberate close: the awaited call finishes and no status is written.
    QTest::keyClick(dialog(), Qt::Key_Escape);
    settle();
    QVERIFY(!dialog());
    QVERIFY(run->finished);
    QVERIFY(m_orders->statusCalls.isEmpty());
}

void TestOrderStatus::prepaymentGuard_data()
{
    QTest::addColumn<Json>("payments");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("no payments") << Json::array() << false;
    // Lower case and a trailing space must not turn the currency into a match: the order is in
    // BYN, so 500 in this row does not count.
    QTest::newRow("only another currency")
        << Json::array({ paymentRow(u"p1"_s, 500, u"COMPLETED"_s, u"usd "_s) }) << false;
    QTest::newRow("refunded only")
        << Json::array({ paymentRow(u"p1"_s, 500, u"REFUNDED"_s) }) << false;
    // 0.004 is above zero but below 0.01, the amount that is enough in the last row. The two rows
    // together enclose the limit.
    QTest::newRow("below a kopeck") << Json::array({ paymentRow(u"p1"_s, 0.004) }) << false;
    QTest::newRow("completed in the order's currency")
        << Json::array({ paymentRow(u"p1"_s, 300, u"PENDING"_s), paymentRow(u"p2"_s, 0.01) })
        << true;
}

void TestOrderStatus::prepaymentGuard()
{
    QFETCH(Json, payments);
    QFETCH(bool, allowed);
    servePayments(payments);
    watchOrder(statusOrder(OrderStatus::prepaid));
    // Gives the launch something to report, so that its summary starts with the words checked at
    // the end.
    m_script->launchResult.tasksCreated = 1;
    m_script->launchResult.plan.tasks
        = { PlannedTask { u"PRODUCTION"_s, u"PENDING"_s, u"Изготовление"_s } };

    const auto run = openDialog(statusOrder(OrderStatus::prepaid));
    choose(OrderStatus::producing);
    settleUntil([&] { return run->finished; });

    QVERIFY(!dialog());
    if (!allowed) {
        QCOMPARE(notice(), noPrepayment);
        // One request is enough to refuse. The dialog closes on the refusal, and neither the write
        // nor the launch is reached.
        QCOMPARE(paymentReads(), 1); // refused at the first reading
        QVERIFY(m_orders->statusCalls.isEmpty());
        QCOMPARE(m_script->launches, 0);
        // A notice without an action goes away by itself within four seconds of virtual time.
        m_clock->advance(4s);
        settle();
        QCOMPARE(notice(), QString());
        return;
    }
    QCOMPARE(paymentReads(), 2); // the second reading asks the server again
    QCOMPARE(m_orders->statusCalls.size(), 1);
    // Statuses are compared by wire name, so a mismatch prints readable text.
    QCOMPARE(orderStatusWireName(m_orders->statusCalls.first().status),
        orderStatusWireName(OrderStatus::producing));
    QCOMPARE(m_script->launches, 1);
    QCOMPARE(notice(), m_script->launchResult.summary());
    QVERIFY(notice().startsWith(u"Заказ запущен"_s));
    QCOMPARE(noticeAction(), nullptr);
    // One read from watchOrder and one after the change.
    QCOMPARE(m_orders->readOrders.size(), 2); // the order was refreshed
}

void TestOrderStatus::secondReadingRefusesHeldPrepayment()
{
    // The payments card holds a list with a prepayment that the server no longer has.
    m_backend->onSequence(u"GET"_s, u"/api/finance/payments"_s,
        { paymentsReply(Json::array({ paymentRow(u"p1"_s, 200) })), paymentsReply(Json::array()) });
    // Keeps the first reply, with its payment of 200, in the provider while the dialog is used.
    ProviderSubscription held
        = m_container->listen(orderPaymentsProvider(u"o1"_s), [](const auto &) {});
    settleUntil([this] { return paymentReads() == 1; });
    // The request is counted before its reply has been parsed, so the list itself needs a separate
    // wait. Opening the dialog earlier would not test a held list.
    QVERIFY(waitUntil([this] {
        return m_container->read(orderPaymentsProvider(u"o1"_s)).valueOrNull() != nullptr;
    }));

    const auto run = openDialog(statusOrder(OrderStatus::prepaid));
    choose(OrderStatus::producing);
    settleUntil([&] { return run->finished; });

    // One request filled the held list and one came from the dialog. Its first look accepted the
    // held payment; the second asked the server, got no rows and stopped the change before the
    // write.
    QCOMPARE(paymentReads(), 2);
    QVERIFY(!dialog());
    QCOMPARE(notice(), noPrepayment);
    QVERIFY(m_orders->statusCalls.isEmpty());
    QCOMPARE(m_script->launches, 0);
}

void TestOrderStatus::paymentsUnreadable()
{
    m_backend->on(u"GET"_s, u"/api/finance/payments"_s, FakeReply::text("boom", 500));
    const auto run = openDialog(statusOrder(OrderStatus::prepaid));
    choose(OrderStatus::producing);
    settleUntil([this] { return !notice().isEmpty(); });

    // Built with the same helper from an equal exception, so the test follows any change in
    // wording. Status and body must match the reply registered above.
    const QString expected = u"Не удалось проверить платежи: "_s
        + userErrorText(std::make_exception_ptr(BackendApiException(500, u"boom"_s)));
    QCOMPARE(notice(), expected);
    // Unlike a missing prepayment, a failed reading says nothing about the order, so the choice
    // stays open for another try.
    QVERIFY2(dialog(), "the dialog stays open");
    QVERIFY(!run->finished);
    QVERIFY(target(OrderStatus::producing)->isEnabled());
    QVERIFY(requireChild<QPushButton>(dialog(), u"order-status-cancel"_s)->isEnabled());
    QVERIFY(m_orders->statusCalls.isEmpty());

    // The dialog is usable: another target goes through.
    m_orders->stored.insert(u"o1"_s, statusOrder(OrderStatus::prepaid));
    // The payments route still answers 500 here, so a completed write shows that cancelling does
    // not depend on that reading.
    choose(OrderStatus::cancelled);
    settleUntil([&] { return run->finished; });
    QCOMPARE(m_orders->statusCalls.size(), 1);
    QCOMPARE(orderStatusWireName(m_orders->statusCalls.first().status),
        orderStatusWireName(OrderStatus::cancelled));
    QCOMPARE(m_script->releases, 1);
}

void TestOrderStatus::followUps_data()
{
    // The follow-up is picked by the target status: producing launches, ready consumes and
    // cancelled releases. An empty action stands for a notice without a button. The successful
    // launch is covered by prepaymentGuard.
    QTest::addColumn<OrderStatus>("from");
    QTest::addColumn<OrderStatus>("to");
    QTest::addColumn<bool>("followUpFails");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("action");

    const QString stockText = u"Склад недоступен: организация не выбрана"_s;
    QTest::newRow("launch fails") << OrderStatus::prepaid << OrderStatus::producing << true
                                  << u"Заказ запущен, но этапы и резерв не проведены: "_s
            + stockText << QString();
    QTest::newRow("ready consumes") << OrderStatus::producing << OrderStatus::ready << false
                                    << u"Этап выполнен: материалы списаны (2 мат.)"_s << QString();
    QTest::newRow("ready consumption fails")
        << OrderStatus::producing << OrderStatus::ready << true
        << u"Заказ готов, но списание не проведено: "_s + stockText << QString();
    QTest::newRow("cancel releases") << OrderStatus::producing << OrderStatus::cancelled << false
                                     << u"Заказ отменён: резерв снят (1 мат.)"_s << QString();
    QTest::newRow("cancel release fails")
        << OrderStatus::prepaid << OrderStatus::cancelled << true
        << u"Заказ отменён, но резерв не снят: "_s + stockText << QString();
    QTest::newRow("prepaid offers the invoice")
        << OrderStatus::contract << OrderStatus::prepaid << false << u"Статус обновлён"_s
        << u"Сформировать Счёт"_s;
    QTest::newRow("quote offers the quote") << OrderStatus::newOrder << OrderStatus::quote << false
                                            << u"Статус обновлён"_s << u"Сформировать Смета"_s;
    QTest::newRow("contract offers the contract")
        << OrderStatus::quote << OrderStatus::contract << false << u"Статус обновлён"_s
        << u"Сформировать Договор"_s;
    QTest::newRow("completed offers the act")
        << OrderStatus::installing << OrderStatus::completed << false << u"Статус обновлён"_s
        << u"Сформировать Акт"_s;
    QTest::newRow("installing offers nothing") << OrderStatus::ready << OrderStatus::installing
                                               << false << u"Статус обновлён"_s << QString();
}

void TestOrderStatus::followUps()
{
    QFETCH(OrderStatus, from);
    QFETCH(OrderStatus, to);
    QFETCH(bool, followUpFails);
    QFETCH(QString, expected);
    QFETCH(QString, action);
    // Needed by the row that enters production, which would otherwise be refused before its launch
    // could fail.
    servePayments(Json::array({ paymentRow(u"p1"_s, 500) }));
    watchOrder(statusOrder(from));
    m_script->consumeResult.consumed = true;
    // Shows up in the expected text as "(2 мат.)"; likewise released = 1 below gives "(1 мат.)".
    m_script->consumeResult.materials = 2;
    m_script->releaseResult.planned = 1;
    m_script->releaseResult.released = 1;
    // All three are set to fail, but only the one chosen by the target status runs, as the
    // counters below confirm.
    if (followUpFails) {
        m_script->launchFailure = stockMissing();
        m_script->consumeFailure = stockMissing();
        m_script->releaseFailure = stockMissing();
    }

    const auto run = openDialog(statusOrder(from));
    choose(to);
    settleUntil([&] { return run->finished; });

    QVERIFY(!dialog());
    // Exactly one write, also when the follow-up fails: the status is neither rolled back nor sent
    // again.
    QCOMPARE(m_orders->statusCalls.size(), 1);
    QCOMPARE(orderStatusWireName(m_orders->statusCalls.first().status), orderStatusWireName(to));
    // The status stays changed whatever the follow-up did, and the detail reads it again.
    QCOMPARE(orderStatusWireName(m_orders->stored.value(u"o1"_s).status), orderStatusWireName(to));
    QCOMPARE(m_orders->readOrders.size(), 2);
    QCOMPARE(m_script->launches, to == OrderStatus::producing ? 1 : 0);
    QCOMPARE(m_script->consumptions, to == OrderStatus::ready ? 1 : 0);
    QCOMPARE(m_script->releases, to == OrderStatus::cancelled ? 1 : 0);
    if (to == OrderStatus::ready)
        QCOMPARE(m_script->consumedOrderId, u"o1"_s);
    QCOMPARE(notice(), expected);

    if (action.isEmpty()) {
        QCOMPARE(noticeAction(), nullptr);
        m_clock->advance(4s);
        settle();
        QCOMPARE(notice(), QString());
        return;
    }
    QVERIFY(noticeAction());
    QCOMPARE(noticeAction()->text(), action);
    // Ten minutes is far beyond the four seconds after which a plain notice is gone, so a notice
    // with an action has no such timeout.
    m_clock->advance(10min);
    settle();
    QCOMPARE(notice(), expected); // stays until dismissed or used
    requireChild<QPushButton>(SnackBar::current(m_window.get()), u"snack-bar-close"_s)->click();
    settle();
    QCOMPARE(notice(), QString());
}

void TestOrderStatus::statusUpdateFailureKeepsDialog()
{
    watchOrder(statusOrder(OrderStatus::ready));
    // Kept in a variable so that the repository throws the same exception from which the expected
    // text is built.
    const auto failure = std::make_exception_ptr(BackendApiException(409, u"{}"_s));
    m_orders->statusFailure = failure;
    const auto run = openDialog(statusOrder(OrderStatus::ready));
    choose(OrderStatus::installing);
    settleUntil([this] { return !notice().isEmpty(); });

    QCOMPARE(notice(), u"Ошибка: "_s + userErrorText(failure));
    QVERIFY(dialog());
    QVERIFY(!run->finished);
    QVERIFY(target(OrderStatus::installing)->isEnabled());
    // A failed write also refreshes the order: one read from watchOrder plus one after the error.
    QCOMPARE(m_orders->readOrders.size(), 2); // shown again as stored
    // Follow-ups run only after the status was stored, so their counts add up to zero here.
    QCOMPARE(m_script->consumptions + m_script->launches + m_script->releases, 0);

    m_orders->statusFailure = nullptr;
    choose(OrderStatus::installing);
    settleUntil([&] { return run->finished; });
    QCOMPARE(notice(), u"Статус обновлён"_s);
    // The refused attempt and the successful one are both counted, since calls are recorded before
    // they fail.
    QCOMPARE(m_orders->statusCalls.size(), 2);
}

void TestOrderStatus::busyWhileChanging()
{
    m_orders->stored.insert(u"o1"_s, statusOrder(OrderStatus::producing));
    // From here a write stays pending until the clock moves, which leaves time to look at the busy
    // state.
    m_orders->holdWrites = m_clock;
    const auto run = openDialog(statusOrder(OrderStatus::producing));
    // On return the write has been recorded and is suspended in its one-second delay.
    choose(OrderStatus::ready);

    QVERIFY(dialog());
    QVERIFY(entriesBusy());
    // Nothing closes it and nothing else can be chosen meanwhile.
    QTest::keyClick(dialog(), Qt::Key_Escape);
    QTest::mouseClick(m_window->findChild<OverlayLayer *>(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(target(OrderStatus::cancelled), Qt::LeftButton);
    settle();
    QVERIFY(dialog());
    // Still the first call alone: the click on the cancel target did not start a second write.
    QCOMPARE(m_orders->statusCalls.size(), 1);

    // Exactly the length of the held write, so the change completes and its follow-up can run.
    m_clock->advance(1s);
    settleUntil([&] { return run->finished; });
    QVERIFY(!dialog());
    QCOMPARE(m_orders->statusCalls.size(), 1);
    QCOMPARE(orderStatusWireName(m_orders->statusCalls.first().status),
        orderStatusWireName(OrderStatus::ready));
    QCOMPARE(m_script->consumptions, 1);
}

void TestOrderStatus::documentActionAfterScreenGone()
{
    watchOrder(statusOrder(OrderStatus::contract));
    const auto run = openDialog(statusOrder(OrderStatus::contract));
    choose(OrderStatus::prepaid);
    settleUntil([&] { return run->finished; });
    QVERIFY(noticeAction());

    // The notice outlives the detail; its action then only leaves a line in the log.
    delete m_page;
    settle();
    QCOMPARE(notice(), u"Статус обновлён"_s);
    // Must be registered before the click. It also acts as a check, because Qt Test fails the test
    // if the announced message never arrives.
    QTest::ignoreMessage(QtInfoMsg, "order doc: screen gone, action skipped");
    noticeAction()->click();
    settle();
    QCOMPARE(notice(), QString());
}

// ---------------------------------------------------------------------------------------
// The production stages card

void TestOrderStatus::stagesFromProgress_data()
{
    // The counts fit steps of 0.05 starting at 0.6, rounded and kept within 0 to 4. For example,
    // 0.62 is 0.4 of a step and gives 0, 0.625 is half a step and gives 1, while 1.0 would be 8
    // steps and is held at 4.
    QTest::addColumn<double>("progress");
    QTest::addColumn<int>("done");
    QTest::newRow("0") << 0.0 << 0;
    QTest::newRow("0.6") << 0.6 << 0;
    QTest::newRow("0.62 rounds down") << 0.62 << 0;
    QTest::newRow("0.625 rounds up") << 0.625 << 1;
    QTest::newRow("0.65") << 0.65 << 1;
    QTest::newRow("0.7") << 0.7 << 2;
    QTest::newRow("0.75") << 0.75 << 3;
    QTest::newRow("0.8") << 0.8 << 4;
    QTest::newRow("1") << 1.0 << 4;
}

void TestOrderStatus::stagesFromProgress()
{
    QFETCH(double, progress);
    QFETCH(int, done);
    QCOMPARE(productionStagesDone(progress), done);
    auto card = stagesCard(statusOrder(OrderStatus::producing, progress));
    // The total of 4 is written out in the text, so a change of productionStageCount needs this
    // string changed as well.
    QCOMPARE(stagesTitle(card.get()), u"Стадии производства (%1/4)"_s.arg(done));
    QList<bool> expected;
    // Finished stages are the first ones in sequence: with done = 2 the expected ticks are true,
    // true, false, false.
    for (int i = 0; i < productionStageCount; ++i)
        expected.append(i < done);
    QCOMPARE(ticks(card.get()), expected);
    QCOMPARE(stageBox(card.get(), 0)->text(), u"Распил"_s);
    QCOMPARE(stageBox(card.get(), 3)->text(), u"Монтаж"_s);
}

void TestOrderStatus::stageTicks_data()
{
    QTest::addColumn<double>("progress");
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("stage");
    QTest::addColumn<double>("written");
    // Ticking box i writes 0.6 + 0.05 * (i + 1) with that stage's name, and so completes the
    // earlier ones too: box 2 from 0.6 gives 0.75. Unticking box i writes 0.6 + 0.05 * i with the
    // name of the stage before it.
    QTest::newRow("tick engraving from none") << 0.6 << 2 << u"Гравировка"_s << 0.75;
    QTest::newRow("tick cutting") << 0.6 << 0 << u"Распил"_s << 0.65;
    QTest::newRow("tick polishing after cutting") << 0.65 << 1 << u"Полировка"_s << 0.7;
    // The first box has no stage before it, so unticking it falls back to "Не начато" and 0.6,
    // which clears all four boxes at once.
    QTest::newRow("untick cutting from all") << 0.8 << 0 << u"Не начато"_s << 0.6;
    QTest::newRow("untick engraving") << 0.75 << 2 << u"Полировка"_s << 0.7;
    QTest::newRow("untick mounting") << 0.8 << 3 << u"Гравировка"_s << 0.75;
}

void TestOrderStatus::stageTicks()
{
    QFETCH(double, progress);
    QFETCH(int, box);
    QFETCH(QString, stage);
    QFETCH(double, written);
    watchOrder(statusOrder(OrderStatus::producing, progress));
    auto card = stagesCard(statusOrder(OrderStatus::producing, progress));
    QTest::mouseClick(stageBox(card.get(), box), Qt::LeftButton);
    settleUntil([this] { return !notice().isEmpty(); });

    QCOMPARE(m_orders->progressCalls.size(), 1);
    QCOMPARE(m_orders->progressCalls.first().id, u"o1"_s);
    QCOMPARE(m_orders->progressCalls.first().stage, stage);
    // QCOMPARE compares doubles with a tolerance, so a rounding error from adding steps of 0.05
    // does not matter.
    QCOMPARE(m_orders->progressCalls.first().percent, written);
    QCOMPARE(m_orders->readOrders.size(), 2);
    QCOMPARE(notice(), u"Этап отмечен"_s);
    QCOMPARE(noticeAction(), nullptr);
    const int done = productionStagesDone(written);
    // The card was opened with the old progress, so this title shows that it has taken over the
    // written value.
    QCOMPARE(stagesTitle(card.get()), u"Стадии производства (%1/4)"_s.arg(done));
    QVERIFY(stageBox(card.get(), box)->isEnabled());
    m_clock->advance(4s);
    settle();
    QCOMPARE(notice(), QString()); // nothing follows below four stages
    QVERIFY(m_orders->statusCalls.isEmpty());
}

void TestOrderStatus::allStagesDoneOffersReady()
{
    watchOrder(statusOrder(OrderStatus::producing, 0.75));
    // Selects the "already consumed" wording that is expected after the action is used.
    m_script->consumeResult.alreadyConsumed = true;
    auto card = stagesCard(statusOrder(OrderStatus::producing, 0.75));
    QTest::mouseClick(stageBox(card.get(), 3), Qt::LeftButton);
    settleUntil([this] { return !notice().isEmpty(); });

    // The last tick is sent under a name of its own and not as "Монтаж", the label of that box.
    // The progress is 0.6 + 4 * 0.05 = 0.8.
    QCOMPARE(m_orders->progressCalls.first().stage, u"Готово к выдаче"_s);
    QCOMPARE(m_orders->progressCalls.first().percent, 0.8);
    QCOMPARE(notice(), u"Этап отмечен"_s);
    // The two notices come one after the other: the offer appears once the plain confirmation has
    // run its four seconds.
    m_clock->advance(4s);
    settle();
    QCOMPARE(notice(), u"Все стадии выполнены"_s);
    QVERIFY(noticeAction());
    QCOMPARE(noticeAction()->text(), u"В «Готов»"_s);
    m_clock->advance(10min);
    settle();
    QCOMPARE(notice(), u"Все стадии выполнены"_s);

    // The action works even when the card has gone with the status change.
    card.reset();
    noticeAction()->click();
    settleUntil([this] { return !notice().isEmpty(); });
    QCOMPARE(m_orders->statusCalls.size(), 1);
    QCOMPARE(orderStatusWireName(m_orders->statusCalls.first().status),
        orderStatusWireName(OrderStatus::ready));
    QCOMPARE(m_script->consumptions, 1);
    // The action leads to the same follow-up as choosing ready in the dialog: consumption alone,
    // with no launch and no release.
    QCOMPARE(m_script->launches + m_script->releases, 0);
    QCOMPARE(notice(), u"Этап выполнен; материалы уже списаны"_s);
    // One read from watchOrder, one after the progress write and one after the status change.
    QCOMPARE(m_orders->readOrders.size(), 3);
}

void TestOrderStatus::readyActionFailure()
{
    watchOrder(statusOrder(OrderStatus::producing, 0.75));
    auto card = stagesCard(statusOrder(OrderStatus::producing, 0.75));
    QTest::mouseClick(stageBox(card.get(), 3), Qt::LeftButton);
    settleUntil([this] { return !notice().isEmpty(); });
    m_clock->advance(4s);
    settle();
    QVERIFY(noticeAction());

    const auto failure = std::make_exception_ptr(StateError(u"Заказ скрыт на сервере"_s));
    // Set only now, so the progress write has already gone through and just the status change
    // fails.
    m_orders->statusFailure = failure;
    noticeAction()->click();
    settleUntil([this] { return !notice().isEmpty(); });
    QCOMPARE(notice(), u"Ошибка: Заказ скрыт на сервере"_s);
    // The status was never stored, so no materials may be consumed.
    QCOMPARE(m_script->consumptions, 0);
    QCOMPARE(m_orders->readOrders.size(), 3); // refreshed after the write and once more
}

void TestOrderStatus::progressWriteFailure()
{
    watchOrder(statusOrder(OrderStatus::producing, 0.65));
    const auto failure = std::make_exception_ptr(BackendApiException(500, u"down"_s));
    m_orders->progressFailure = failure;
    auto card = stagesCard(statusOrder(OrderStatus::producing, 0.65));
    QTest::mouseClick(stageBox(card.get(), 2), Qt::LeftButton);
    settleUntil([this] { return !notice().isEmpty(); });

    QCOMPARE(notice(), u"Ошибка: "_s + userErrorText(failure));
    // The second read follows the failed write and brings the card back to the stored progress.
    QCOMPARE(m_orders->readOrders.size(), 2);
    // The boxes show the stored progress again.
    QCOMPARE(stagesTitle(card.get()), u"Стадии производства (1/4)"_s);
    // The stored 0.65 is one step above 0.6, hence a single tick. The extra parentheses stop the
    // macro from splitting its arguments at the commas inside the braces.
    QCOMPARE(ticks(card.get()), (QList<bool> { true, false, false, false }));
    QVERIFY(stageBox(card.get(), 2)->isEnabled());
}

void TestOrderStatus::secondTickWhileBusy()
{
    m_orders->stored.insert(u"o1"_s, statusOrder(OrderStatus::producing, 0.6));
    // Keeps the first progress write open, so that the second click falls into the busy period.
    m_orders->holdWrites = m_clock;
    auto card = stagesCard(statusOrder(OrderStatus::producing, 0.6));
    QTest::mouseClick(stageBox(card.get(), 0), Qt::LeftButton);
    settle();
    QVERIFY(requireChild<ProgressRing>(card.get(), u"order-stages-busy"_s)->isVisible());
    for (int i = 0; i < productionStageCount; ++i)
        QVERIFY(!stageBox(card.get(), i)->isEnabled());
    // Would be recorded as a second call with another stage if the card accepted it while busy.
    QTest::mouseClick(stageBox(card.get(), 3), Qt::LeftButton);
    settle();
    QCOMPARE(m_orders->progressCalls.size(), 1);

    m_clock->advance(1s);
    settleUntil([this] { return !notice().isEmpty(); });
    QCOMPARE(m_orders->progressCalls.size(), 1);
    QCOMPARE(m_orders->progressCalls.first().stage, u"Распил"_s);
    QVERIFY(!requireChild<ProgressRing>(card.get(), u"order-stages-busy"_s)->isVisible());
    // Only the first click took effect: box 0 wrote 0.65, which is one finished stage.
    QCOMPARE(ticks(card.get()), (QList<bool> { true, false, false, false }));
}

// The class is declared in a source file, so its generated moc code has to be included after it,
// as the end of the file does.
LAPIDOR_TEST_MAIN(TestOrderStatus)
} // namespace tst_order_status
#include "tst_order_status.moc"
