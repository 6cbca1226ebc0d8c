/*
 * Checks the single-instance lock within one process and between two, then the screen shown when a
 * start is refused and the loading of Qt's own translations. For the two-process case the test
 * program starts itself again with an extra argument; a hook that runs while the application
 * object is constructed turns that copy into a lock holder before it reaches any test. Parent and
 * child stay in step over pipes: the child prints a line once it has tried the lock, and ends when
 * its input closes. The remaining tests work in temporary folders, so each starts from a known
 * state.
 */
#include "core/startup/qt_translations.h"
#include "core/startup/single_instance_lock.h"
#include "core/startup/startup_failure_app.h"
#include "support/widget_helpers.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <stdexcept>

#include <unistd.h>

using namespace lapidor;
using namespace lapidor::test;

namespace tst_single_instance {

namespace {

const QString holdLockArgument = QStringLiteral("--hold-lock");
const QString lockFileName = QString::fromLatin1(SingleInstanceLock::fileName);

// This program started again as the first copy: takes the lock in the folder named after
// --hold-lock, says "locked", and keeps the lock until its standard input closes.
void holdLockWhenAsked()
{
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf(holdLockArgument);
    // Without the argument, or without a folder after it, this is an ordinary test run and the
    // hook must do nothing.
    if (at < 0 || at + 1 >= arguments.size())
        return;
    const QString folder = arguments.at(at + 1);
    SingleInstanceLock lock([folder] { return folder; });
    // Both calls are needed: acquire() also returns true when the lock could not be tried at all,
    // and only isHeld() tells that apart from owning it.
    const bool held = lock.acquire() && lock.isHeld();
    std::fputs(held ? "locked\n" : "not locked\n", stdout);
    // Standard output is a pipe here and so is buffered; without the flush the parent would wait
    // for a line still sitting in this process.
    std::fflush(stdout);
    char buffer[64];
    // What arrives is ignored. read() blocks until the parent closes its end, then returns 0; an
    // error also ends the loop. _exit() then leaves at once, so the child never goes on to run
    // tests, and its exit code repeats whether it held the lock.
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) { }
    ::_exit(held ? 0 : 1);
}

QByteArray readLine(QProcess &process, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    // Waits in slices of at most 100 ms, since a single wake-up may bring only part of a line. On
    // timeout the caller gets whatever has arrived, possibly nothing, so its comparison fails
    // instead of hanging.
    while (!process.canReadLine() && timer.elapsed() < timeoutMs)
        process.waitForReadyRead(100);
    return process.readLine().trimmed();
}

} // namespace

// Qt calls this from the QCoreApplication constructor, when the arguments can already be read but
// no test has started.
Q_COREAPP_STARTUP_FUNCTION(holdLockWhenAsked)

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anotherProcessHoldingTheLockRefuses_data();
    void anotherProcessHoldingTheLockRefuses();
    void secondAcquireKeepsTheFirstHandle();
    void missingFolderIsCreatedWithItsParents();
    void startsWithoutLockWhenItCannotTry_data();
    void startsWithoutLockWhenItCannotTry();
    void processLockLivesInTheApplicationDataFolder();
    void failureScreenShowsOnlyItsTwoTexts();
    void qtTranslationsLoadWhenPresent();
};

void TestSingleInstance::anotherProcessHoldingTheLockRefuses_data()
{
    QTest::addColumn<bool>("crash");
    QTest::newRow("first copy exits") << false;
    QTest::newRow("first copy crashes") << true;
}

void TestSingleInstance::anotherProcessHoldingTheLockRefuses()
{
    QFETCH(bool, crash);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The folder's test program runs this file's tests when named first.
    first.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("tst_single_instance"), holdLockArgument, dir.path() });
    QVERIFY(first.waitForStarted());
    // Waiting for the line, not just for the process to start, rules out a race in which the
    // second lock is tried before the child has taken the first.
    QCOMPARE(readLine(first), QByteArray("locked"));

    SingleInstanceLock second([&] { return dir.path(); });
    QVERIFY(!second.acquire());
    QVERIFY(!second.isHeld());
    // The refused attempt took nothing from the first copy.
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(!second.acquire());

    if (crash)
        first.kill();
    else
        first.closeWriteChannel();
    // The operating system drops the lock when the process ends, so the retry below must not come
    // before that. A killed child runs no cleanup of its own, which is what the crash row relies
    // on.
    QVERIFY(first.waitForFinished(30000));
    if (!crash) {
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
    }

    // Once the first copy is gone, the next start runs with the lock.
    QVERIFY(second.acquire());
    QVERIFY(second.isHeld());
}

void TestSingleInstance::secondAcquireKeepsTheFirstHandle()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(lockFileName);
    {
        // Nine bytes from an earlier run: the file's mere existence must not count as a held lock,
        // and the size check below sees them gone.
        QFile stale(path);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("left over");
    }

    int asked = 0;
    SingleInstanceLock lock([&] {
        ++asked;
        return dir.path();
    });
    QVERIFY(lock.acquire());
    QVERIFY(lock.isHeld());
    QCOMPARE(QFileInfo(path).size(), 0); // emptied when present

    // The lock is the operating system's: another handle in this very process is refused.
    SingleInstanceLock other([&] { return dir.path(); });
    QVERIFY(!other.acquire());

    // A second call neither asks for the folder nor opens the file again.
    QVERIFY(QFile::remove(path));
    // With the file removed, opening it again would create it anew; that it stays absent, and that
    // the folder was asked for once, shows the call returned early.
    QVERIFY(lock.acquire());
    QVERIFY(lock.isHeld());
    QCOMPARE(asked, 1);
    QVERIFY(!QFile::exists(path));
}

void TestSingleInstance::missingFolderIsCreatedWithItsParents()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("share/lapidor/data"));
    SingleInstanceLock lock([&] { return folder; });
    QVERIFY(lock.acquire());
    QVERIFY(lock.isHeld());
    QVERIFY(QFileInfo(QDir(folder).filePath(lockFileName)).isFile());
}

void TestSingleInstance::startsWithoutLockWhenItCannotTry_data()
{
    QTest::addColumn<QString>("folder"); // "<tmp>" stands for a fresh temporary folder
    QTest::addColumn<bool>("folderFails");

    // "a-file" is made as a regular file below, so no folder can be created under it.
    QTest::newRow("folder cannot be created") << "<tmp>/a-file/sub" << false;
    QTest::newRow("no folder") << "" << false;
    QTest::newRow("folder lookup fails") << "" << true;
    QTest::newRow("lock file cannot be opened") << "<tmp>/locked-dir" << false;
}

void TestSingleInstance::startsWithoutLockWhenItCannotTry()
{
    QFETCH(QString, folder);
    QFETCH(bool, folderFails);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        QFile file(dir.filePath(QStringLiteral("a-file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A folder where the lock file should be: it cannot be opened for writing.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("locked-dir/") + lockFileName));
    folder.replace(QStringLiteral("<tmp>"), dir.path());

    SingleInstanceLock lock([&]() -> QString {
        if (folderFails)
            throw std::runtime_error("no application data folder");
        return folder;
    });
    // Here true means "go ahead and start", not "locked": a failure to try, even an exception from
    // the folder lookup, must not keep the user out. Only a lock held elsewhere gives false.
    QVERIFY(lock.acquire());
    QVERIFY(!lock.isHeld());
}

void TestSingleInstance::processLockLivesInTheApplicationDataFolder()
{
    QTemporaryDir dataHome;
    QVERIFY(dataHome.isValid());
    // Must come before the folder is looked up, so that the process-wide lock lands in the
    // temporary folder and not in the user's real data.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    const QString folder = SingleInstanceLock::applicationSupportFolder();
    QVERIFY2(folder.startsWith(dataHome.path() + u'/'), qPrintable(folder));
    QVERIFY(!QDir(folder).exists());

    QVERIFY(acquireSingleInstanceLock());
    QVERIFY(QFileInfo(QDir(folder).filePath(lockFileName)).isFile());
    QVERIFY(acquireSingleInstanceLock());
    SingleInstanceLock other([&] { return folder; });
    // The refusal shows that the lock outlives the calls that took it, while the repeated call
    // above still succeeded.
    QVERIFY(!other.acquire());
}

void TestSingleInstance::failureScreenShowsOnlyItsTwoTexts()
{
    StartupFailureApp screen(StartupFailure::alreadyRunning);
    QCOMPARE(screen.failure(), StartupFailure::alreadyRunning);
    screen.resize(1000, 700);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));

    // Labels without text, such as one showing a picture, are skipped. The comparison is ordered,
    // so the title has to come before the message.
    QStringList texts;
    for (const QLabel *label : screen.findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    QCOMPARE(texts,
        QStringList({ QStringLiteral("Lapidor уже запущен"),
            QStringLiteral("Приложение уже открыто в другом окне. Переключитесь на него — вторая "
                           "копия не может работать с общими данными одновременно.") }));
    QVERIFY(screen.findChildren<QAbstractButton *>().isEmpty());

    auto *title = requireChild<QLabel>(&screen, QStringLiteral("startup-failure-title"));
    QCOMPARE(title->font().pixelSize(), 20);
    QCOMPARE(title->font().weight(), QFont::DemiBold);
    QVERIFY(title->alignment() & Qt::AlignHCenter);
    QVERIFY(requireChild<QLabel>(&screen, QStringLiteral("startup-failure-message"))->alignment()
        & Qt::AlignHCenter);
    const QPixmap icon
        = requireChild<QLabel>(&screen, QStringLiteral("startup-failure-icon"))->pixmap();
    QVERIFY(!icon.isNull());
    // Measured in device-independent units: a 96 by 96 pixmap with a ratio of 2 also counts as 48
    // by 48.
    QCOMPARE(icon.deviceIndependentSize().toSize(), QSize(48, 48));

    // At most 420 wide, centred; 32 from the edges of a narrow window.
    auto *column = requireChild<QWidget>(&screen, QStringLiteral("startup-failure-column"));
    QCOMPARE(column->width(), 420);
    QCOMPARE(column->x(), (1000 - 420) / 2);
    screen.resize(300, 700);
    // The new width arrives through the event loop, hence the wait: 300 - 64 = 236, below the 420
    // limit, so the margins decide.
    QVERIFY(waitUntil([&] { return column->width() == 300 - 2 * 32; }));
    QCOMPARE(column->x(), 32);
    QVERIFY(column->y() >= 32);
}

// Qt's texts in the locale's language come from qtbase_<language>.qm when the folder has it
// (any Qt translation file stands in for it here), live as long as their owner, and without
// the file nothing changes.
void TestSingleInstance::qtTranslationsLoadWhenPresent()
{
    const QString context = QStringLiteral("QKeychain::JobPrivate");
    const QString english = QStringLiteral("Unknown error");
    QTemporaryDir empty;
    {
        QObject owner;
        // A missing file must leave no trace: the call returns false and no unused translator
        // stays behind as a child of the owner.
        QVERIFY(!installQtTranslations(&owner, QLocale(QLocale::Russian), empty.path()));
        QVERIFY(owner.children().isEmpty());
    }
    const QString sample = QStringLiteral("/usr/share/qt6keychain/translations/qtkeychain_ru.qm");
    if (!QFile::exists(sample))
        QSKIP("no Qt translation file to stand in for Qt's own");
    QTemporaryDir folder;
    // Copied under the name looked up for Russian, as the loader goes by file name.
    QVERIFY(QFile::copy(sample, folder.filePath(QStringLiteral("qtbase_ru.qm"))));
    {
        QObject owner;
        QVERIFY(installQtTranslations(&owner, QLocale(QLocale::Russian), folder.path()));
        QVERIFY(QCoreApplication::translate(context.toLatin1(), english.toLatin1()) != english);
    }
    // The owner is gone, and its translator with it, so translate() falls back to the source text.
    QCOMPARE(QCoreApplication::translate(context.toLatin1(), english.toLatin1()), english);
}

LAPIDOR_TEST_MAIN(TestSingleInstance)
} // namespace tst_single_instance
#include "tst_single_instance.moc"
