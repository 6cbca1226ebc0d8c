/*
 * Exercises a reactive provider container through its public calls: rebuilds along watch links,
 * selections, auto-dispose, families, overrides, asynchronous loading with retries, disposal order
 * and a widget observer. The sample providers count their builds in `builds` or log fetches in
 * `fetchLog`, so a test can check both a value and how often it was computed. Timed work runs on a
 * fake clock that a test advances by hand; makeContainer() hands it to a container as an override
 * of clockProvider. init() resets the shared counters and the clock before each test, and provider
 * states belong to the container that built them.
 */
#include "core/state/consumer.h"
#include "core/state/providers.h"
#include "support/fake_clock.h"

#include <QtTest>
#include <QLabel>

#include <stdexcept>

using namespace lapidor;
using namespace std::chrono_literals;
using lapidor::test::FakeClock;

namespace tst_providers {

namespace {

// Counts builds per provider so tests can tell a rebuild from a cached value.
QMap<QString, int> builds;

// build() starts from 0 every time, so an invalidated counter reads 0 again whatever was set
// before.
class Counter : public Notifier<int>
{
public:
    int build(Ref &) override { return 0; }
    void increment() { setState(state() + 1); }
    // Hands equal values to setState() too; the test that sets 2 twice relies on this to show that
    // an equal value is no change.
    void set(int v) { setState(v); }
};

struct Profile
{
    QString name;
    int age = 0;
    // Compares both fields: {"Ann", 30} and {"Ann", 31} differ as profiles although their names
    // are equal, which is the case the selection test needs.
    bool operator==(const Profile &) const = default;
};

class ProfileNotifier : public Notifier<Profile>
{
public:
    Profile build(Ref &) override { return {"Ann", 30}; }
    // The update function gets the profile by value, changes that copy's age and returns it, so
    // the name carries over unchanged.
    void setAge(int age) { update([age](Profile p) { p.age = age; return p; }); }
};

inline const NotifierProvider<Counter> counterProvider{[] { return std::make_shared<Counter>(); }};
inline const NotifierProvider<ProfileNotifier> profileProvider{
    [] { return std::make_shared<ProfileNotifier>(); }};

// The watch ties this to the counter: a counter change from 1 to 2 runs the lambda again, turns 2
// into 4 and adds one to the count.
inline const Provider<int> doubledProvider{[](Ref &ref) {
    ++builds["doubled"];
    return ref.watch(counterProvider) * 2;
}};

// Watches only the name picked out of the profile, so a new age alone must not run this lambda
// again.
inline const Provider<QString> nameLabelProvider{[](Ref &ref) {
    ++builds["nameLabel"];
    return u"Name: "_qs + ref.watch(profileProvider.select([](const Profile &p) { return p.name; }));
}};

// Builds and disposals have separate counts, so a test can tell a provider that was released and
// built again from one that merely stayed alive.
inline const Provider<int> disposableProvider{
    [](Ref &ref) {
        ++builds["disposable"];
        ref.onDispose([] { ++builds["disposable.disposed"]; });
        return 7;
    },
    autoDisposeTag};

// All arguments share one count: reading 3, 4 and 3 again gives 2, because the second read of 3
// finds its value already there.
inline const auto squareFamily = Provider<int>::family<int>([](Ref &, const int &n) {
    ++builds["square"];
    return n * n;
});

// A future that the test completes by advancing the fake clock.
QStringList fetchLog;
// How many of the coming fetches fail. Each failure uses up one, so 3 means that the fourth fetch
// succeeds.
int fetchFailuresLeft = 0;
// The clock and the version are taken by value, so the coroutine keeps its own copies across the
// wait.
QCoro::Task<QString> fetchGreeting(std::shared_ptr<Clock> clock, int version)
{
    // Logged before the wait, so the log counts fetches begun, including those that fail or whose
    // result is dropped later.
    fetchLog << u"fetch "_qs + QString::number(version);
    co_await clock->delay(100ms);
    // Checked after the delay: a failure shows up 100 ms after its fetch began, and the retry
    // timings below count on that.
    if (fetchFailuresLeft > 0) {
        --fetchFailuresLeft;
        throw std::runtime_error("server unavailable");
    }
    co_return u"hello "_qs + QString::number(version);
}

// The counter is watched, so an increment starts a new fetch, and its new value becomes the number
// in the greeting.
inline const FutureProvider<QString> greetingProvider{[](Ref &ref) {
    return fetchGreeting(ref.read(clockProvider), ref.watch(counterProvider));
}};

inline const FutureProvider<int> faultyProvider{[](Ref &) -> QCoro::Task<int> {
    ++builds["faulty"];
    throw std::logic_error("programming fault");
    // Never reached, but it makes the lambda a coroutine: the exception above is kept in the
    // returned task instead of leaving the call directly.
    co_return 0;
}};

} // namespace

class TestProviders : public QObject
{
    Q_OBJECT

private:
    // Shared between the test and its containers, so advancing it here drives the delays started
    // inside providers.
    std::shared_ptr<FakeClock> clock;

    // For tests with timed work. The list is taken by value so that the clock override can be
    // added after the caller's own entries and the whole moved into the container.
    ProviderContainer makeContainer(std::vector<Override> overrides = {})
    {
        overrides.push_back(clockProvider.overrideWithValue(clock));
        return ProviderContainer(std::move(overrides));
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and data row. The counters are shared by the
    // whole file, so without the reset a check such as three builds of "doubled" would include
    // builds of earlier tests.
    void init()
    {
        builds.clear();
        fetchLog.clear();
        fetchFailuresLeft = 0;
        clock = std::make_shared<FakeClock>();
    }

    void watchedChangeRebuildsDependentsAndTellsListeners()
    {
        ProviderContainer container;
        QList<std::pair<int, int>> changes;
        // `prev` is a null pointer when there is no earlier value, and the list would then show
        // -1. The first pair is {0, 2}, so starting to listen reports nothing by itself.
        auto sub = container.listen(doubledProvider, [&](const int *prev, const int &next) {
            changes.append({prev ? *prev : -1, next});
        });
        QCOMPARE(container.read(doubledProvider), 0);
        container.read(counterProvider.notifier())->increment();
        container.read(counterProvider.notifier())->increment();
        QCOMPARE(container.read(doubledProvider), 4);
        // One build for listening and one for each of the two increments; the reads add none
        // because they get the cached value.
        QCOMPARE(builds["doubled"], 3);
        QCOMPARE(changes, (QList<std::pair<int, int>>{{0, 2}, {2, 4}}));

        // The same value again is no change.
        container.read(counterProvider.notifier())->set(2);
        QCOMPARE(builds["doubled"], 3);
        QCOMPARE(changes.size(), 2);
    }

    void selectionRebuildsOnlyWhenTheSelectedPartChanges()
    {
        ProviderContainer container;
        auto sub = container.listen(nameLabelProvider, [](const QString &) {});
        QCOMPARE(container.read(nameLabelProvider), u"Name: Ann"_qs);
        container.read(profileProvider.notifier())->setAge(31);
        // The age went from 30 to 31 but the selected name is still "Ann", so the count stays at
        // the first build.
        QCOMPARE(builds["nameLabel"], 1);

        QStringList ages;
        auto ageSub = container.listen(profileProvider.select([](const Profile &p) { return p.age; }),
                                       [&](const int *prev, const int &next) {
                                           ages << QString("%1->%2").arg(prev ? *prev : -1).arg(next);
                                       });
        // The opposite case: the name changes and the age stays 31, so the label is built again
        // while the age listener hears nothing.
        container.read(profileProvider.notifier())->setState({"Bob", 31});
        QCOMPARE(builds["nameLabel"], 2);
        QCOMPARE(container.read(nameLabelProvider), u"Name: Bob"_qs);
        QVERIFY(ages.isEmpty());
        container.read(profileProvider.notifier())->setAge(32);
        // The previous age is 31, the value last selected, even though the profile was replaced as
        // a whole in between.
        QCOMPARE(ages, QStringList{"31->32"});
    }

    void autoDisposeWhenTheLastListenerLeaves()
    {
        ProviderContainer container;
        auto first = container.listen(disposableProvider, [](const int &) {});
        auto second = container.listen(disposableProvider, [](const int &) {});
        QCOMPARE(builds["disposable"], 1);
        first.close();
        // Disposal is put off to the event loop, so finding the provider alive proves something
        // only after the events have run.
        QCoreApplication::processEvents();
        QVERIFY(container.exists(disposableProvider));
        second.close();
        QCOMPARE(builds["disposable.disposed"], 0); // not within the same step of work
        QCoreApplication::processEvents();
        QVERIFY(!container.exists(disposableProvider));
        QCOMPARE(builds["disposable.disposed"], 1);

        // Read without listening: kept for the current step, gone after it.
        QCOMPARE(container.read(disposableProvider), 7);
        QCoreApplication::processEvents();
        QVERIFY(!container.exists(disposableProvider));
        // The first build served both listeners; the read after the disposal made the second.
        QCOMPARE(builds["disposable"], 2);
    }

    void keepAliveHoldsAnAutoDisposeProvider()
    {
        // The link lives in a static variable so that it outlasts the build that asked for it.
        static const Provider<int> heldProvider{[](Ref &ref) {
                                                    static KeepAliveLink link;
                                                    link = ref.keepAlive();
                                                    return 1;
                                                },
                                                autoDisposeTag};
        ProviderContainer container;
        container.read(heldProvider);
        // Nobody listens, so without the link this pass would release the provider, as the test
        // before shows for a plain read.
        QCoreApplication::processEvents();
        QVERIFY(container.exists(heldProvider));
    }

    void familyMembersAreKeyedByArgument()
    {
        ProviderContainer container;
        QCOMPARE(container.read(squareFamily(3)), 9);
        QCOMPARE(container.read(squareFamily(4)), 16);
        QCOMPARE(container.read(squareFamily(3)), 9);
        QCOMPARE(builds["square"], 2);
        // Compares addresses: asking twice for the same argument gives the same provider object,
        // not two equal ones.
        QVERIFY(&squareFamily(3) == &squareFamily(3));
        // Invalidating the family reaches its members: 4 has to be computed again, the third build
        // after the first ones of 3 and 4.
        container.invalidate(squareFamily);
        QCOMPARE(container.read(squareFamily(4)), 16);
        QCOMPARE(builds["square"], 3);
    }

    void overridesReplaceProvidersAndFamilies()
    {
        ProviderContainer container({
            doubledProvider.overrideWithValue(100),
            squareFamily.overrideWith([](const int &n) {
                // The override is called with the argument and returns the builder for that
                // member, so 5 gives -5 instead of 25.
                return Provider<int>::Builder([n](Ref &) { return -n; });
            }),
        });
        QCOMPARE(container.read(doubledProvider), 100);
        QCOMPARE(container.read(squareFamily(5)), -5);
        // The fixed value stands in for the whole build: the provider's own lambda has not run at
        // all.
        QCOMPARE(builds["doubled"], 0);
        // Overrides belong to one container: a second one without them still squares, 5 to 25.
        ProviderContainer plain;
        QCOMPARE(plain.read(squareFamily(5)), 25);
    }

    void futureProviderCarriesDataAndKeepsItWhileReloading()
    {
        auto container = makeContainer();
        QList<AsyncValue<QString>> states;
        // The final true makes the listener hear the current state at once. The next check needs
        // it, because last() must not be called on an empty list.
        auto sub = container.listen(greetingProvider,
                                    [&](const AsyncValue<QString> &v) { states.append(v); }, true);
        QVERIFY(states.last().isLoading());
        QVERIFY(!states.last().hasValue());
        clock->advance(100ms);
        QCOMPARE(states.last().value(), u"hello 0"_qs);

        container.read(counterProvider.notifier())->increment();
        // With an earlier value at hand the new fetch counts as reloading, so a reader can go on
        // showing the old greeting.
        QVERIFY(states.last().isReloading());
        QCOMPARE(states.last().value(), u"hello 0"_qs); // previous data kept
        clock->advance(100ms);
        QCOMPARE(states.last().value(), u"hello 1"_qs);
        QVERIFY(!states.last().isLoading());
        QCOMPARE(fetchLog, (QStringList{"fetch 0", "fetch 1"}));
    }

    void aResultOfASupersededBuildIsDropped()
    {
        // Fetch 0 runs from 0 to 100 ms and fetch 1 from 50 to 150 ms, so the older one ends while
        // the newer one is still under way.
        auto container = makeContainer();
        auto sub = container.listen(greetingProvider, [](const AsyncValue<QString> &) {});
        clock->advance(50ms);
        container.read(counterProvider.notifier())->increment(); // new build while first runs
        clock->advance(50ms);                                    // first one ends: dropped
        // At 100 ms "hello 0" has been produced; had it been accepted, the state would hold data
        // here instead of loading.
        QVERIFY(container.read(greetingProvider).isLoading());
        clock->advance(50ms);
        QCOMPARE(container.read(greetingProvider).value(), u"hello 1"_qs);
    }

    void failureIsCarriedAndRetriedWithBackOff()
    {
        auto container = makeContainer();
        // Three failures, so the first fetch and two retries fail and the third retry succeeds.
        fetchFailuresLeft = 3;
        auto sub = container.listen(greetingProvider, [](const AsyncValue<QString> &) {});
        clock->advance(100ms);
        auto failed = container.read(greetingProvider);
        QVERIFY(failed.hasError());
        QCOMPARE(failed.errorText(), u"server unavailable"_qs);
        QCOMPARE(fetchLog.size(), 1);

        // Retries after 200 ms, 400 ms, 800 ms (each fetch itself takes 100 ms).
        clock->advance(199ms);
        // One millisecond short of the first 200 ms wait, so no retry has begun.
        QCOMPARE(fetchLog.size(), 1);
        clock->advance(1ms);
        QCOMPARE(fetchLog.size(), 2);
        // The second fetch takes 100 ms to fail, then 399 ms of the 400 ms wait pass. Stopping 1
        // ms short pins the exact moment of the retry.
        clock->advance(100ms + 399ms);
        QCOMPARE(fetchLog.size(), 2);
        clock->advance(1ms);
        QCOMPARE(fetchLog.size(), 3);
        // The third fetch fails after 100 ms, the wait takes 800 ms and the fourth fetch 100 ms.
        // The later timers are only set when the earlier ones fire, all inside this one advance.
        clock->advance(100ms + 800ms + 100ms);
        QCOMPARE(fetchLog.size(), 4);
        QCOMPARE(container.read(greetingProvider).value(), u"hello 0"_qs);
    }

    void retryRuleTable_data()
    {
        QTest::addColumn<int>("retryCount");
        QTest::addColumn<int>("expectedMs"); // -1: no retry
        QTest::newRow("first") << 0 << 200;
        QTest::newRow("second") << 1 << 400;
        // The wait doubles from 200 ms: 200 times 2 to the power of 4 is 3200.
        QTest::newRow("fifth") << 4 << 3200;
        // 200 times 2 to the power of 5 is 6400, the largest wait; at a count of 9 doubling would
        // give 102400, but the wait stays at 6400.
        QTest::newRow("capped") << 5 << 6400;
        QTest::newRow("still capped") << 9 << 6400;
        QTest::newRow("gives up after ten") << 10 << -1;
    }
    void retryRuleTable()
    {
        QFETCH(int, retryCount);
        QFETCH(int, expectedMs);
        // The kind of exception matters: a runtime_error is retried, while the logic_error of the
        // next test is not. An empty result means no retry and is shown as -1.
        const auto delay = defaultRetry(retryCount, std::make_exception_ptr(std::runtime_error("x")));
        QCOMPARE(delay ? int(delay->count()) : -1, expectedMs);
    }

    void programmingFaultsAndCustomRulesAreNotRetried()
    {
        auto container = makeContainer();
        auto sub = container.listen(faultyProvider, [](const AsyncValue<int> &) {});
        QVERIFY(container.read(faultyProvider).hasError());
        // Far beyond the first wait of 200 ms, so a scheduled retry would have raised the build
        // count by now.
        clock->advance(1min);
        QCOMPARE(builds["faulty"], 1);

        // A container's own rule, e.g. one that never retries.
        fetchFailuresLeft = 1;
        // The second argument is this container's retry rule. The clock override is given by hand
        // because makeContainer() has no parameter for such a rule.
        ProviderContainer strict({clockProvider.overrideWithValue(clock)},
                                 [](int, const std::exception_ptr &) { return std::nullopt; });
        auto sub2 = strict.listen(greetingProvider, [](const AsyncValue<QString> &) {});
        clock->advance(1min);
        QVERIFY(strict.read(greetingProvider).hasError());
        // The only failure is used up, so a retry would have logged a second fetch and succeeded.
        QCOMPARE(fetchLog.size(), 1);
    }

    void awaitingAFutureProvider()
    {
        auto container = makeContainer();
        // Turns the task into a future that the test can look at without blocking; nothing else
        // listens to the provider.
        auto result = SharedFuture<QString>::fromTask(container.read(greetingProvider.future()));
        QVERIFY(!result.isDone());
        clock->advance(100ms);
        QCOMPARE(*result.peek(), u"hello 0"_qs);
    }

    void awaitingAnUnlistenedAutoDisposeFutureCompletes()
    {
        static const FutureProvider<int> slowProvider{
            [](Ref &ref) -> QCoro::Task<int> {
                // `ref` is used only before the first suspension; what the wait needs is held in a
                // local of the coroutine.
                auto c = ref.read(clockProvider);
                co_await c->delay(10ms);
                co_return 5;
            },
            autoDisposeTag};
        auto container = makeContainer();
        auto result = SharedFuture<int>::fromTask(container.read(slowProvider.future()));
        QCoreApplication::processEvents(); // the dispose check runs; the reader still waits
        clock->advance(10ms);
        QCOMPARE(*result.peek(), 5);
        QCoreApplication::processEvents();
        QVERIFY(!container.exists(slowProvider)); // released once the value came

        // Dropped while a reader waits: the reader gets a failure, not silence.
        auto dropped = SharedFuture<QString>::fromTask(container.read(greetingProvider.future()));
        // Nobody listens to this provider, so it is dropped, not fetched again, and the waiting
        // future must fail before the clock moves.
        container.invalidate(greetingProvider);
        QVERIFY(dropped.hasError());
        clock->advance(100ms); // the abandoned fetch ends; its result goes nowhere
    }

    void invalidateRebuildsListenedAndDropsUnlistened()
    {
        ProviderContainer container;
        container.read(counterProvider.notifier())->set(5);
        auto sub = container.listen(doubledProvider, [](const int &) {});
        QCOMPARE(container.read(doubledProvider), 10);
        container.invalidate(counterProvider); // listened through doubled: rebuilt at once
        QCOMPARE(container.read(counterProvider), 0);
        QCOMPARE(container.read(doubledProvider), 0);

        ProviderContainer other;
        other.read(counterProvider.notifier())->set(3);
        // Keeps the notifier object across the invalidation, to have one that the container has
        // already let go of.
        auto oldNotifier = other.read(counterProvider.notifier());
        other.invalidate(counterProvider); // nobody listens: next reader starts afresh
        QVERIFY(!other.exists(counterProvider));
        QCOMPARE(other.read(counterProvider), 0);
        oldNotifier->set(9); // a stale notifier changes nothing
        QCOMPARE(other.read(counterProvider), 0);
        QVERIFY(!oldNotifier->mounted());
    }

    void refListenGetsThePreviousValue()
    {
        // Static because the provider's lambda is static and captures nothing; cleared by hand,
        // since init() does not know it.
        static QStringList heard;
        heard.clear();
        static const Provider<int> echoProvider{[](Ref &ref) {
            ref.listen(counterProvider, [](const int *prev, const int &next) {
                heard << QString("%1->%2").arg(prev ? *prev : -1).arg(next);
            });
            return 0;
        }};
        ProviderContainer container;
        container.read(echoProvider);
        container.read(counterProvider.notifier())->increment();
        container.read(counterProvider.notifier())->increment();
        // The starting 0 gives no entry of its own and appears only as the previous value of the
        // first change.
        QCOMPARE(heard, (QStringList{"0->1", "1->2"}));
    }

    void streamProviderFollowsItsStream()
    {
        static StreamController<int> controller;
        static const StreamProvider<int> countProvider{
            [](Ref &) { return controller.stream(); }};
        ProviderContainer container;
        auto sub = container.listen(countProvider, [](const AsyncValue<int> &) {});
        // Until the stream sends its first event there is neither a value nor an error.
        QVERIFY(container.read(countProvider).isLoading());
        controller.add(3);
        QCOMPARE(container.read(countProvider).value(), 3);
        controller.addError(std::make_exception_ptr(std::runtime_error("db closed")));
        QVERIFY(container.read(countProvider).hasError());
        QCOMPARE(container.read(countProvider).value(), 3); // previous data kept with the error
        controller.add(4);
        QCOMPARE(container.read(countProvider).value(), 4);
        // Called explicitly, not left to the end of the scope, so that the next line can check
        // that the stream subscription is gone.
        container.dispose();
        QVERIFY(!controller.hasListener());
    }

    void asyncNotifierBuildsAndUpdates()
    {
        class Names : public AsyncNotifier<QStringList>
        {
        public:
            QCoro::Task<QStringList> build(Ref &ref) override
            {
                auto c = ref.read(clockProvider);
                co_await c->delay(10ms);
                co_return QStringList{"a"};
            }
            void add(QString n)
            {
                // Works on a copy and stores it with setData(). It needs a value to start from, so
                // the test lets build() finish before calling add().
                auto list = state().value();
                list << n;
                setData(list);
            }
        };
        static const AsyncNotifierProvider<Names> namesProvider{[] { return std::make_shared<Names>(); }};
        auto container = makeContainer();
        auto sub = container.listen(namesProvider, [](const AsyncValue<QStringList> &) {});
        QVERIFY(container.read(namesProvider).isLoading());
        clock->advance(10ms);
        container.read(namesProvider.notifier())->add("b");
        QCOMPARE(container.read(namesProvider).value(), (QStringList{"a", "b"}));
    }

    void disposalRunsNewestFirst()
    {
        static QStringList order;
        order.clear();
        static const Provider<int> baseProvider{[](Ref &ref) {
            ref.onDispose([] { order << "base"; });
            return 1;
        }};
        static const Provider<int> middleProvider{[](Ref &ref) {
            ref.onDispose([] { order << "middle"; });
            // Reading the top builds the middle and that builds the base, so values come up as 1,
            // 2, 3; disposal goes the other way, dependents before what they watch.
            return ref.watch(baseProvider) + 1;
        }};
        static const Provider<int> topProvider{[](Ref &ref) {
            ref.onDispose([] { order << "top"; });
            return ref.watch(middleProvider) + 1;
        }};
        {
            // The inner scope destroys the container, which runs the dispose callbacks, before
            // their order is compared.
            ProviderContainer container;
            QCOMPARE(container.read(topProvider), 3);
        }
        QCOMPARE(order, (QStringList{"top", "middle", "base"}));
    }

    void widgetObservesOnItsOwnLifetime()
    {
        ProviderContainer container;
        auto *label = new QLabel;
        // The callback runs at once with the current value, which is why the text is "0" before
        // any change.
        observe(label, container, doubledProvider,
                [label](const int &v) { label->setText(QString::number(v)); });
        QCOMPARE(label->text(), u"0"_qs);
        container.read(counterProvider.notifier())->increment();
        QCOMPARE(label->text(), u"2"_qs);
        // The callback holds a plain pointer to the label, so observing has to end together with
        // the widget; the provider itself goes on and reaches 4.
        delete label;
        container.read(counterProvider.notifier())->increment(); // no callback into a dead label
        QCOMPARE(container.read(doubledProvider), 4);
    }
};

// Not the guiless variant used by the store tests: a QLabel needs a QApplication.
LAPIDOR_TEST_MAIN(TestProviders)
} // namespace tst_providers
#include "tst_providers.moc"
