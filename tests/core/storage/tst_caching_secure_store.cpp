/*
 * Checks that a caching layer over a secure store asks that store once for each key, remembers
 * absence as well as values, and keeps its memory in step with writes and removals that succeed,
 * fail or overlap a read. FakeSecureStore logs its operations, so most tests compare the length or
 * content of that log. The overlap tests use HeldStore instead: they start reads, act while those
 * are held, call answer() and only then run the tasks to their end. Each test builds its own
 * stores.
 */
#include "core/async/shared_future.h"
#include "core/network/backend_api_client.h"
#include "core/storage/caching_secure_store.h"
#include "core/storage/secure_storage_keys.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <QtTest>

using namespace lapidor;
using lapidor::test::FakeBackend;
using lapidor::test::FakeReply;
using lapidor::test::FakeSecureStore;
using lapidor::test::runTask;
namespace tst_caching_secure_store {

using Op = FakeSecureStore::Op;

namespace {

const QString key = QStringLiteral("backend_access_token");

// Counts the logged operations that match both kind and key; entries from before the last
// clearOperations() are not included.
int count(const FakeSecureStore &store, Op op, const QString &of = key)
{
    int n = 0;
    for (const auto &operation : store.operations())
        n += operation.op == op && operation.key == of;
    return n;
}

// A store whose reads wait until the test lets them answer, with the value stored then.
class HeldStore final : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // Counted before the first wait, so a test can check the number while the read is still
        // held.
        ++reads;
        // The value is fetched before the gate, so a write made during the wait does not change
        // the answer. The overlap test needs this stale value.
        std::optional<QString> value = co_await m_values.read(key);
        // Each read waits on the gate that was current when it started, because answer() puts a
        // new one in its place.
        const SharedFuture<void> gate = m_gate.future();
        co_await gate;
        co_return value;
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        co_await m_values.write(key, value);
    }
    QCoro::Task<void> remove(QString key) override { co_await m_values.remove(key); }

    void answer()
    {
        // The gate is completed first, which releases the waiting reads, and then replaced, so
        // that later reads wait for another answer().
        m_gate.complete();
        m_gate = Completer<void>();
    }

    int reads = 0;
    FakeSecureStore m_values;

private:
    Completer<void> m_gate;
};

// Lets a test start a read, keep the task and look at the result later. The store and `out` must
// outlive the task, which writes through them when it ends.
QCoro::Task<void> readInto(CachingSecureStore &store, std::optional<QString> *out)
{
    *out = co_await store.read(key);
}

} // namespace

class TestCachingSecureStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every request sends the access token; the keychain is asked for it once.
    void apiClientReadsTheTokenOnce()
    {
        FakeBackend backend;
        backend.requireBearerToken(u"token-1"_qs);
        backend.on(
            u"GET"_qs, "/api/catalog/items", FakeReply::json({ { "items", Json::array() } }));
        auto keychain = std::make_shared<FakeSecureStore>();
        // Filling the fake this way logs no operation, so the single entry expected below is the
        // client's read.
        keychain->set(storagekeys::backendAccessToken, u"token-1"_qs);
        const auto store = std::make_shared<CachingSecureStore>(keychain);
        const auto api
            = std::make_shared<BackendApiClient>(backend.baseUrl(), store, Clock::system());

        for (int i = 0; i < 20; ++i)
            runTask(api->getJson(u"/catalog/items"_qs));

        QCOMPARE(backend.requestCount(), 20);
        // The whole log has one entry, so the client caused no other operation on the keychain;
        // the next line shows that it is the token read.
        QCOMPARE(keychain->operations().size(), 1);
        QCOMPARE(count(*keychain, Op::Read, storagekeys::backendAccessToken), 1);
    }

    void readsEachKeyOnceAbsenceToo()
    {
        auto keychain = std::make_shared<FakeSecureStore>();
        keychain->set(key, u"a"_qs);
        CachingSecureStore store(keychain);

        for (int i = 0; i < 3; ++i) {
            QCOMPARE(runTask(store.read(key)), u"a"_qs);
            QCOMPARE(runTask(store.read(u"absent"_qs)), std::nullopt);
        }
        // Six reads, two keys: each key reached the keychain in the first round only, the absent
        // one included.
        QCOMPARE(keychain->operations().size(), 2);
    }

    // The memory follows what the store took; after a failure it asks the store again.
    void changesReachTheMemoryOnlyOnceStored_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("expected"); // null: absent
        QTest::addColumn<int>("readsAfter");
        QTest::newRow("write") << false << false << u"new"_qs << 0;
        QTest::newRow("remove") << true << false << QString() << 0;
        // The old value is still stored, and the one extra read shows that the layer asked for it
        // and did not answer from memory.
        QTest::newRow("failed write") << false << true << u"old"_qs << 1;
        QTest::newRow("failed remove") << true << true << u"old"_qs << 1;
    }
    void changesReachTheMemoryOnlyOnceStored()
    {
        QFETCH(bool, remove);
        QFETCH(bool, fails);
        QFETCH(QString, expected);
        QFETCH(int, readsAfter);
        const std::optional<QString> value
            = expected.isNull() ? std::nullopt : std::optional<QString>(expected);
        auto keychain = std::make_shared<FakeSecureStore>();
        keychain->set(key, u"old"_qs);
        CachingSecureStore store(keychain);
        QVERIFY(!store.known(key)); // not read yet: only read() can tell
        QCOMPARE(runTask(store.read(key)), u"old"_qs);
        QVERIFY(store.known(key) && *store.known(key) == u"old"_qs);
        if (fails)
            keychain->failNext(remove ? Op::Remove : Op::Write, key);
        // Drops the log entry of the first read, so that `readsAfter` counts only what follows the
        // change.
        keychain->clearOperations();

        // The task starts running here, so the failure has to be set up before; the exception
        // comes out when the task is run below.
        auto change = remove ? store.remove(key) : store.write(key, u"new"_qs);
        if (fails)
            QVERIFY_THROWS_EXCEPTION(SecureStorageError, runTask(std::move(change)));
        else
            runTask(std::move(change));
        // Known at once after a change the store took; after a failure, asked again.
        QCOMPARE(store.known(key) != nullptr, !fails);
        // known() has two levels: a null pointer means not known, while a pointer to an empty
        // optional means known to be absent, as after a removal.
        if (!fails)
            QCOMPARE(*store.known(key), value);
        QCOMPARE(runTask(store.read(key)), value);
        // The second read comes from memory, so even after a failure the count is 1 and not 2.
        QCOMPARE(runTask(store.read(key)), value);
        QCOMPARE(count(*keychain, Op::Read), readsAfter);
    }

    void concurrentFirstReadsShareOneRead()
    {
        auto keychain = std::make_shared<HeldStore>();
        keychain->m_values.set(key, u"a"_qs);
        CachingSecureStore store(keychain);
        std::optional<QString> first;
        std::optional<QString> second;
        auto a = readInto(store, &first);
        auto b = readInto(store, &second);
        // Both reads are under way and none is answered yet: the second has joined the first
        // instead of asking again.
        QCOMPARE(keychain->reads, 1);

        keychain->answer();
        runTask(std::move(a));
        runTask(std::move(b));
        QCOMPARE(first, u"a"_qs);
        QCOMPARE(second, u"a"_qs);
        QCOMPARE(runTask(store.read(key)), u"a"_qs);
        QCOMPARE(keychain->reads, 1);
    }

    // A read that began before a write may bring the old value: it is not kept over the new.
    void readOverlappingAWriteIsNotKept()
    {
        auto keychain = std::make_shared<HeldStore>();
        keychain->m_values.set(key, u"old"_qs);
        CachingSecureStore store(keychain);
        std::optional<QString> early;
        auto reading = readInto(store, &early);

        // Only reads are held, so this write finishes while the earlier read is still waiting with
        // "old".
        runTask(store.write(key, u"new"_qs));
        keychain->answer();
        runTask(std::move(reading));
        QCOMPARE(runTask(store.read(key)), u"new"_qs);
        // Still the one early read: "new" was remembered from the write and not fetched again.
        QCOMPARE(keychain->reads, 1);
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestCachingSecureStore)
} // namespace tst_caching_secure_store
#include "tst_caching_secure_store.moc"
