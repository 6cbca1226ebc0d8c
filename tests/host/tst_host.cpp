/*
 * Tests the host from two sides: HostRunner inside the test's own process, watched by timers and
 * an event filter from within its event loop, and the built program as a child process, watched
 * through /proc, its exit code and its error output. A good start must end with 0 after a closed
 * window or a signal; a start without a usable library must give 1 and a "Cannot start" message.
 * Loading ahead of run() and the library's exported entries have tests of their own.
 * LAPIDOR_DATA_DIR and LAPIDOR_HOST_EXE must be set, which initTestCase checks first.
 */
#include "app_entry.h"
#include "host_runner.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <csignal>
#include <dlfcn.h>

using namespace lapidor;

namespace tst_host {

namespace {

// Finds the host's window by its title, as ShowProbe does, so a changed title breaks both. Null
// means no such window exists.
QWidget *hostWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->windowTitle() == QLatin1String("lapidor"))
            return window;
    }
    return nullptr;
}

// What the main window looked like when it was first shown (an application-wide filter).
class ShowProbe : public QObject
{
public:
    // Latches the first show; later ones leave the recorded values alone.
    bool shown = false;
    QPoint position;
    QSize size;
    QRect contentGeometry;
    bool contentVisible = false;

protected:
    // Installed on the application, it sees each event before its receiver does, and returning
    // false lets the event go on as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && !shown && window && window->isWindow()
            && window->windowTitle() == QLatin1String("lapidor")) {
            shown = true;
            position = window->pos();
            size = window->size();
            const auto children = window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
            // Without a child the geometry stays empty and contentVisible false, so an unfilled
            // window fails the test's checks.
            if (!children.isEmpty()) {
                contentGeometry = children.first()->geometry();
                contentVisible = children.first()->isVisible();
            }
        }
        return false;
    }
};

// True once the process catches both signals, i.e. the host has reached its event loop.
bool catchesTerminationSignals(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            // The mask is hexadecimal text after the seven characters of "SigCgt:".
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            // Signal n is bit n - 1: SIGTERM, 15, gives 0x4000 and SIGINT, 2, gives 0x2, so both
            // bits of 0x4002 must be set.
            const qulonglong wanted = (1ULL << (SIGTERM - 1)) | (1ULL << (SIGINT - 1));
            return ok && (mask & wanted) == wanted;
        }
    }
    return false;
}

QString hostExecutable()
{
    return qEnvironmentVariable("LAPIDOR_HOST_EXE");
}

} // namespace

class tst_Host : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void showsFilledWindowAndEndsWithZero_data();
    void showsFilledWindowAndEndsWithZero();
    void libraryLoadsWhileTheApplicationIsBuilt();
    void shippedLibraryExportsBothEntries();
    void failsWhenAppCannotComeUp_data();
    void failsWhenAppCannotComeUp();
    void programRunsUntilSignalled_data();
    void programRunsUntilSignalled();
    void programWithoutDataFolderExitsWithOne();
};

void tst_Host::initTestCase()
{
    // A failure here makes Qt Test skip the other tests, so they can rely on both variables.
    QVERIFY2(QFile::exists(qEnvironmentVariable("LAPIDOR_DATA_DIR") + "/libapp.so"),
        "LAPIDOR_DATA_DIR must name the build's data folder");
    QVERIFY2(QFile::exists(hostExecutable()), "LAPIDOR_HOST_EXE must name the lapidor program");
}

void tst_Host::showsFilledWindowAndEndsWithZero_data()
{
    QTest::addColumn<int>("signalNumber"); // 0: the user closes the window

    QTest::newRow("window closed") << 0;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

void tst_Host::showsFilledWindowAndEndsWithZero()
{
    QFETCH(int, signalNumber);

    ShowProbe probe;
    // Guarded, because the host deletes its window before run() returns and the test then checks
    // for null.
    QPointer<QWidget> window;
    QPoint exposedPosition;
    QSize exposedSize;
    // The checks run from inside the host's event loop.
    QObject context;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &context, [&] {
        window = hostWindow();
        // Waits for the window system to expose the window, so that position and size are read
        // from a window really on screen.
        if (!window || !window->windowHandle() || !window->windowHandle()->isExposed())
            return;
        poll.stop();
        // Copied now, since the window no longer exists when the values are compared.
        exposedPosition = window->pos();
        exposedSize = window->size();
        if (signalNumber == 0)
            window->close();
        else
            std::raise(signalNumber);
    });
    poll.start();
    // Must be installed before run(), or the first show would be missed.
    qApp->installEventFilter(&probe);
    // If the window never appears, the loop ends after 20 seconds with 3, and the comparison with
    // 0 fails instead of hanging.
    QTimer::singleShot(20000, &context, [] { QCoreApplication::exit(3); });

    // With a null new action sigaction only reads. The handlers are read before the runner exists,
    // to compare with those left after run().
    struct sigaction termBefore = {}, intBefore = {};
    ::sigaction(SIGTERM, nullptr, &termBefore);
    ::sigaction(SIGINT, nullptr, &intBefore);

    HostRunner runner(qEnvironmentVariable("LAPIDOR_DATA_DIR"));
    QCOMPARE(runner.run({ QStringLiteral("--some-option"), QStringLiteral("Мрамор") }), 0);

    QVERIFY(probe.shown);
    QCOMPARE(probe.position, QPoint(10, 10));
    QCOMPARE(probe.size, QSize(1280, 720));
    QCOMPARE(exposedPosition, QPoint(10, 10));
    QCOMPARE(exposedSize, QSize(1280, 720));
    // The application had filled the window, laid out, before it was first shown.
    QVERIFY(probe.contentVisible);
    // The child starts at the window's origin and has its full 1280×720, so no margin is left
    // around it.
    QCOMPARE(probe.contentGeometry, QRect(0, 0, 1280, 720));
    // The host destroyed its window and gave the signals back.
    QVERIFY(window.isNull());
    struct sigaction termAfter = {}, intAfter = {};
    ::sigaction(SIGTERM, nullptr, &termAfter);
    ::sigaction(SIGINT, nullptr, &intAfter);
    QVERIFY(termAfter.sa_sigaction == termBefore.sa_sigaction);
    QVERIFY(intAfter.sa_sigaction == intBefore.sa_sigaction);
}

// A runner made before the application loads the library on its own thread meanwhile: it is
// there before run() is called.
void tst_Host::libraryLoadsWhileTheApplicationIsBuilt()
{
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString path = temporary.filePath(QStringLiteral("libapp.so"));
    // A fresh copy has a path that this process has not loaded yet, which the first check below
    // needs.
    QVERIFY(QFile::copy(QStringLiteral(LAPIDOR_FAKE_APP_DIR) + "/recording/libapp.so", path));
    const auto loaded = [&] {
        // RTLD_NOLOAD gives a handle only for a library that is already loaded, so asking does not
        // load it.
        return ::dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_NOLOAD);
    };
    QVERIFY(!loaded());
    {
        HostRunner runner(temporary.path());
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), 60000);
        // Its prestart entry ran, once.
        const auto prestarts
            = reinterpret_cast<int (*)()>(::dlsym(loaded(), "fake_app_prestart_count"));
        QVERIFY(prestarts);
        // The library is loaded before its prestart entry is called on the other thread, so the
        // count may still be 0 at first and is polled.
        QTRY_COMPARE_WITH_TIMEOUT(prestarts(), 1, 60000);
    }
}

void tst_Host::shippedLibraryExportsBothEntries()
{
    // The shipped library exports only what its export list names: an entry missing there is
    // silently never called.
    QProcess nm;
    // -D lists the dynamic symbols, the ones a loader can look up, and --defined-only leaves out
    // those the library merely imports.
    nm.start(QStringLiteral("nm"),
        { QStringLiteral("-D"), QStringLiteral("--defined-only"),
            qEnvironmentVariable("LAPIDOR_DATA_DIR") + "/libapp.so" });
    QVERIFY(nm.waitForFinished(60000));
    QCOMPARE(nm.exitCode(), 0);
    const QByteArray symbols = nm.readAllStandardOutput();
    // In the output of nm a T marks a global symbol in the code section. The closing newline keeps
    // a longer name with the same beginning from matching.
    for (const char *entry : { lapidor::appMainSymbol, lapidor::appPrestartSymbol })
        QVERIFY2(symbols.contains(QByteArray(" T ") + entry + '\n'), entry);
}

void tst_Host::failsWhenAppCannotComeUp_data()
{
    QTest::addColumn<QString>("dataDir"); // empty: a fresh temporary folder
    QTest::addColumn<QByteArray>("libraryContent"); // written there as libapp.so unless empty
    QTest::addColumn<QString>("message");

    const QString fakes = QStringLiteral(LAPIDOR_FAKE_APP_DIR);
    QTest::newRow("no library") << QString() << QByteArray()
                                << "application library was not found at .*/libapp\\.so$";
    // The file exists but the dynamic loader refuses it; the ".+" demands that a reason follows
    // the colon.
    QTest::newRow("not a library") << QString() << QByteArray("not an ELF file\n")
                                   << "application library .*/libapp\\.so could not be loaded: .+";
    QTest::newRow("no entry point") << fakes + "/no_entry" << QByteArray()
                                    << "/no_entry/libapp\\.so has no entry point lapidor_app_main$";
    QTest::newRow("entry point fails") << fakes + "/failing_entry" << QByteArray()
                                       << "failed to initialise \\(its entry point returned 3\\)$";
}

void tst_Host::failsWhenAppCannotComeUp()
{
    QFETCH(QString, dataDir);
    QFETCH(QByteArray, libraryContent);
    QFETCH(QString, message);

    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    if (dataDir.isEmpty())
        dataDir = temporary.path();
    // The file object ends with this block, which flushes and closes it before the runner loads
    // the library.
    if (!libraryContent.isEmpty()) {
        QFile library(dataDir + "/libapp.so");
        QVERIFY(library.open(QIODevice::WriteOnly));
        library.write(libraryContent);
    }

    bool loopRan = false;
    QObject context;
    // Would fire on the first turn of an event loop. Its exit code 4 ends a loop entered by
    // mistake and differs from the expected 1.
    QTimer::singleShot(0, &context, [&] {
        loopRan = true;
        QCoreApplication::exit(4);
    });
    // Set before the runner is made, so that the message is caught whenever it is logged.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Cannot start: .*" + message));
    HostRunner runner(dataDir);
    // The failure is reported by the result of run(); constructing the runner on a bad folder does
    // not fail the test.
    QCOMPARE(runner.run({}), 1);
    QVERIFY(!hostWindow());

    // It returned at once, without entering the event loop.
    QVERIFY(!loopRan);
}

void tst_Host::programRunsUntilSignalled_data()
{
    QTest::addColumn<int>("signalNumber");

    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

void tst_Host::programRunsUntilSignalled()
{
    QFETCH(int, signalNumber);

    QProcess host;
    host.start(hostExecutable(), { QStringLiteral("--an-argument") });
    QVERIFY2(host.waitForStarted(), qPrintable(host.errorString()));
    // Reading empties the buffer, so the text is stored once after the end and serves both later
    // checks.
    const auto output = [&host] { return QString::fromLocal8Bit(host.readAllStandardError()); };

    // A signal sent before the handlers are in place would end the program by the default action,
    // so the test waits until /proc shows both signals as caught.
    QTRY_VERIFY2_WITH_TIMEOUT(
        catchesTerminationSignals(host.processId()) || host.state() != QProcess::Running,
        "the host never reached its event loop", 60000);
    // It stays up with its window rather than ending on its own.
    QVERIFY2(!host.waitForFinished(1000), qPrintable(output()));

    QCOMPARE(::kill(pid_t(host.processId()), signalNumber), 0);
    QVERIFY2(host.waitForFinished(60000), "the host did not end on the signal");
    const QString errors = output();
    // NormalExit means that the program returned by itself and was not killed by the signal; only
    // then does its exit code count.
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QVERIFY2(host.exitCode() == 0, qPrintable(errors));
    QVERIFY2(!errors.contains(QLatin1String("Cannot start")), qPrintable(errors));
}

void tst_Host::programWithoutDataFolderExitsWithOne()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Copied into an empty folder, the program has no data folder beside it. The copy keeps the
    // file permissions and so stays executable.
    const QString copy = folder.filePath(QStringLiteral("lapidor"));
    QVERIFY(QFile::copy(hostExecutable(), copy));

    QProcess host;
    host.start(copy, {});
    QVERIFY2(host.waitForStarted(), qPrintable(host.errorString()));
    QVERIFY(host.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(host.readAllStandardError());
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QVERIFY2(host.exitCode() == 1, qPrintable(errors));
    // The child inherits LAPIDOR_DATA_DIR, yet the message must name the data folder next to the
    // copied program: its own location decides.
    QVERIFY2(errors.contains("Cannot start: the application library was not found at "
                 + folder.path() + "/data/libapp.so"),
        qPrintable(errors));
}

LAPIDOR_TEST_MAIN(tst_Host)
} // namespace tst_host
#include "tst_host.moc"
