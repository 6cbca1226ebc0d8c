/*
 * Checks two test doubles: a secure store whose operations can be told to fail, and a connectivity
 * service whose checks can answer, fail or hang. Each test builds its own fake, switches its
 * behaviour first, and then drives the returned tasks through runTask, which gives back the result
 * or lets the task's exception through. The tests also pin down what the fakes record: the store's
 * ordered log of operations, and the connectivity fake's counts of held and started checks.
 */
#include "support/fake_connectivity.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <QSignalSpy>
#include <QTest>

using namespace lapidor;
using namespace lapidor::test;

namespace tst_fake_platform {

using Op = FakeSecureStore::Op;

class TestFakePlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secureStoreFailsOnlyTheOperationsAskedFor();
    void connectivityCheckHangsUntilReleased();
    void connectivityCheckFailsOnRequest();
    void connectivityHeldCheckFailsWhenFakeGoesAway();
    void connectivityAnnouncesChanges();
};

void TestFakePlatform::secureStoreFailsOnlyTheOperationsAskedFor()
{
    FakeSecureStore store;
    store.set(QStringLiteral("token"), QStringLiteral("old"));
    store.failNext(Op::Write, QStringLiteral("token"));
    // With a count of 2 the first two reads of "slug" throw and the third goes through. The switch
    // on "token" has no count and covers one write, so the second write below succeeds.
    store.failNext(Op::Read, QStringLiteral("slug"), 2);

    QVERIFY_THROWS_EXCEPTION(
        SecureStorageError, runTask(store.write(QStringLiteral("token"), QStringLiteral("new"))));
    // A failed write must leave the earlier value in place.
    QCOMPARE(store.value(QStringLiteral("token")), std::optional<QString>(QStringLiteral("old")));
    // A failure switch covers one kind on one key only.
    runTask(store.remove(QStringLiteral("token")));
    QCOMPARE(store.value(QStringLiteral("token")), std::nullopt);
    runTask(store.write(QStringLiteral("token"), QStringLiteral("new")));
    QCOMPARE(store.value(QStringLiteral("token")), std::optional<QString>(QStringLiteral("new")));

    QVERIFY_THROWS_EXCEPTION(SecureStorageError, runTask(store.read(QStringLiteral("slug"))));
    QVERIFY_THROWS_EXCEPTION(SecureStorageError, runTask(store.read(QStringLiteral("slug"))));
    // The key was never set, so a read that gets through gives nullopt and does not throw.
    QCOMPARE(runTask(store.read(QStringLiteral("slug"))), std::nullopt);

    // The log keeps failed attempts too, with the last field true. The set() and value() calls of
    // the test leave no entry, and the order of the list counts.
    const QList<FakeSecureStore::Operation> expected {
        { Op::Write, QStringLiteral("token"), QStringLiteral("new"), true },
        { Op::Remove, QStringLiteral("token"), std::nullopt, false },
        { Op::Write, QStringLiteral("token"), QStringLiteral("new"), false },
        { Op::Read, QStringLiteral("slug"), std::nullopt, true },
        { Op::Read, QStringLiteral("slug"), std::nullopt, true },
        { Op::Read, QStringLiteral("slug"), std::nullopt, false },
    };
    QVERIFY(store.operations() == expected);
}

void TestFakePlatform::connectivityCheckHangsUntilReleased()
{
    FakeConnectivity connectivity;
    connectivity.setCheckMode(FakeConnectivity::CheckMode::Hang);
    QCoro::Task<QList<LinkKind>> first = connectivity.checkConnectivity();
    QCoro::Task<QList<LinkKind>> second = connectivity.checkConnectivity();
    // Gives the event loop time to finish a check that is wrongly not held.
    QTest::qWait(20);
    QVERIFY(!first.isReady());
    QCOMPARE(connectivity.heldChecks(), 2);

    // Held checks answer the links as they are at the release.
    connectivity.setLinks({ LinkKind::Ethernet, LinkKind::Vpn });
    connectivity.releaseHeldChecks();
    const QList<LinkKind> expected { LinkKind::Ethernet, LinkKind::Vpn };
    QCOMPARE(runTask(std::move(first), 100), expected);
    QCOMPARE(runTask(std::move(second), 100), expected);
    // The release empties the held list, while checkCount() still counts both calls.
    QCOMPARE(connectivity.heldChecks(), 0);
    QCOMPARE(connectivity.checkCount(), 2);
}

void TestFakePlatform::connectivityCheckFailsOnRequest()
{
    FakeConnectivity connectivity;
    connectivity.setCheckMode(FakeConnectivity::CheckMode::Fail);
    QVERIFY_THROWS_EXCEPTION(ConnectivityError, runTask(connectivity.checkConnectivity()));
    connectivity.setCheckMode(FakeConnectivity::CheckMode::Answer);
    // The failure lasts only as long as the mode. Wifi is what the fake answers when no links were
    // set.
    QCOMPARE(runTask(connectivity.checkConnectivity()), QList<LinkKind> { LinkKind::Wifi });
}

void TestFakePlatform::connectivityHeldCheckFailsWhenFakeGoesAway()
{
    auto connectivity = std::make_unique<FakeConnectivity>();
    connectivity->setCheckMode(FakeConnectivity::CheckMode::Hang);
    QCoro::Task<QList<LinkKind>> check = connectivity->checkConnectivity();
    // Destroys the fake while its check is still held. The waiting task must end with an error, or
    // its caller would wait forever.
    connectivity.reset();
    QVERIFY_THROWS_EXCEPTION(ConnectivityError, runTask(std::move(check), 100));
}

void TestFakePlatform::connectivityAnnouncesChanges()
{
    FakeConnectivity connectivity;
    QSignalSpy spy(&connectivity, &ConnectivityService::linksChanged);
    // setLinks() changes the state silently; changeLinks() changes it and emits the signal, and
    // later checks answer the new links.
    connectivity.setLinks({ LinkKind::None });
    QCOMPARE(spy.count(), 0);
    connectivity.changeLinks({ LinkKind::Mobile });
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QList<LinkKind>>(), QList<LinkKind> { LinkKind::Mobile });
    QCOMPARE(runTask(connectivity.checkConnectivity()), QList<LinkKind> { LinkKind::Mobile });
}

LAPIDOR_TEST_GUILESS_MAIN(TestFakePlatform)
} // namespace tst_fake_platform
#include "tst_fake_platform.moc"
