#include "core/async/shared_future.h"
#include "core/storage/chunked_secure_store.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QtTest>

using namespace lapidor;
using lapidor::test::FakeSecureStore;
using lapidor::test::runTask;
using lapidor::test::waitUntil;
namespace tst_chunked_secure_store {

using Op = FakeSecureStore::Op;

namespace {

const QString key = QStringLiteral("backend_access_token");

QString repeated(const QString &piece, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Entries whose reads wait until the test lets them answer.
class HeldEntries final : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        started << key;
        const SharedFuture<void> gate = m_gate.future();
        co_await gate;
        co_return co_await values.read(key);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        started << key;
        co_await values.write(key, value);
    }
    QCoro::Task<void> remove(QString key) override { co_await values.remove(key); }

    void answer() { m_gate.complete(); }

    QStringList started;
    FakeSecureStore values;

private:
    Completer<void> m_gate;
};

struct Fixture
{
    std::shared_ptr<FakeSecureStore> entries = std::make_shared<FakeSecureStore>();
    ChunkedSecureStore store { entries };
};

} // namespace

class TestChunkedSecureStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTripsWithinEntryLimit_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("entryCount");

        QTest::newRow("empty") << QString() << 1;
        QTest::newRow("short") << u"eyJhbGciOi.payload.sig"_qs << 1;
        QTest::newRow("largest single entry")
            << QString(ChunkedSecureStore::maxEntryBytes - 1, u'x') << 1;
        QTest::newRow("one byte more") << QString(ChunkedSecureStore::maxEntryBytes, u'x') << 2;
        QTest::newRow("10 KB token") << repeated(u"0123456789"_qs, 1024) << 7;
        QTest::newRow("Cyrillic, two bytes each") << repeated(u"Жук"_qs, 1500) << 6;
        // Four bytes per pair and an odd start: a chunk boundary would fall inside a pair.
        QTest::newRow("surrogate pairs") << u"a"_qs + repeated(u"😀"_qs, 1200) << 4;
    }

    void roundTripsWithinEntryLimit()
    {
        QFETCH(QString, value);
        QFETCH(int, entryCount);
        Fixture f;
        runTask(f.store.write(key, value));

        QCOMPARE(runTask(f.store.read(key)), value);
        const QMap<QString, QString> entries = f.entries->values();
        QCOMPARE(entries.size(), entryCount);
        for (const QString &entry : entries) {
            QVERIFY(entry.toUtf8().size() <= ChunkedSecureStore::maxEntryBytes);
            QCOMPARE(QString::fromUtf8(entry.toUtf8()), entry); // no half of a pair
        }
    }

    void overwriteAndRemoveLeaveNoStaleChunks()
    {
        Fixture f;
        const QString first = repeated(u"a"_qs, 9000);
        const QString second = repeated(u"b"_qs, 5000);
        runTask(f.store.write(key, first));
        runTask(f.store.write(key, second));
        QCOMPARE(runTask(f.store.read(key)), second);
        QCOMPARE(f.entries->values().size(), 4); // header + three chunks

        runTask(f.store.write(key, u"short"_qs));
        QCOMPARE(runTask(f.store.read(key)), u"short"_qs);
        QCOMPARE(f.entries->values().keys(), QStringList { key });

        runTask(f.store.write(key, first));
        runTask(f.store.remove(key));
        QCOMPARE(runTask(f.store.read(key)), std::nullopt);
        QVERIFY(f.entries->values().isEmpty());
        runTask(f.store.remove(key)); // absent: still fine
    }

    // A write cut short (a crash, a refusal of the platform store) leaves the old value whole;
    // what it left behind is cleaned by the next write or removal.
    void interruptedWriteKeepsOldValue_data()
    {
        QTest::addColumn<QString>("oldValue");
        QTest::addColumn<QString>("failingEntry");

        const QString longOld = repeated(u"o"_qs, 4500); // three chunks in slot a
        QTest::newRow("long old, first new chunk")
            << longOld << ChunkedSecureStore::chunkKey(key, u'b', 0);
        QTest::newRow("long old, second new chunk")
            << longOld << ChunkedSecureStore::chunkKey(key, u'b', 1);
        QTest::newRow("long old, header") << longOld << key;
        QTest::newRow("short old, header") << u"old"_qs << key;
    }

    void interruptedWriteKeepsOldValue()
    {
        QFETCH(QString, oldValue);
        QFETCH(QString, failingEntry);
        Fixture f;
        runTask(f.store.write(key, oldValue));
        f.entries->failNext(Op::Write, failingEntry);

        QVERIFY_THROWS_EXCEPTION(
            SecureStorageError, runTask(f.store.write(key, repeated(u"n"_qs, 6500))));
        QCOMPARE(runTask(f.store.read(key)), oldValue);

        const QString next = repeated(u"m"_qs, 2500);
        runTask(f.store.write(key, next));
        QCOMPARE(runTask(f.store.read(key)), next);
        QCOMPARE(f.entries->values().size(), 3); // header + two chunks, nothing stale
        runTask(f.store.remove(key));
        QVERIFY(f.entries->values().isEmpty());
    }

    // Entry operations (each a keychain round trip) of one operation on the store, once the
    // key's layout is known from an earlier read or write of this run.
    void roundTrips_data()
    {
        QTest::addColumn<QString>("before"); // "": nothing stored
        QTest::addColumn<QString>("learnedBy"); // "write", "read" or "" (first use)
        QTest::addColumn<QString>("operation"); // "write:<value>" or "remove"
        QTest::addColumn<QString>("expected"); // W, R, D per entry operation

        const QString longA = repeated(u"a"_qs, 5000); // three chunks
        const QString longB = repeated(u"b"_qs, 2500); // two chunks
        const QString toLong = u"write:"_qs + longB;
        // First use: the old header is read, both slots are probed.
        QTest::newRow("unknown, short") << u"old"_qs << QString() << u"write:new"_qs << u"RWRR"_qs;
        // Learned by a read: no read of the header; the probes for leftovers of an interrupted
        // earlier write stay, at once in both slots.
        QTest::newRow("read, short") << u"old"_qs << u"read"_qs << u"write:new"_qs << u"WRR"_qs;
        QTest::newRow("read, remove") << u"old"_qs << u"read"_qs << u"remove"_qs << u"DRR"_qs;
        // Learned by this run's write: exactly what changes.
        QTest::newRow("short over short") << u"old"_qs << u"write"_qs << u"write:new"_qs << u"W"_qs;
        QTest::newRow("short over absent")
            << QString() << u"write"_qs << u"write:new"_qs << u"W"_qs;
        QTest::newRow("short over long") << longA << u"write"_qs << u"write:new"_qs << u"WDDD"_qs;
        QTest::newRow("long over short") << u"old"_qs << u"write"_qs << toLong << u"WWW"_qs;
        QTest::newRow("long over long") << longA << u"write"_qs << toLong << u"WWWDDD"_qs;
        QTest::newRow("remove short") << u"old"_qs << u"write"_qs << u"remove"_qs << u"D"_qs;
        QTest::newRow("remove long") << longA << u"write"_qs << u"remove"_qs << u"DDDD"_qs;
    }

    void roundTrips()
    {
        QFETCH(QString, before);
        QFETCH(QString, learnedBy);
        QFETCH(QString, operation);
        QFETCH(QString, expected);
        Fixture f;
        if (!before.isNull()) {
            ChunkedSecureStore earlierRun(f.entries);
            runTask(earlierRun.write(key, before));
        }
        if (learnedBy == u"read"_qs)
            QCOMPARE(runTask(f.store.read(key)), before);
        else if (learnedBy == u"write"_qs && !before.isNull())
            runTask(f.store.write(key, before));
        else if (learnedBy == u"write"_qs)
            runTask(f.store.remove(key));
        f.entries->clearOperations();

        std::optional<QString> after;
        if (operation == u"remove"_qs) {
            runTask(f.store.remove(key));
        } else {
            after = operation.mid(6);
            runTask(f.store.write(key, *after));
        }

        QString done;
        for (const auto &entry : f.entries->operations())
            done += entry.op == Op::Read ? u'R' : entry.op == Op::Write ? u'W' : u'D';
        QCOMPARE(done, expected);
        // Nothing is left but the value: the entries of a store that starts afresh.
        QCOMPARE(runTask(ChunkedSecureStore(f.entries).read(key)), after);
        const qsizetype chunks = after && after->size() > 2000 ? (after->size() + 1999) / 2000 : 0;
        QCOMPARE(f.entries->values().size(), after ? chunks + 1 : 0);
    }

    // The session's keys are read at once at start; a key's own operations still wait for
    // one another.
    void differentKeysGoOnAtOnceOneKeyWaits()
    {
        const auto entries = std::make_shared<HeldEntries>();
        entries->values.set(key, u"=token"_qs);
        ChunkedSecureStore store(entries);
        const QString other = QStringLiteral("auth_tenant_slug");
        auto first = SharedFuture<std::optional<QString>>::fromTask(store.read(key));
        auto second = SharedFuture<std::optional<QString>>::fromTask(store.read(other));
        auto write = SharedFuture<void>::fromTask(store.write(key, u"new"_qs));
        QCOMPARE(entries->started, (QStringList { key, other }));

        entries->answer();
        QVERIFY(waitUntil([&] { return write.isDone(); }));
        QCOMPARE(*first.peek(), std::optional<QString>(u"token"_qs));
        QCOMPARE(*second.peek(), std::nullopt);
        QCOMPARE(entries->values.value(key), std::optional<QString>(u"=new"_qs));
    }

    void missingChunkIsAnErrorNotAShortValue()
    {
        Fixture f;
        runTask(f.store.write(key, repeated(u"z"_qs, 5000)));
        runTask(f.entries->remove(ChunkedSecureStore::chunkKey(key, u'a', 1)));

        QVERIFY_THROWS_EXCEPTION(SecureStorageError, runTask(f.store.read(key)));
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestChunkedSecureStore)
} // namespace tst_chunked_secure_store
#include "tst_chunked_secure_store.moc"
