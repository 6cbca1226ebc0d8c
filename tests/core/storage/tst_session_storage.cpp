/*
 * Runs the stored-session functions and their shared lock against a fake store that records
 * operations and fails once on a chosen key. A session write sets a marker, stores four values and
 * removes the marker last, so a marker that is still there tells of an unfinished write. Where
 * order in time matters, tasks queue on the lock while a fake clock holds its owner until the test
 * advances it. The lock is shared by the tests, so each one has to run its tasks to their end.
 */
#include "core/storage/auth_storage_lock.h"
#include "core/storage/caching_secure_store.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/session_storage.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <QtTest>

#include <stdexcept>

using namespace lapidor;
using namespace std::chrono_literals;
using lapidor::test::FakeClock;
using lapidor::test::FakeSecureStore;
namespace tst_session_storage {

using Op = FakeSecureStore::Op;

namespace {

const StoredSession session { "access-1", "refresh-1", "acme", "tenant-7" };

// Order matters: the cleanup after a failed write is compared with this list element by element.
const QStringList sessionKeys { storagekeys::backendAccessToken, storagekeys::backendRefreshToken,
    storagekeys::authTenantSlug, storagekeys::authTenantId };

// Takes the lock, notes its turn, waits on the clock, then gives its result or fails.
template <typename T>
QCoro::Task<T> holdLock(
    std::shared_ptr<FakeClock> clock, QStringList *log, QString name, T value, bool fail)
{
    // The lambda is itself a coroutine. Its captures stay in the closure object, not in the
    // coroutine frame, so the closure has to live until the body ends.
    co_return co_await withAuthStorageLock([=]() -> QCoro::Task<T> {
        log->append(name + u" start"_qs);
        co_await clock->delay(100ms);
        log->append(name + u" end"_qs);
        // Thrown after the "end" entry, so the log shows a failing holder's whole turn as well.
        if (fail)
            throw std::runtime_error("holder failed");
        co_return T(value); // a copy: co_return would move from the capture
    });
}

} // namespace

class TestSessionStorage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lockRunsHoldersInCallOrderEvenAfterAFailure()
    {
        auto clock = std::make_shared<FakeClock>();
        QStringList log;
        // Tasks start running when called: the first takes the lock and stops at its delay, the
        // other two wait for the lock. That is why the log holds one entry before the clock moves.
        auto first = holdLock<int>(clock, &log, "first", 1, true);
        auto second = holdLock<QString>(clock, &log, "second", "two", false);
        auto third = holdLock<int>(clock, &log, "third", 3, false);
        QCOMPARE(log, QStringList { "first start" });

        // A holder's delay begins only when it gets the lock, so each step of 100 ms ends one turn
        // and starts the next: three holders need three steps.
        for (int i = 0; i < 3; ++i)
            clock->advance(100ms);

        QCOMPARE(log,
            (QStringList { "first start", "first end", "second start", "second end", "third start",
                "third end" }));
        // The exception stayed in the first task until somebody awaited it, and did not reach the
        // tasks queued behind it.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::runTask(std::move(first)));
        QCOMPARE(test::runTask(std::move(second)), u"two"_qs);
        QCOMPARE(test::runTask(std::move(third)), 3);
        QVERIFY(!authStorageMutex().isLocked());
    }

    void writeStoresSessionBetweenMarkerWriteAndRemoval()
    {
        auto store = std::make_shared<FakeSecureStore>();
        test::runTask(writeStoredSession(store, session, [] { return true; }));

        // The marker has to be first and its removal last: a stop at any point between them leaves
        // the marker next to a partial session.
        const QList<FakeSecureStore::Operation> expected {
            { Op::Write, storagekeys::authSessionWriteIncomplete, u"1"_qs },
            { Op::Write, storagekeys::backendAccessToken, u"access-1"_qs },
            { Op::Write, storagekeys::backendRefreshToken, u"refresh-1"_qs },
            { Op::Write, storagekeys::authTenantSlug, u"acme"_qs },
            { Op::Write, storagekeys::authTenantId, u"tenant-7"_qs },
            { Op::Remove, storagekeys::authSessionWriteIncomplete, std::nullopt },
        };
        QCOMPARE(store->operations(), expected);
        // Four session values remain; the marker is gone.
        QCOMPARE(store->values().size(), 4);
    }

    void failedWriteLeavesNoSessionAndTheMarker_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("failingKey");
        QTest::addColumn<QString>("alsoFailingRemoval");

        QTest::newRow("access token") << int(Op::Write) << storagekeys::backendAccessToken << "";
        QTest::newRow("third write, tenant slug")
            << int(Op::Write) << storagekeys::authTenantSlug << "";
        // The tenant id is the fourth value, so three are already stored when it fails. The
        // cleanup then cannot remove the refresh token, which stays behind together with the
        // marker.
        QTest::newRow("tenant id, cleanup of refresh token fails too")
            << int(Op::Write) << storagekeys::authTenantId << storagekeys::backendRefreshToken;
        // Here all four values were stored, but with its marker still set the session would count
        // as incomplete, so the values are removed again.
        QTest::newRow("marker removal")
            << int(Op::Remove) << storagekeys::authSessionWriteIncomplete << "";
    }

    void failedWriteLeavesNoSessionAndTheMarker()
    {
        QFETCH(int, op);
        QFETCH(QString, failingKey);
        QFETCH(QString, alsoFailingRemoval);
        auto store = std::make_shared<FakeSecureStore>();
        store->failNext(Op(op), failingKey);
        if (!alsoFailingRemoval.isEmpty())
            store->failNext(Op::Remove, alsoFailingRemoval);

        // With an empty check function the write goes ahead without a condition.
        QVERIFY_THROWS_EXCEPTION(
            SecureStorageError, test::runTask(writeStoredSession(store, session, {})));

        QMap<QString, QString> expected { { storagekeys::authSessionWriteIncomplete, "1" } };
        if (!alsoFailingRemoval.isEmpty())
            expected.insert(alsoFailingRemoval, session.refreshToken); // its removal failed
        QCOMPARE(store->values(), expected);
        QStringList removed;
        // The marker's own removal is left out: the "marker removal" row attempts it before the
        // cleanup, the other rows never get that far.
        for (const auto &operation : store->operations()) {
            if (operation.op == Op::Remove
                && operation.key != storagekeys::authSessionWriteIncomplete)
                removed.append(operation.key);
        }
        QCOMPARE(removed, sessionKeys); // each one tried, in order, despite a failing removal
    }

    void failedMarkerWriteWritesNothingElse()
    {
        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, "old");
        store->failNext(Op::Write, storagekeys::authSessionWriteIncomplete);

        QVERIFY_THROWS_EXCEPTION(
            SecureStorageError, test::runTask(writeStoredSession(store, session, {})));
        // The failed marker write is itself recorded, so a count of one means that neither a value
        // write nor a cleanup followed. The old token survives because nothing had been
        // overwritten yet.
        QCOMPARE(store->operations().size(), 1);
        QCOMPARE(store->value(storagekeys::backendAccessToken), u"old"_qs);
    }

    // The generation is checked once the lock is held: a sign-out that happened while the
    // write waited for the lock wins.
    void staleGenerationChangesNothing()
    {
        auto clock = std::make_shared<FakeClock>();
        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendRefreshToken, "kept");
        QStringList log;
        // Occupies the lock, so that the write and the clear below have to queue.
        auto holder = holdLock<int>(clock, &log, "holder", 0, false);
        int generation = 5;
        // The check captures the variable by reference and so sees its value at the time of the
        // check. Evaluated at the call it would find 5 and let the write through; evaluated under
        // the lock it finds 6 and refuses.
        auto write = writeStoredSession(store, session, [&generation] { return generation == 5; });
        auto clear = clearStoredSession(store, [&generation] { return generation == 5; });
        generation = 6;
        clock->advance(100ms);

        test::runTask(std::move(holder));
        test::runTask(std::move(write));
        test::runTask(std::move(clear));
        QVERIFY(store->operations().isEmpty());
        QCOMPARE(store->value(storagekeys::backendRefreshToken), u"kept"_qs);
    }

    void clearRemovesKeysInOrderAndStopsAtAFailure()
    {
        auto store = std::make_shared<FakeSecureStore>();
        for (const QString &key : sessionKeys)
            store->set(key, "v");
        // The logout marker is not part of the session: it has to outlive both the failed and the
        // successful clear.
        store->set(storagekeys::authLogoutIncomplete, "1");
        store->failNext(Op::Remove, storagekeys::backendAccessToken);

        QVERIFY_THROWS_EXCEPTION(SecureStorageError, test::runTask(clearStoredSession(store)));
        // The tenant slug and id were removed before the failure; the refresh token, next in line,
        // was not tried. Unlike the cleanup after a failed write, a clear stops at its first
        // error.
        QCOMPARE(store->values(),
            (QMap<QString, QString> { { storagekeys::backendAccessToken, "v" },
                { storagekeys::backendRefreshToken, "v" },
                { storagekeys::authLogoutIncomplete, "1" } }));

        // The failure was for one call only, so a second clear starts from the beginning and
        // completes.
        test::runTask(clearStoredSession(store, [] { return true; }));
        QCOMPARE(store->values().keys(), QStringList { storagekeys::authLogoutIncomplete });
        QStringList removed;
        for (const auto &operation : store->operations())
            removed.append(operation.key);
        // Three removals from the first attempt, the failing one included, then four from the
        // second. The second tries the tenant keys again although they are already gone.
        QCOMPARE(removed,
            (QStringList { storagekeys::authTenantSlug, storagekeys::authTenantId,
                storagekeys::backendAccessToken, storagekeys::authTenantSlug,
                storagekeys::authTenantId, storagekeys::backendAccessToken,
                storagekeys::backendRefreshToken }));
    }

    void markers_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<bool>("set");

        QTest::newRow("write marker absent")
            << storagekeys::authSessionWriteIncomplete << std::optional<QString>() << false;
        // The markers differ for an empty value: the write marker counts as soon as the key
        // exists, the logout marker does not count while its value is empty.
        QTest::newRow("write marker empty")
            << storagekeys::authSessionWriteIncomplete << std::optional<QString>("") << true;
        QTest::newRow("write marker 1")
            << storagekeys::authSessionWriteIncomplete << std::optional<QString>("1") << true;
        QTest::newRow("logout marker absent")
            << storagekeys::authLogoutIncomplete << std::optional<QString>() << false;
        QTest::newRow("logout marker empty")
            << storagekeys::authLogoutIncomplete << std::optional<QString>("") << false;
        QTest::newRow("logout marker 1")
            << storagekeys::authLogoutIncomplete << std::optional<QString>("1") << true;
    }

    void markers()
    {
        QFETCH(QString, key);
        QFETCH(std::optional<QString>, value);
        QFETCH(bool, set);
        auto store = std::make_shared<FakeSecureStore>();
        if (value)
            store->set(key, *value);
        const bool isWriteMarker = key == storagekeys::authSessionWriteIncomplete;
        QCOMPARE(
            test::runTask(isWriteMarker ? sessionWriteMarked(store) : logoutMarked(store)), set);
    }

    // The restore's reads after a prefetch are answered from memory; a read that failed is
    // not kept, and the restore asks the store again.
    void prefetchedReadsServeTheRestore()
    {
        auto values = std::make_shared<FakeSecureStore>();
        values->set(storagekeys::backendRefreshToken, u"refresh-1"_qs);
        values->set(storagekeys::backendAccessToken, u"access-1"_qs);
        values->failNext(Op::Read, storagekeys::authTenantSlug);
        auto store = std::make_shared<CachingSecureStore>(values);

        prefetchStoredSession(store);
        // The prefetch gives no task to wait for, so the test polls. The five reads are the two
        // markers, the two tokens and the tenant slug.
        QTRY_COMPARE(values->operations().size(), 5);
        // From here on the list shows only reads that the cache could not answer.
        values->clearOperations();

        // Neither marker was ever set: "absent" is an answer too and is kept like a value.
        QCOMPARE(test::runTask(logoutMarked(store)), false);
        QCOMPARE(test::runTask(sessionWriteMarked(store)), false);
        QCOMPARE(test::runTask(store->read(storagekeys::backendRefreshToken)),
            std::optional<QString>(u"refresh-1"_qs));
        QCOMPARE(test::runTask(store->read(storagekeys::backendAccessToken)),
            std::optional<QString>(u"access-1"_qs));
        QCOMPARE(values->operations(), QList<FakeSecureStore::Operation> {});
        // The slug's prefetch failed, so this read reaches the store. The failure is used up and
        // no slug was set, hence an empty result and exactly one operation.
        QCOMPARE(test::runTask(store->read(storagekeys::authTenantSlug)), std::nullopt);
        QCOMPARE(values->operations().size(), 1);
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestSessionStorage)
} // namespace tst_session_storage
#include "tst_session_storage.moc"
