/*
 * Checks the file-backed store of hand-made stela forms against real files in a temporary folder.
 * The store is used through static calls and keeps state between them, so init() points it at a
 * new folder and runs one load to clear that state. The tests put good, damaged or unreadable
 * content at the store's path, run load, save or remove to the end with runTask(), and look at the
 * store file and the side files next to it. What they guard above all is that damage never costs
 * the user a contour: the old bytes go to a backup and the new edit to a recovery file.
 */
#include "features/configurator/data/stela_form_store.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_stela_form_store {

namespace {

// The x of the second point tells one entry from another, so a test can see which save a stored
// form came from.
Json formEntry(double x)
{
    return Json { { "pts", Json::array({ Json::array({ -0.5, 0 }), Json::array({ x, 0 }), Json::array({ 0, 1 }) }) },
        { "figured", true } };
}

} // namespace

// Each case gets its own folder, so the counts of side files begin at zero.
class TestStelaFormStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QString storePath() const { return m_dir->filePath(QString::fromLatin1(StelaFormStore::fileName)); }

    // The file is flushed and closed when it goes out of scope, so the store sees all the bytes on
    // its next call.
    void writeStore(const QByteArray &bytes)
    {
        QFile file(storePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Gives empty bytes for a file that can't be opened, the same as for an empty one; tests that
    // care check existence separately.
    QByteArray readFile(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

    Json storeJson() { return jsonParse(readFile(storePath())); }

    // The side files next to the store, by kind ("corrupt", "recovered", "part").
    QStringList sideFiles(const QString &kind) const
    {
        QStringList found;
        // The patterns spell out the store's file name and have to change together with
        // StelaFormStore::fileName. The anchors keep the kinds apart: a recovery file ends in
        // ".json", a backup in digits.
        static const QRegularExpression corrupt(u"^stela_forms_overrides\\.json\\.corrupt-\\d+$"_s);
        static const QRegularExpression recovered(
            u"^stela_forms_overrides\\.json\\.recovered-\\d+\\.json$"_s);
        // Lists files only, so a folder standing in for the store never counts as a side file.
        for (const QString &name : QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden)) {
            if ((kind == u"corrupt"_s && corrupt.match(name).hasMatch())
                || (kind == u"recovered"_s && recovered.match(name).hasMatch())
                || (kind == u"part"_s && name.endsWith(u".part"_s)))
                found << m_dir->filePath(name);
        }
        return found;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const QString folder = m_dir->path();
        // Captures the path by value, so the store's callback doesn't depend on m_dir, which
        // cleanup() resets.
        StelaFormStore::setFolder([folder] { return folder; });
        runTask(StelaFormStore::load()); // no file yet: clears what an earlier case left
    }

    void cleanup() { m_dir.reset(); }

    void loadCases_data()
    {
        QTest::addColumn<QString>("setup"); // "none", "file", "folder"
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Json>("forms");
        QTest::addColumn<bool>("backedUp");
        QTest::addColumn<bool>("corrupted");

        const Json one { { "A-1", formEntry(0.5) } };
        QTest::newRow("no file") << u"none"_s << QByteArray() << Json::object() << false << false;
        // Blank text counts as an empty store and not as damage: no backup, and the file stays.
        QTest::newRow("blank") << u"file"_s << QByteArray("  \n\t \r\n") << Json::object() << false << false;
        QTest::newRow("valid") << u"file"_s << jsonDump(one) << one << false << false;
        // Valid JSON, but the store has to be an object keyed by code, so a list counts as damage.
        QTest::newRow("a list") << u"file"_s << QByteArray("[]") << Json::object() << true << true;
        QTest::newRow("not JSON") << u"file"_s << QByteArray("{") << Json::object() << true << true;
        // The byte 0xFF can't occur in UTF-8. The JSON around it is otherwise well formed, so the
        // encoding alone makes this damage.
        QTest::newRow("not UTF-8") << u"file"_s << QByteArray("{\"A\xff\": {}}") << Json::object() << true << true;
        // Root reads any file, so a folder in its place stands for a file that cannot be read.
        QTest::newRow("unreadable") << u"folder"_s << QByteArray() << Json::object() << false << false;
    }

    // A damaged file is backed up byte for byte and deleted; an unreadable one is left alone.
    void loadCases()
    {
        QFETCH(QString, setup);
        QFETCH(QByteArray, content);
        QFETCH(Json, forms);
        QFETCH(bool, backedUp);
        QFETCH(bool, corrupted);
        if (setup == u"file"_s)
            writeStore(content);
        else if (setup == u"folder"_s)
            QVERIFY(QDir(m_dir->path()).mkdir(QString::fromLatin1(StelaFormStore::fileName)));

        // Damage and an unreadable file don't make load() throw; both give an empty object, and
        // the flag and the backup tell them apart.
        QCOMPARE(runTask(StelaFormStore::load()), forms);
        QCOMPARE(StelaFormStore::lastLoadCorrupted(), corrupted);
        const QStringList backups = sideFiles(u"corrupt"_s);
        QCOMPARE(backups.size(), backedUp ? 1 : 0);
        if (backedUp) {
            // Compared as bytes, since a backup passed through text decoding would lose what was
            // not UTF-8.
            QCOMPARE(readFile(backups.first()), content);
            QCOMPARE(StelaFormStore::lastBackupPath().value_or(QString()), backups.first());
            QVERIFY(!QFileInfo::exists(storePath()));
        } else if (setup != u"none"_s) {
            QVERIFY(QFileInfo::exists(storePath()));
        }
    }

    // Saves create, add and replace whole; two at once both land; no ".part" remains.
    void savesAndRemovals()
    {
        runTask(StelaFormStore::save(u"A-1"_s, formEntry(0.1)));
        QCOMPARE(storeJson(), (Json { { "A-1", formEntry(0.1) } }));
        // The entry has no spaces of its own, so one found here could come only from formatting.
        QVERIFY(!readFile(storePath()).contains(' ')); // compact

        // Both saves are created before either is waited for. If each wrote back a copy read
        // before the other had finished, B-1 or C-1 would be lost.
        auto first = StelaFormStore::save(u"B-1"_s, formEntry(0.2));
        auto second = StelaFormStore::save(u"C-1"_s, formEntry(0.3));
        runTask(std::move(first));
        runTask(std::move(second));
        // The new entry has no "figured", so a merge with the old one would leave that key behind
        // and fail the comparison.
        runTask(StelaFormStore::save(u"A-1"_s, Json { { "pts", Json::array() } }));
        QCOMPARE(storeJson(),
            (Json { { "A-1", Json { { "pts", Json::array() } } }, { "B-1", formEntry(0.2) },
                { "C-1", formEntry(0.3) } }));
        QVERIFY(sideFiles(u"part"_s).isEmpty());

        // Removing what is not there writes nothing.
        const QDateTime before = QFileInfo(storePath()).lastModified();
        const QByteArray bytes = readFile(storePath());
        // Gives the clock time to move on, so that a rewrite would show in the modification time
        // even with the same bytes.
        QTest::qWait(20);
        runTask(StelaFormStore::remove(u"X-1"_s));
        // Given a form, remove() deletes the entry only while it still equals that form: B-1 holds
        // 0.2, not 0.9, and stays.
        runTask(StelaFormStore::remove(u"B-1"_s, formEntry(0.9))); // no longer that form
        QCOMPARE(QFileInfo(storePath()).lastModified(), before);
        QCOMPARE(readFile(storePath()), bytes);

        runTask(StelaFormStore::remove(u"B-1"_s, formEntry(0.2)));
        // Without a form the entry goes whatever it holds.
        runTask(StelaFormStore::remove(u"C-1"_s));
        QCOMPARE(storeJson(), (Json { { "A-1", Json { { "pts", Json::array() } } } }));
    }

    void saveMeetingDamage_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("a list") << QByteArray("[]");
        QTest::newRow("not JSON") << QByteArray("{");
        QTest::newRow("not UTF-8") << QByteArray("\xfe\xff{}");
    }

    // The edit goes to a recovery file, the damaged text to a backup, and the save fails with
    // the text the editor shows; the next save starts a new file with its own entry only.
    void saveMeetingDamage()
    {
        QFETCH(QByteArray, content);
        writeStore(content);
        const Json entry = formEntry(0.25);
        QString message;
        // Here the exception is the expected outcome, and its text is kept because it names side
        // files that are looked up only afterwards.
        try {
            runTask(StelaFormStore::save(u"PM-11"_s, entry));
            QFAIL("the save succeeded");
        } catch (const StelaFormStoreRecoveryException &e) {
            message = e.message();
        }
        const QStringList backups = sideFiles(u"corrupt"_s);
        const QStringList recovered = sideFiles(u"recovered"_s);
        QCOMPARE(backups.size(), 1);
        QCOMPARE(recovered.size(), 1);
        QCOMPARE(readFile(backups.first()), content);
        // The recovery file has the shape of a store of its own, with the one edited entry under
        // its code.
        QCOMPARE(jsonParse(readFile(recovered.first())), (Json { { "PM-11", entry } }));
        // The damaged file has been moved out of the way, which is what lets the next save start
        // anew.
        QVERIFY(!QFileInfo::exists(storePath()));
        QCOMPARE(message,
            u"файл правок форм повреждён, остальные контуры не затёрты; правка \"PM-11\" сохранена "
            "отдельно: "_s
                + recovered.first() + u"; бэкап: "_s + backups.first());

        runTask(StelaFormStore::save(u"PM-12"_s, entry));
        QCOMPARE(storeJson(), (Json { { "PM-12", entry } }));
        // Still the one from the failed save; the second save went the normal way.
        QCOMPARE(sideFiles(u"recovered"_s).size(), 1);
    }

    // An ordinary load that met the damage first leaves nothing for the next save to stop at.
    void saveAfterLoadMetDamage()
    {
        writeStore("{\"A\":");
        // This load makes the backup and deletes the damaged file, so the save after it finds no
        // file and goes through normally.
        QCOMPARE(runTask(StelaFormStore::load()), Json::object());
        runTask(StelaFormStore::save(u"PM-11"_s, formEntry(0.5)));
        QCOMPARE(storeJson(), (Json { { "PM-11", formEntry(0.5) } }));
        QVERIFY(sideFiles(u"recovered"_s).isEmpty());
        QCOMPARE(sideFiles(u"corrupt"_s).size(), 1);
    }

    // Backups never replace one another, even within one millisecond.
    void backupsKeepUniqueNames()
    {
        for (int i = 0; i < 3; ++i) {
            // Writes [0], [1] and [2] in turn. Each is a list and so damage, and each load clears
            // the path for the next round.
            writeStore(QByteArray("[") + QByteArray::number(i) + ']');
            runTask(StelaFormStore::load());
        }
        QStringList contents;
        for (const QString &path : sideFiles(u"corrupt"_s))
            contents << QString::fromUtf8(readFile(path));
        // The order of the names need not be the order of writing, so the contents are sorted
        // before the comparison.
        contents.sort();
        QCOMPARE(contents, (QStringList { u"[0]"_s, u"[1]"_s, u"[2]"_s }));
    }

    // A file that exists but cannot be read makes saves and removals fail, writing nothing.
    void unreadableFileStopsWrites()
    {
        // A folder at the store's path exists but can't be opened as a file. Treating it as
        // missing would let a save start a new store over contents it never saw.
        QVERIFY(QDir(m_dir->path()).mkdir(QString::fromLatin1(StelaFormStore::fileName)));
        QVERIFY_THROWS_EXCEPTION(
            StelaFormStoreReadError, runTask(StelaFormStore::save(u"A-1"_s, formEntry(0.5))));
        QVERIFY_THROWS_EXCEPTION(StelaFormStoreReadError, runTask(StelaFormStore::remove(u"A-1"_s)));
        QVERIFY(QFileInfo(storePath()).isDir());
        QVERIFY(sideFiles(u"part"_s).isEmpty());
        QVERIFY(sideFiles(u"recovered"_s).isEmpty());
        QVERIFY(sideFiles(u"corrupt"_s).isEmpty());
    }

    // A rename that fails leaves the target as it was and removes the temporary file.
    void failedAtomicWriteCleansUp()
    {
        const QString target = m_dir->filePath(u"occupied"_s);
        // The target is a folder with something in it, which a file can't be renamed over, so the
        // write fails at its last step.
        QVERIFY(QDir(m_dir->path()).mkpath(target + u"/inside"_s));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, StelaFormStore::writeAtomic(target, "{}"));
        QVERIFY(!QFileInfo::exists(target + u".part"_s));
        QVERIFY(QFileInfo(target + u"/inside"_s).isDir());
    }

    // Salvage takes the object members of a readable backup and nothing from anything else.
    void salvage_data()
    {
        QTest::addColumn<QByteArray>("backup");
        QTest::addColumn<bool>("found");
        QTest::addColumn<Json>("salvaged");
        // B is dropped because a number can't be a form; C is kept although its object is empty.
        QTest::newRow("valid")
            << QByteArray(R"({"A":{"pts":[]},"B":3,"C":{}})") << true
            << Json { { "A", Json { { "pts", Json::array() } } }, { "C", Json::object() } };
        // Unlike in load(), blank text here is nothing found and not an empty set of forms.
        QTest::newRow("blank") << QByteArray(" \n") << false << Json();
        QTest::newRow("a list") << QByteArray("[{}]") << false << Json();
        QTest::newRow("not JSON") << QByteArray("{") << false << Json();
    }

    void salvage()
    {
        QFETCH(QByteArray, backup);
        QFETCH(bool, found);
        QFETCH(Json, salvaged);
        const QString path = m_dir->filePath(u"backup"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(backup);
        // Closed by hand because the object is still in scope when the store reads the file, and
        // unflushed bytes would be missing.
        file.close();
        const std::optional<Json> result = StelaFormStore::salvageFromBackup(path);
        QCOMPARE(result.has_value(), found);
        if (found)
            QCOMPARE(*result, salvaged);
        QVERIFY(!StelaFormStore::salvageFromBackup(m_dir->filePath(u"missing"_s)));
        // Having no path is an ordinary case and gives nothing, like a missing file.
        QVERIFY(!StelaFormStore::salvageFromBackup(std::nullopt));
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestStelaFormStore)
} // namespace tst_stela_form_store
#include "tst_stela_form_store.moc"
