/*
 * Checks on the real file system that storing a local setting leaves the data folder at mode 0700
 * and the settings file at 0600, whatever modes they had before, and that values already in the
 * file survive. init() runs before each test row and points XDG_DATA_HOME into a temporary folder,
 * so the code under test resolves its paths there. Rows prepare a starting state by hand, write
 * through setLocalSetting and then compare modes and values.
 */
#include "core/storage/local_settings.h"
#include "core/utils/private_file.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_local_settings {

// The mode bits as the system keeps them (QFile reports the owner's bits as the user's too).
int modeOf(const QString &path)
{
    struct stat info
    {
    };
    // -1 cannot equal a masked mode, so a missing path fails the comparison.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

class TestLocalSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_data;

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_home.isValid());
        // A folder per row: files left by one row would otherwise be the next row's starting
        // state.
        const QString share = m_home.filePath(u"share-%1"_s.arg(QTest::currentDataTag()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(share));
        m_data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // A failure here skips the test function, so nothing is written outside the temporary
        // folder.
        QVERIFY2(m_data.startsWith(m_home.path() + u'/'), qPrintable(m_data));
    }

    // Whoever comes first makes the data folder: the settings as much as the database.
    void settingsKeepTheDataFolderPrivate_data()
    {
        QTest::addColumn<int>("folderBefore"); // -1: absent
        QTest::addColumn<int>("fileBefore"); // -1: absent
        QTest::newRow("nothing there yet") << -1 << -1;
        QTest::newRow("an open folder of an older version") << 0755 << -1;
        QTest::newRow("a settings file others could read") << 0700 << 0644;
        QTest::newRow("both open") << 0775 << 0666;
    }

    void settingsKeepTheDataFolderPrivate()
    {
        QFETCH(int, folderBefore);
        QFETCH(int, fileBefore);
        const QString file = QDir(m_data).filePath(u"settings.ini"_s);
        if (folderBefore >= 0) {
            QVERIFY(QDir().mkpath(m_data));
            // chmod after creation, because the umask would cut bits from a mode given at
            // creation.
            QCOMPARE(::chmod(QFile::encodeName(m_data).constData(), mode_t(folderBefore)), 0);
        }
        if (fileBefore >= 0) {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // Written by hand under [General], where localSetting finds keys that have no group.
            old.write("[General]\nkept=1\n");
            old.close();
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(fileBefore)), 0);
        }

        setLocalSetting(u"saveFolder"_s, u"/home/someone/Документы"_s);

        QCOMPARE(modeOf(m_data), 0700);
        QCOMPARE(modeOf(file), 0600);
        QCOMPARE(localSetting(u"saveFolder"_s).toString(), u"/home/someone/Документы"_s);
        if (fileBefore >= 0)
            QCOMPARE(localSetting(u"kept"_s).toInt(), 1);
        // A second write replaces the file and keeps its mode.
        setLocalSetting(u"saveFolder"_s, u"/tmp"_s);
        QCOMPARE(modeOf(file), 0600);
        QCOMPARE(localSetting(u"saveFolder"_s).toString(), u"/tmp"_s);
    }

    void privateFolderMakesMissingParents()
    {
        const QString folder = m_home.filePath(u"a/b/c"_s);
        QVERIFY(makePrivateFolder(folder));
        QCOMPARE(modeOf(folder), 0700);
        QVERIFY(makePrivateFolder(folder)); // already there
        QCOMPARE(modeOf(folder), 0700);
        // An empty path is refused.
        QVERIFY(!makePrivateFolder(QString()));
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestLocalSettings)
} // namespace tst_local_settings
#include "tst_local_settings.moc"
