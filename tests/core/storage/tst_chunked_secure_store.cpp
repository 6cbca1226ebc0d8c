#include "core/storage/chunked_secure_store.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <QtTest>

using namespace lapidor;
using lapidor::test::FakeSecureStore;
using lapidor::test::runTask;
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

    void missingChunkIsAnErrorNotAShortValue()
    {
        Fixture f;
        runTask(f.store.write(key, repeated(u"z"_qs, 5000)));
        runTask(f.entries->remove(ChunkedSecureStore::chunkKey(key, u'a', 1)));

        QVERIFY_THROWS_EXCEPTION(SecureStorageError, runTask(f.store.read(key)));
    }
};

QTEST_GUILESS_MAIN(TestChunkedSecureStore)
#include "tst_chunked_secure_store.moc"
