#include "core/state/container.h"
#include "core/utils/errors.h"
#include "core/utils/json.h"
#include "features/site_visits/data/lost_visit_photos.h"
#include "features/site_visits/data/pending_visit_photos.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::site_visits;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_site_visit_data {

namespace {

VisitPhoto photo(const QString &id, VisitPhotoAngle angle = VisitPhotoAngle::overall)
{
    VisitPhoto value;
    value.id = id;
    value.angle = angle;
    value.bytes = 2048;
    value.takenAt = DateTime::local(2026, 3, 5, 14, 7, 31, 512);
    value.by = u"u-1"_s;
    value.mediaId = id;
    value.fileKey = u"media/"_s + id + u"/p.jpg"_s;
    return value;
}

PendingVisitPhoto entry(const QString &visitId, const QString &photoId,
    std::optional<QString> rejected = std::nullopt)
{
    return PendingVisitPhoto { visitId, photo(photoId), std::move(rejected) };
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QStringList photoIds(const QList<PendingVisitPhoto> &entries)
{
    QStringList ids;
    for (const PendingVisitPhoto &pending : entries)
        ids.append(pending.photo.id + (pending.rejected ? u"!"_s : QString()));
    return ids;
}

QStringList lostIds(const QList<LostVisitPhoto> &lost)
{
    QStringList ids;
    for (const LostVisitPhoto &record : lost)
        ids.append(record.visitId + u"/"_s + record.photo.id);
    return ids;
}

FilePendingVisitPhotosJournal::Locator fixedPath(const QString &path)
{
    return [path]() -> QCoro::Task<QString> { co_return path; };
}

} // namespace

class TestSiteVisitData : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;

    std::shared_ptr<FilePendingVisitPhotosJournal> journal()
    {
        return std::make_shared<FilePendingVisitPhotosJournal>(fixedPath(m_path));
    }

    void writeEntries(const QList<PendingVisitPhoto> &entries)
    {
        Json list = Json::array();
        for (const PendingVisitPhoto &pending : entries)
            list.push_back(pending.toJson());
        writeFile(m_path, jsonDump(list));
    }

    QStringList storedIds() { return photoIds(runTask(journal()->all())); }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QString::fromLatin1(FilePendingVisitPhotosJournal::fileName));
    }

    void cleanup() { m_dir.reset(); }

    void entryWireForm()
    {
        PendingVisitPhoto pending = entry(u"V1"_s, u"p1"_s).rejectedWith(u"причина"_s);
        pending.photo.takenAt = DateTime::local(2026, 3, 5, 14, 7, 31, 512).addMicroseconds(7);
        const Json json = pending.toJson();
        QCOMPARE(jsonDump(json),
            QByteArray(R"({"visitId":"V1","photo":{"id":"p1","angle":"OVERALL","chunks":0,)"
                       R"("bytes":2048,"takenAt":"2026-03-05T14:07:31.512007","by":"u-1",)"
                       R"("mediaId":"p1","fileKey":"media/p1/p.jpg"},"rejected":"причина"})"));
        QCOMPARE(PendingVisitPhoto::fromJson(json), pending);
        QCOMPARE(PendingVisitPhoto::fromJson(entry(u"V1"_s, u"p1"_s).toJson())->rejected,
            std::nullopt);
    }

    void readingTheFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("corrupted");

        const auto element = [](const Json &json) { return jsonDump(json); };
        Json noVisit = entry(u"V1"_s, u"a"_s).toJson();
        noVisit.erase("visitId");
        Json emptyVisit = entry(u"V1"_s, u"b"_s).toJson();
        emptyVisit["visitId"] = "";
        Json badPhoto = entry(u"V1"_s, u"c"_s).toJson();
        badPhoto["photo"]["angle"] = "overall";
        const QByteArray mixed = "[" + element(noVisit) + "," + element(emptyVisit) + ","
            + element(badPhoto) + ",5," + element(entry(u"V1"_s, u"d"_s).toJson()) + ","
            + element(entry(u"V2"_s, u"e"_s, u"x"_s).toJson()) + "]";

        QTest::newRow("broken JSON") << QByteArray("[{\"visitId\":") << QStringList() << true;
        QTest::newRow("not UTF-8") << QByteArray("[\"\xff\xfe\"]") << QStringList() << true;
        QTest::newRow("empty file") << QByteArray() << QStringList() << true;
        QTest::newRow("an object") << QByteArray(R"({"visitId":"V1"})") << QStringList()
                                   << false;
        QTest::newRow("unreadable entries skipped")
            << mixed << QStringList { u"d"_s, u"e!"_s } << false;
    }

    void readingTheFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, ids);
        QFETCH(bool, corrupted);
        QVERIFY(storedIds().isEmpty()); // no file yet
        writeFile(m_path, content);
        if (corrupted)
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(u"^pending visit photos corrupted: "_s));
        else
            QTest::failOnWarning(QRegularExpression(u"pending visit photos"_s));
        QCOMPARE(storedIds(), ids);
        QCOMPARE(readFile(m_path), content); // a read never touches the file
    }

    void aMistypedPhotoCountFailsTheRead()
    {
        Json mistyped = entry(u"V1"_s, u"a"_s).toJson();
        mistyped["photo"]["chunks"] = "2";
        writeFile(m_path, jsonDump(Json::array({ mistyped })));
        QVERIFY_THROWS_EXCEPTION(TypeError, runTask(journal()->all()));
    }

    void putReplacesTheSamePhotoAtTheEnd()
    {
        auto file = journal();
        runTask(file->put(entry(u"V1"_s, u"a"_s)));
        runTask(file->put(entry(u"V1"_s, u"b"_s)));
        runTask(file->put(entry(u"V1"_s, u"a"_s, u"причина"_s)));
        QCOMPARE(storedIds(), (QStringList { u"b"_s, u"a!"_s }));
        const QByteArray bytes = readFile(m_path);
        QVERIFY(bytes.startsWith("[{\"visitId\":\"V1\",\"photo\":{\"id\":\"b\""));
        QVERIFY(bytes.contains("\"rejected\":\"причина\"}]")); // compact, not escaped
        QVERIFY(!QFile::exists(m_path + u".part"_s));
    }

    void removeWritesOnlyWhenItFindsThePhoto()
    {
        writeEntries({ entry(u"V1"_s, u"a"_s), entry(u"V2"_s, u"b"_s) });
        const QByteArray spaced = readFile(m_path).replace(",", ", ");
        writeFile(m_path, spaced);
        auto file = journal();
        runTask(file->remove(u"zzz"_s));
        QCOMPARE(readFile(m_path), spaced);
        runTask(file->remove(u"a"_s));
        QCOMPARE(storedIds(), QStringList { u"b"_s });

        // Nothing in a damaged file matches: it stays as it is.
        writeFile(m_path, "[oops");
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(u"^pending visit photos corrupted: "_s));
        runTask(file->remove(u"b"_s));
        QCOMPARE(readFile(m_path), QByteArray("[oops"));
    }

    void aDamagedJournalIsMovedAsideBeforeAPut()
    {
        writeFile(m_path, "[{\"visitId\": broken");
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(u"^pending visit photos corrupted: "_s));
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(u"^pending visit photos moved aside: .*damaged-"_s));
        runTask(journal()->put(entry(u"V1"_s, u"a"_s)));
        QCOMPARE(storedIds(), QStringList { u"a"_s });
        const QStringList aside = QDir(m_dir->path())
                                      .entryList({ u"pending_visit_photos.json.damaged-*"_s });
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFile(m_dir->filePath(aside[0])), QByteArray("[{\"visitId\": broken"));
    }

    void aFailedWriteKeepsTheOldJournal()
    {
        writeEntries({ entry(u"V1"_s, u"a"_s) });
        const QByteArray before = readFile(m_path);
        QVERIFY(QDir().mkdir(m_path + u".part"_s)); // the temporary file cannot be made
        auto file = journal();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(file->put(entry(u"V1"_s, u"b"_s))));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(file->remove(u"a"_s)));
        QCOMPARE(readFile(m_path), before);
    }

    // Started together, the operations run one after another: without the chain both puts
    // would read the empty journal and the second write would drop the first photo.
    void overlappingCallsRunOneAfterAnother()
    {
        auto clock = std::make_shared<FakeClock>();
        int located = 0;
        const QString path = m_path;
        auto slow = std::make_shared<FilePendingVisitPhotosJournal>(
            [clock, path, &located]() -> QCoro::Task<QString> {
                co_await clock->delay(Milliseconds(10));
                if (++located == 1)
                    throw std::runtime_error("no folder");
                co_return path;
            });
        QCoro::Task<void> failing = slow->put(entry(u"V1"_s, u"x"_s));
        QCoro::Task<void> first = slow->put(entry(u"V1"_s, u"a"_s));
        QCoro::Task<void> second = slow->put(entry(u"V1"_s, u"b"_s));
        QCoro::Task<QList<PendingVisitPhoto>> listed = slow->all();
        QCoro::Task<void> removed = slow->remove(u"a"_s);
        QCOMPARE(clock->pendingTimers(), 1); // only the first one runs
        for (int step = 0; step < 5; ++step)
            clock->advance(Milliseconds(10));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(std::move(failing)));
        runTask(std::move(first));
        runTask(std::move(second));
        QCOMPARE(photoIds(runTask(std::move(listed))), (QStringList { u"a"_s, u"b"_s }));
        runTask(std::move(removed));
        QCOMPARE(storedIds(), QStringList { u"b"_s });
    }

    void reconcileSettlesPendingPhotos()
    {
        writeEntries({ entry(u"V1"_s, u"old"_s, u"файл отклонён"_s), entry(u"V1"_s, u"kept"_s),
            entry(u"V2"_s, u"other"_s), entry(u"V1"_s, u"gone"_s) });
        ProviderContainer container({ pendingVisitPhotosJournalProvider.overrideWithValue(
            std::shared_ptr<PendingVisitPhotosJournal>(journal())) });
        auto lost = container.read(lostVisitPhotosProvider.notifier());
        QStringList asked;
        const ConfirmedPhotoIds server
            = [&asked](QString visitId) -> QCoro::Task<std::optional<QSet<QString>>> {
            asked.append(visitId);
            co_return QSet<QString> { u"kept"_s, u"other"_s };
        };

        runTask(lost->reconcile(u"V1"_s, server));
        QCOMPARE(asked, QStringList { u"V1"_s });
        QCOMPARE(lostIds(container.read(lostVisitPhotosProvider)),
            (QStringList { u"V1/old"_s, u"V1/gone"_s }));
        QCOMPARE(container.read(lostVisitPhotosProvider)[0].reason, u"файл отклонён"_s);
        QCOMPARE(container.read(lostVisitPhotosProvider)[1].reason,
            u"сервер не принял фото, пока приложение было закрыто"_s);
        QCOMPARE(storedIds(), (QStringList { u"old!"_s, u"other"_s, u"gone!"_s }));

        // Again: each lost photo once, and nothing waits, so the server is not asked.
        runTask(lost->reconcile(u"V1"_s, server));
        runTask(lost->restore(u"V1"_s));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(lostIds(container.read(lostVisitPhotosProvider)),
            (QStringList { u"V1/old"_s, u"V1/gone"_s }));
    }

    void restoreAndAnUnknownServerLeaveThePendingOnes()
    {
        writeEntries({ entry(u"V1"_s, u"wait"_s), entry(u"V1"_s, u"old"_s, u"отклонено"_s) });
        const QByteArray before = readFile(m_path);
        ProviderContainer container({ pendingVisitPhotosJournalProvider.overrideWithValue(
            std::shared_ptr<PendingVisitPhotosJournal>(journal())) });
        auto lost = container.read(lostVisitPhotosProvider.notifier());
        runTask(lost->restore(u"V1"_s));
        runTask(lost->reconcile(u"V1"_s, [](QString) -> QCoro::Task<std::optional<QSet<QString>>> {
            co_return std::nullopt;
        }));
        QCOMPARE(lostIds(container.read(lostVisitPhotosProvider)), QStringList { u"V1/old"_s });
        QCOMPARE(readFile(m_path), before);
    }

    void reconcileStopsWhenTheJournalDoesNotRead()
    {
        Json mistyped = entry(u"V1"_s, u"a"_s).toJson();
        mistyped["photo"]["bytes"] = "2048";
        writeFile(m_path, jsonDump(Json::array({ mistyped })));
        ProviderContainer container({ pendingVisitPhotosJournalProvider.overrideWithValue(
            std::shared_ptr<PendingVisitPhotosJournal>(journal())) });
        bool asked = false;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^pending visit photos unread: "_s));
        runTask(container.read(lostVisitPhotosProvider.notifier())
                    ->reconcile(u"V1"_s, [&asked](QString) -> QCoro::Task<std::optional<QSet<QString>>> {
                        asked = true;
                        co_return QSet<QString> {};
                    }));
        QVERIFY(!asked);
        QVERIFY(container.read(lostVisitPhotosProvider).isEmpty());
    }

    void dismissLeavesTheListEvenWhenTheJournalFails()
    {
        writeEntries({ entry(u"V1"_s, u"a"_s, u"r"_s), entry(u"V1"_s, u"b"_s, u"r"_s) });
        ProviderContainer container({ pendingVisitPhotosJournalProvider.overrideWithValue(
            std::shared_ptr<PendingVisitPhotosJournal>(journal())) });
        auto lost = container.read(lostVisitPhotosProvider.notifier());
        runTask(lost->restore(u"V1"_s));
        QVERIFY(QDir().mkdir(m_path + u".part"_s));
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(u"^pending visit photos journal: cannot write"_s));
        lost->dismiss(u"a"_s);
        QCOMPARE(lostIds(container.read(lostVisitPhotosProvider)), QStringList { u"V1/b"_s });
        // The journal's removal ran after the dismissal and failed; the entry stays there.
        QCOMPARE(storedIds(), (QStringList { u"a!"_s, u"b!"_s }));
        QVERIFY(QDir().rmdir(m_path + u".part"_s));
        lost->dismiss(u"b"_s);
        QTRY_COMPARE(storedIds(), QStringList { u"a!"_s });
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestSiteVisitData)
} // namespace tst_site_visit_data
#include "tst_site_visit_data.moc"
