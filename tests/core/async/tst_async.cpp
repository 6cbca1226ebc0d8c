/*
 * Tests the coroutine and timer helpers of core/async, together with the provider container where
 * it owns tasks or lists. A task is usually wrapped by start(), which keeps its outcome in a
 * SharedFuture that a plain test function can inspect without awaiting. Tests on a FakeClock move
 * time with advance() and check the result on the next line, while those that use worker threads,
 * HTTP or the SystemClock turn the real event loop and poll. The list-freeing tests count
 * destructor calls per thread through a FreeLog, which has to be created on the test's own thread
 * before any record is made.
 */
#include "core/async/async_mutex.h"
#include "core/async/debouncer.h"
#include "core/async/detached.h"
#include "core/async/release_on_worker.h"
#include "core/async/shared_future.h"
#include "core/async/single_flight.h"
#include "core/async/stream.h"
#include "core/async/task_registry.h"
#include "core/async/worker.h"
#include "core/config/backend_config_provider.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/network_exception.h"
#include "core/offline/database/database_thread.h"
#include "core/state/providers.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/no_task_left.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <semaphore>
#include <stdexcept>
#include <vector>

using namespace lapidor;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using lapidor::test::FakeBackend;
using lapidor::test::FakeClock;
using lapidor::test::FakeGate;
using lapidor::test::FakeReply;

namespace tst_async {

// Where the records of a list were freed: the count of frees on the UI thread and on others.
struct FreeLog
{
    // Taken when the log is constructed, so whichever thread creates the log counts as the UI
    // thread.
    QThread *ui = QThread::currentThread();
    // Atomic because a destructor on a worker may count while the test thread reads.
    std::atomic<int> onUi { 0 };
    std::atomic<int> elsewhere { 0 };
};

// A record whose data (shared by its copies) notes the thread that frees it.
struct FreedProbe
{
    struct Data
    {
        // Shared ownership keeps the log alive until the last record is gone, even if that happens
        // on a worker after the test has dropped its own pointer.
        std::shared_ptr<FreeLog> log;
        // Runs once per record, when its last copy goes, and not once per copy. Fifty records held
        // by three lists therefore add 50 in total, not 150.
        ~Data() { ++(QThread::currentThread() == log->ui ? log->onUi : log->elsewhere); }
    };
    std::shared_ptr<const Data> data;
};

} // namespace tst_async

namespace lapidor {
// Opts the probe in to release on a worker. A specialisation has to be declared in the primary
// template's namespace and before anything uses it, so the test namespace is closed here and
// reopened below.
template <> inline constexpr bool freedOnWorker<tst_async::FreedProbe> = true;
} // namespace lapidor

namespace tst_async {

namespace {

// Every record gets a Data of its own, so the count of frees equals the count of records.
QList<FreedProbe> probes(const std::shared_ptr<FreeLog> &log, int count)
{
    QList<FreedProbe> list;
    for (int i = 0; i < count; ++i)
        list.append(FreedProbe { std::make_shared<const FreedProbe::Data>(log) });
    return list;
}

std::shared_ptr<FreeLog> probeLog; // what probeListProvider's lists note their freeing in
int probeListBuilds = 0;
// The builder reads probeLog when it runs, so a test must set that pointer before it listens. Each
// build makes 100 new records: a first load and one reload account for 200 frees.
const FutureProvider<QList<FreedProbe>> probeListProvider {
    [](Ref &) -> QCoro::Task<QList<FreedProbe>> {
        ++probeListBuilds;
        co_return probes(probeLog, 100);
    },
    autoDisposeTag, "probeListProvider"
};

// Gives a test that is not a coroutine itself a handle on the task's outcome, read through peek()
// or hasError().
template<typename T>
SharedFuture<T> start(QCoro::Task<T> task)
{
    return SharedFuture<T>::fromTask(std::move(task));
}

// The mutex, clock and log are held by reference and must outlive the task. The name is taken by
// value because callers pass a temporary, which would be gone by the time a queued holder gets the
// lock.
QCoro::Task<void> holdLock(AsyncMutex &mutex, Clock &clock, QStringList &log, QString name,
                           Milliseconds work, bool fail)
{
    co_await mutex.withLock([&, name, work, fail]() -> QCoro::Task<void> {
        log << name + QStringLiteral(":in");
        co_await clock.delay(work);
        // Logged before the throw, so a failing holder leaves both of its marks and the order of
        // all holders can be compared.
        log << name + QStringLiteral(":out");
        if (fail)
            throw std::runtime_error("holder failed");
    });
}

// A local store on a thread of its own, as the repositories' cache is.
const Provider<std::shared_ptr<DatabaseThread>> localStoreProvider {
    [](Ref &) {
        // SQLite keeps a ":memory:" database private to its connection and drops it with that
        // connection, so no file is left and no data is carried into another test.
        return std::make_shared<DatabaseThread>(
            [] { return std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE); });
    },
    "localStoreProvider"
};

// A request to the server and a second one that runs on by itself; when the server cannot be
// reached, the local store answers, as a repository falls back to its cache.
const FutureProvider<int> heldRequestProvider {
    [](Ref &ref) -> QCoro::Task<int> {
        // Both dependencies are fetched before the first suspension; after it the body relies only
        // on its own local pointers, not on ref.
        auto store = ref.watch(localStoreProvider);
        auto client = ref.watch(backendApiClientProvider);
        // This request has no handler around it, so its failure surfaces as the logged message of
        // launchDetached, unlike the awaited one below.
        launchDetached(client->getJson(QStringLiteral("/held")), QStringLiteral("held side fetch"));
        try {
            co_await client->getJson(QStringLiteral("/held"));
            co_return 1;
        } catch (const NetworkException &) { }
        // C++ does not allow co_await inside a catch handler. The handler above therefore only
        // swallows the error, and the fallback is awaited after it. This also makes the task
        // suspend once more after its request has failed.
        co_return co_await store->run(
            [](SQLite::Database &db) { return db.execAndGet("SELECT 2").getInt(); });
    },
    "heldRequestProvider"
};

// Wraps a future as a task so that it can be handed to launchDetached. The future is a by-value
// parameter and so lives in the coroutine frame.
QCoro::Task<void> waitFor(SharedFuture<void> future)
{
    co_await future;
}

} // namespace

// Qt Test runs each private slot as a test; a slot whose name ends in _data supplies the rows for
// the slot of the same name without that ending.
class TestAsync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mutexRunsHoldersInCallOrderEvenWhenOneFails()
    {
        auto clock = std::make_shared<FakeClock>();
        AsyncMutex mutex;
        QStringList log;
        // The first holds longest; the later ones must still wait for it, in call order.
        auto a = start(holdLock(mutex, *clock, log, "a", 300ms, true));
        auto b = start(holdLock(mutex, *clock, log, "b", 10ms, false));
        auto c = start(holdLock(mutex, *clock, log, "c", 100ms, false));
        // The first holder has already run up to its delay inside start(), while the other two
        // have not entered.
        QCOMPARE(log, QStringList{"a:in"});
        QVERIFY(mutex.isLocked());

        // One step serves all three holders, including delays that begin during the step: a ends
        // at 300 ms, b at 310 ms and c at 410 ms.
        clock->advance(1s);
        QCOMPARE(log, (QStringList{"a:in", "a:out", "b:in", "b:out", "c:in", "c:out"}));
        // The error reaches only the caller whose work threw. The lock is still passed on, which
        // is why b and c finish without one.
        QVERIFY(a.hasError());
        QVERIFY(b.isDone() && !b.hasError());
        QVERIFY(c.isDone() && !c.hasError());
        QVERIFY(!mutex.isLocked());
    }

    void workerJobRunsOffTheUiThreadWhileTheUiThreadTurns()
    {
        QThread *const ui = QThread::currentThread();
        // Starts at zero, so the job blocks until the test releases it. The job refers to this
        // local, so it must have finished before the function returns.
        std::binary_semaphore release { 0 };
        auto held = start(onWorker([&] {
            release.acquire();
            if (QThread::currentThread() == ui)
                throw std::logic_error("ran on the UI thread");
            return 42;
        }));
        auto failing = start(onWorker([]() -> int { throw std::runtime_error("job failed"); }));
        QCOMPARE(unfinishedWorkerJobs(), 2);

        // The UI thread goes on while the job is held.
        bool turned = false;
        QTimer::singleShot(0, [&] { turned = true; });
        QTRY_VERIFY(turned);
        // The job cannot have a result yet, since the semaphore is still at zero. This shows that
        // the turn of the loop above did not depend on the job ending.
        QVERIFY(!held.peek());

        release.release();
        QTRY_VERIFY(held.peek());
        QCOMPARE(*held.peek(), 42);
        QTRY_VERIFY(failing.hasError());
        QTRY_COMPARE(unfinishedWorkerJobs(), 0);
    }

    // A list handed over is freed on a worker, also when another holder on the UI thread lets
    // go of it only later, or first.
    void releasedListIsFreedOnAWorker_data()
    {
        QTest::addColumn<int>("otherHolders");
        QTest::addColumn<bool>("othersFirst");
        QTest::newRow("last owner") << 0 << false;
        QTest::newRow("others let go later") << 2 << false;
        QTest::newRow("others let go first") << 2 << true;
    }
    void releasedListIsFreedOnAWorker()
    {
        QFETCH(int, otherHolders);
        QFETCH(bool, othersFirst);
        const auto log = std::make_shared<FreeLog>();
        QList<FreedProbe> list = probes(log, 50);
        // The copies share the same records, so the expected number of frees stays 50 in every
        // row. With zero holders the vector is empty and the handed-over list is the last owner.
        std::vector<QList<FreedProbe>> others(size_t(otherHolders), list);
        if (othersFirst)
            others.clear();
        releaseOnWorker(std::move(list));
        // The caller's list must be left empty; if it still held the records, the test itself
        // would be one more owner on the UI thread.
        QVERIFY(list.isEmpty());
        if (otherHolders && !othersFirst) {
            // Nothing is freed while the others hold it: a later turn of the loop still sees them.
            QTest::qWait(30);
            QCOMPARE(log->elsewhere.load() + log->onUi.load(), 0);
        }
        // In the "later" row this is where the UI thread drops the copies. The frees must
        // nevertheless land on a worker, so the helper has to have kept its own reference until
        // now. In the other rows there is nothing left to clear.
        others.clear();
        QTRY_COMPARE(log->elsewhere.load(), 50);
        QCOMPARE(log->onUi.load(), 0);
        QTRY_COMPARE(valuesAwaitingRelease(), 0);
    }

    // A provider's list of opted-in records is freed on a worker when the provider lets go of
    // it, on a reload and when it is disposed, though the screen that showed it lets go last.
    void providerListsAreFreedOnAWorker()
    {
        probeLog = std::make_shared<FreeLog>();
        probeListBuilds = 0;
        {
            ProviderContainer container;
            // A screen that keeps the first list it showed after the provider has let go of it.
            std::optional<QList<FreedProbe>> shown;
            int loads = 0;
            auto sub = container.listen(probeListProvider,
                [&](const AsyncValue<QList<FreedProbe>> &value) {
                    // A reload can notify with a value while it is still loading. Such states are
                    // skipped, so loads counts finished builds: 1 after the first and 2 after the
                    // invalidation.
                    if (!value.hasValue() || value.isLoading())
                        return;
                    ++loads;
                    if (!shown)
                        shown = value.value();
                },
                true);
            QTRY_COMPARE(loads, 1);
            container.invalidate(probeListProvider);
            QTRY_COMPARE(loads, 2);
            // Leaves time for a premature free to show up, as a check made at once could pass
            // before a worker had run.
            QTest::qWait(30);
            QCOMPARE(probeLog->elsewhere.load(), 0); // still shown
            // The test drops its copy on the UI thread, yet the 100 records of the first build
            // must be freed elsewhere. The second build's records are still held by the provider.
            shown.reset();
            QTRY_COMPARE(probeLog->elsewhere.load(), 100);
            sub.close();
            QTest::qWait(20); // the disposal
        }
        // 100 records from each of the two builds: the reload let go of the first list and the
        // disposal of the second.
        QTRY_COMPARE(probeLog->elsewhere.load(), 200);
        QCOMPARE(probeLog->onUi.load(), 0);
        QTRY_COMPARE(valuesAwaitingRelease(), 0);
    }

    void sharedComputationRunsOnceForThreeCallers()
    {
        auto clock = std::make_shared<FakeClock>();
        SingleFlight<int> flight;
        int runs = 0;
        // The result carries the number of the run that produced it: 41 from the first run, 42
        // from the second. Callers that receive 41 therefore shared one run.
        auto compute = [&]() -> QCoro::Task<int> {
            ++runs;
            co_await clock->delay(50ms);
            co_return 40 + runs;
        };
        auto first = start(flight.run(compute));
        auto second = start(flight.run(compute));
        auto third = start(flight.run(compute));
        QVERIFY(flight.isRunning());
        clock->advance(50ms);
        QCOMPARE(runs, 1);
        QCOMPARE(*first.peek(), 41);
        QCOMPARE(*second.peek(), 41);
        QCOMPARE(*third.peek(), 41);
        QVERIFY(!flight.isRunning());

        // Once it has finished, the next call computes anew.
        auto fourth = start(flight.run(compute));
        // The fourth call gets 42 and not a remembered 41, so only a computation in progress is
        // shared, never a finished result.
        clock->advance(50ms);
        QCOMPARE(*fourth.peek(), 42);
    }

    void sharedFailureReachesEveryWaiter()
    {
        auto clock = std::make_shared<FakeClock>();
        SingleFlight<int> flight;
        auto failing = [&]() -> QCoro::Task<int> {
            co_await clock->delay(10ms);
            throw std::runtime_error("refresh failed");
        };
        auto one = start(flight.run(failing));
        auto two = start(flight.run(failing));
        clock->advance(10ms);
        QVERIFY(one.hasError());
        QVERIFY(two.hasError());
        // A failure ends the flight just as a result does; otherwise later callers would join a
        // run that is already over.
        QVERIFY(!flight.isRunning());
    }

    void detachedFailureIsLoggedNotFatal()
    {
        auto clock = std::make_shared<FakeClock>();
        // The clock is a parameter and not a capture: parameters are copied into the coroutine
        // frame, while captures stay in the lambda object, which a detached task may outlive.
        auto failing = [](std::shared_ptr<FakeClock> c) -> QCoro::Task<int> {
            co_await c->delay(5ms);
            throw std::runtime_error("boom");
        };
        // Must be registered before the message is logged. Qt Test also fails the test if the
        // message never comes, so this line checks that the failure is reported.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("background sync failed: boom"));
        launchDetached(failing(clock), QStringLiteral("background sync"));
        clock->advance(5ms);
        // Reaching this line is the test: the process is still here.
    }

    void containerEndCancelsTheRequestsItsTasksWaitOnAndLetsThemFinish()
    {
        FakeBackend backend;
        auto gate = std::make_shared<FakeGate>();
        backend.on(
            u"GET"_s, "/api/held", FakeReply::json(nlohmann::ordered_json::object()).heldBy(gate));
        auto store = std::make_shared<test::FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, u"token"_s);
        {
            ProviderContainer container({
                backendBaseUrlProvider.overrideWithValue(backend.baseUrl()),
                secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(store)),
                clockProvider.overrideWithValue(
                    std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
            });
            auto subscription = container.listen(heldRequestProvider, [](auto, auto) {});
            // Both the awaited and the detached request must have reached the server before the
            // disposal, so that each task is really waiting on a reply.
            QVERIFY(backend.waitForRequests(2, 60000));
            QCOMPARE(runningTasks(&container),
                (QStringList { u"held side fetch"_s, u"heldRequestProvider"_s }));

            // The server never answers: only closing the client ends the tasks.
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"held side fetch failed"_s));
            container.dispose();
            // Checked straight after dispose() without turning the loop here, so dispose() itself
            // has to see both tasks to their end, including the provider's fallback to the local
            // store. The second check covers tasks of every owner.
            QVERIFY(runningTasks(&container).isEmpty());
            QVERIFY(runningTasks().isEmpty());
        }
        // Opened only after the checks, so the tasks cannot have ended because of an answer.
        gate->open();
    }

    void tasksLeftRunningAreNamedUntilTheyEnd()
    {
        Completer<void> never;
        launchDetached(waitFor(never.future()), QStringLiteral("waits for the test"));
        {
            // Only tasks launched while the scope exists belong to this owner; the one launched
            // above it does not.
            const TaskOwnerScope scope(this);
            launchDetached(waitFor(never.future()), QStringLiteral("owned by the test"));
        }
        QCOMPARE(runningTasks(this), QStringList { u"owned by the test"_s });
        // Two waits run out of time below. The first looks at all tasks and names both, the second
        // only at those owned by this test and names one.
        QTest::ignoreMessage(
            QtWarningMsg, "Tasks still running: waits for the test, owned by the test");
        QTest::ignoreMessage(QtWarningMsg, "Tasks still running: owned by the test");
        QCOMPARE(test::tasksLeftAfterWaiting(std::chrono::milliseconds(20)),
            (QStringList { u"waits for the test"_s, u"owned by the test"_s }));
        QVERIFY(!finishTasks(this, std::chrono::milliseconds(1)));

        // Both tasks wait on this one completer. The limit in the next line is only an upper bound
        // against a hang.
        never.complete();
        QVERIFY(finishTasks(this, std::chrono::milliseconds(60000)));
        QVERIFY(test::tasksLeftAfterWaiting().isEmpty());
    }

    void timersFireInDueOrderAndCancelWithTheirHandle()
    {
        FakeClock clock;
        QStringList fired;
        auto late = clock.singleShot(200ms, [&] { fired << "late"; });
        auto early = clock.singleShot(100ms, [&] { fired << "early"; });
        auto tick = clock.periodic(75ms, [&] { fired << "tick"; });
        {
            // The handle goes out of scope at the brace, which cancels the timer before its 50 ms
            // are up.
            auto dropped = clock.singleShot(50ms, [&] { fired << "dropped"; });
        }
        clock.advance(199ms);
        // Ticks fall at 75 and 150 ms with the early timer at 100 ms between them. The late one is
        // due at 200 ms, one millisecond beyond this step.
        QCOMPARE(fired, (QStringList{"tick", "early", "tick"}));
        // Without this the step of one second would add further ticks from 225 ms on.
        tick.cancel();
        clock.advance(1s);
        QCOMPARE(fired, (QStringList{"tick", "early", "tick", "late"}));
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void fakeClockTakesWaitsOfAnyLength()
    {
        FakeClock clock;
        QStringList fired;
        // Adding this wait to the current time must not overflow into a due time in the past,
        // which would fire it at once.
        auto never = clock.singleShot(Milliseconds::max(), [&] { fired << "never"; });
        auto yearly = clock.periodic(Milliseconds(qint64(1) << 40), [&] { fired << "tick"; });
        // Twice the period, so exactly two ticks come, the second on the very last millisecond.
        // The clock has to jump from one due time to the next, as walking 2^41 single milliseconds
        // would take far too long.
        clock.advance(Milliseconds(qint64(1) << 41));
        QCOMPARE(fired, (QStringList { "tick", "tick" }));
        QCOMPARE(clock.pendingTimers(), 2);
    }

    void systemClockKeepsLongWaitsWhole()
    {
        // Beyond what one QTimer counts: none of these may fire now.
        SystemClock clock;
        int early = 0;
        // The handles are kept because dropping one cancels its timer, and then nothing could fire
        // early.
        std::vector<TimerHandle> timers;
        // Each value breaks a 32-bit count in its own way: 2^31 is one more than a signed int
        // holds, while 2^32 + 1 and 2^32 cut down to 32 bits become 1 and 0 ms and would fire
        // almost at once.
        for (const qint64 ms : { qint64(1) << 31, (qint64(1) << 32) + 1, qint64(1) << 32,
                 std::numeric_limits<qint64>::max() })
            timers.push_back(clock.singleShot(Milliseconds(ms), [&] { ++early; }));
        bool shortFired = false;
        // Proves that the loop really serves this clock's timers, so the absence of early firings
        // means something.
        auto reference = clock.singleShot(20ms, [&] { shortFired = true; });
        QTRY_VERIFY(shortFired);
        QTest::qWait(50);
        QCOMPARE(early, 0);
        for (const TimerHandle &timer : timers)
            QVERIFY(timer.isActive());
    }

    void systemClockChainsWaitsLongerThanOneTimer()
    {
        // Waits longer than 20 ms run as chains of 20 ms timers here.
        SystemClock clock(20ms);
        QElapsedTimer elapsed;
        elapsed.start();
        qint64 singleAt = -1;
        QList<qint64> ticks;
        QList<qint64> shortTicks;
        // With the 20 ms limit this wait is a chain of 20 + 20 + 20 + 10 ms. The 5 ms timer below
        // stays under the limit.
        auto single = clock.singleShot(70ms, [&] { singleAt = elapsed.elapsed(); });
        auto periodic = clock.periodic(50ms, [&] { ticks << elapsed.elapsed(); });
        auto shortPeriodic = clock.periodic(5ms, [&] { shortTicks << elapsed.elapsed(); });
        QTRY_VERIFY(singleAt >= 0 && ticks.size() >= 2 && shortTicks.size() >= 3);
        // Never early (1 ms of rounding allowed); late is up to the machine.
        QVERIFY2(singleAt >= 69, qPrintable(QString::number(singleAt)));
        // Due at 50 and 100 ms, less the allowed millisecond. A chain that fired after its first
        // link would show about 20.
        QVERIFY2(ticks[0] >= 49 && ticks[1] >= 99, qPrintable(QString::number(ticks[1])));
        QVERIFY(!single.isActive());
        QVERIFY(periodic.isActive());
    }

    void delayIsCancelledWhenTheWaitingTaskIsGone()
    {
        // A delay awaiting in a frame keeps exactly one timer; finishing frees it.
        auto clock = std::make_shared<FakeClock>();
        auto wait = [](std::shared_ptr<FakeClock> c) -> QCoro::Task<int> {
            co_await c->delay(1s);
            co_return 1;
        };
        auto f = start(wait(clock));
        QCOMPARE(clock->pendingTimers(), 1);
        clock->advance(1s);
        QCOMPARE(*f.peek(), 1);
        QCOMPARE(clock->pendingTimers(), 0);
    }

    void debouncerRunsOnlyTheLastAction()
    {
        auto clock = std::make_shared<FakeClock>();
        Debouncer debouncer(clock, 300ms);
        QStringList ran;
        debouncer.call([&] { ran << "a"; });
        clock->advance(200ms);
        // Restarts the full pause: the call comes at 200 ms, so the action is now due at 500 ms.
        // At 400 ms, past the first call's own 300 ms, nothing may have run.
        debouncer.call([&] { ran << "b"; });
        clock->advance(200ms);
        QVERIFY(ran.isEmpty());
        clock->advance(100ms);
        QCOMPARE(ran, QStringList{"b"});
    }

    void streamDeliversToCurrentListenersAndDropsRepeats()
    {
        StreamController<int> controller;
        QList<int> seen;
        QList<int> other;
        auto distinctSub = controller.stream().distinct().listen([&](int v) { seen << v; });
        // Declared before it is assigned because its own callback refers to it.
        StreamSubscription otherSub;
        otherSub = controller.stream().listen([&](int v) {
            other << v;
            // The controller must withstand a listener leaving during delivery; the second value
            // then no longer reaches it.
            otherSub.cancel(); // cancelling itself while being delivered to
        });
        controller.add(1);
        controller.add(1);
        controller.add(2);
        QCOMPARE(seen, (QList<int>{1, 2}));
        QCOMPARE(other, (QList<int>{1}));
        distinctSub.cancel();
        // The other listener left at its first value, so cancelling this one leaves the controller
        // with none.
        QVERIFY(!controller.hasListener());
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestAsync)
} // namespace tst_async
#include "tst_async.moc"
