// The desktop's location service over QtPositioning: recorded NMEA logs replayed by Qt's own
// NMEA source, and a source that answers with each of Qt's errors. Time limits run on the fake
// clock. The desktop's microphone recorder: a null microphone of the test's sound server
// (scripts/with-null-audio.sh) recorded into a file that ffprobe reads back.
#include "desktop_location_service.h"
#include "core/platform/temporary_folder.h"
#include "desktop_audio_recorder.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNmeaPositionInfoSource>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <optional>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define LAPIDOR_RECORDER_LEAK_CHECK 1
#endif
#endif

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_desktop_location_recorder {

namespace {

QString fixturePath(const QString &name)
{
    return QDir(qEnvironmentVariable("LAPIDOR_SOURCE_DIR"))
        .filePath(QStringLiteral("tests/core/platform/fixtures/") + name);
}

// A source that answers every request with one of Qt's errors, as a system backend does.
class RefusingSource : public QGeoPositionInfoSource
{
public:
    RefusingSource(Error error, QObject *parent)
        : QGeoPositionInfoSource(parent)
        , m_error(error)
    { }

    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override
    {
        return AllPositioningMethods;
    }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return m_error; }
    void startUpdates() override { }
    void stopUpdates() override { }
    void requestUpdate(int) override
    {
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT errorOccurred(m_error); }, Qt::QueuedConnection);
    }

private:
    Error m_error;
};

// The outcome of a fix: the position, or the kind of its failure.
struct Outcome
{
    std::optional<GeoPosition> position;
    std::optional<LocationError::Kind> failure;
};

QCoro::Task<Outcome> fix(LocationService &service, Milliseconds limit)
{
    Outcome outcome;
    try {
        outcome.position = co_await service.currentPosition(limit);
    } catch (const LocationError &error) {
        outcome.failure = error.kind();
    }
    co_return outcome;
}

// The first audio stream and the container of a file, as ffprobe reads them.
struct ProbedAudio
{
    QString format;
    QString codec;
    QString profile;
    int sampleRate = 0;
    int channels = 0;
    int bitRate = 0;
};

ProbedAudio probe(const QString &path)
{
    QProcess ffprobe;
    ffprobe.start(u"ffprobe"_s,
        { u"-v"_s, u"error"_s, u"-show_entries"_s,
            u"stream=codec_name,profile,sample_rate,channels,bit_rate:format=format_name"_s,
            u"-of"_s, u"json"_s, path });
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0) {
        qWarning() << "ffprobe failed:" << ffprobe.readAllStandardError();
        return {};
    }
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    const QJsonObject stream = root.value(u"streams"_s).toArray().first().toObject();
    return { root.value(u"format"_s).toObject().value(u"format_name"_s).toString(),
        stream.value(u"codec_name"_s).toString(), stream.value(u"profile"_s).toString(),
        stream.value(u"sample_rate"_s).toString().toInt(), stream.value(u"channels"_s).toInt(),
        stream.value(u"bit_rate"_s).toString().toInt() };
}

} // namespace

class TestDesktopLocationRecorder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordedLogGivesTheFirstFix();
    void logWithoutFixRunsIntoTheLimit();
    void sourceErrorsTellWhyNoFixCame_data();
    void sourceErrorsTellWhyNoFixCame();
    void noSourceMeansServiceOff();
    void recordsAacLcStereoAt44kHzIntoM4a();
    void cancellingOrDisposingRemovesTheFile_data();
    void cancellingOrDisposingRemovesTheFile();
    void stopWithoutRecordingGivesNothing();
    void temporaryFolderIsPrivateAndGoesAway();

private:
    static void requireMicrophone();
    static void recordSome(DesktopAudioRecorder &recorder, const QString &path);

    QTemporaryDir m_dir;
};

// A cold start: sentences without a fix, then the fix in Minsk. Two callers share it.
void TestDesktopLocationRecorder::recordedLogGivesTheFirstFix()
{
    QFile log(fixturePath(QStringLiteral("minsk_cold_start.nmea")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    auto clock = std::make_shared<FakeClock>();
    int sourcesMade = 0;
    DesktopLocationService service(clock, [&](QObject *parent) {
        ++sourcesMade;
        auto *source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, parent);
        source->setDevice(&log);
        return source;
    });
    QCOMPARE(runTask(service.checkPermission()), LocationPermission::Granted);
    QVERIFY(runTask(service.isServiceEnabled()));

    auto first = std::make_shared<std::optional<Outcome>>();
    auto second = std::make_shared<std::optional<Outcome>>();
    const auto keep = [](QCoro::Task<Outcome> task,
                          std::shared_ptr<std::optional<Outcome>> into) -> QCoro::Task<void> {
        *into = co_await std::move(task);
    };
    QCoro::Task<void> a = keep(fix(service, 20s), first);
    QCoro::Task<void> b = keep(fix(service, 20s), second);
    QVERIFY(waitUntil([&] { return first->has_value() && second->has_value(); }));
    for (const auto &outcome : { **first, **second }) {
        QVERIFY(!outcome.failure);
        QVERIFY(outcome.position);
        QCOMPARE(qRound(outcome.position->latitude * 1e4), 539023);
        QCOMPARE(qRound(outcome.position->longitude * 1e4), 275619);
    }
    QCOMPARE(sourcesMade, 1);
    QCOMPARE(runTask(service.checkPermission()), LocationPermission::Granted);
}

// Sentences without a fix never give a position: the caller's limit, on the clock, ends the wait.
void TestDesktopLocationRecorder::logWithoutFixRunsIntoTheLimit()
{
    QFile log(fixturePath(QStringLiteral("no_fix.nmea")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    auto clock = std::make_shared<FakeClock>();
    DesktopLocationService service(clock, [&](QObject *parent) {
        auto *source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, parent);
        source->setDevice(&log);
        return source;
    });
    auto outcome = std::make_shared<std::optional<Outcome>>();
    const auto keep = [](QCoro::Task<Outcome> task,
                          std::shared_ptr<std::optional<Outcome>> into) -> QCoro::Task<void> {
        *into = co_await std::move(task);
    };
    QCoro::Task<void> running = keep(fix(service, 20s), outcome);
    // The whole log is read and nothing came of it.
    QVERIFY(waitUntil([&] { return log.atEnd(); }));
    QCoreApplication::processEvents();
    QVERIFY(!outcome->has_value());
    clock->advance(19999ms);
    QVERIFY(!outcome->has_value());
    clock->advance(1ms);
    QVERIFY(waitUntil([&] { return outcome->has_value(); }));
    QVERIFY(!(*outcome)->position);
    QVERIFY((*outcome)->failure == LocationError::Kind::Timeout);
}

void TestDesktopLocationRecorder::sourceErrorsTellWhyNoFixCame_data()
{
    QTest::addColumn<int>("error"); // QGeoPositionInfoSource::Error
    QTest::addColumn<int>("kind"); // LocationError::Kind
    QTest::addColumn<int>("permission"); // LocationPermission
    QTest::addColumn<int>("sourcesForTwoFixes");

    QTest::newRow("access refused")
        << int(QGeoPositionInfoSource::AccessError) << int(LocationError::Kind::PermissionDenied)
        << int(LocationPermission::Denied) << 1;
    // A closed backend is left behind: the next fix makes a new source.
    QTest::newRow("backend closed")
        << int(QGeoPositionInfoSource::ClosedError) << int(LocationError::Kind::ServiceDisabled)
        << int(LocationPermission::Granted) << 2;
    QTest::newRow("source's own time-out")
        << int(QGeoPositionInfoSource::UpdateTimeoutError) << int(LocationError::Kind::Timeout)
        << int(LocationPermission::Granted) << 1;
    QTest::newRow("unknown failure")
        << int(QGeoPositionInfoSource::UnknownSourceError) << int(LocationError::Kind::Failed)
        << int(LocationPermission::Granted) << 1;
}

void TestDesktopLocationRecorder::sourceErrorsTellWhyNoFixCame()
{
    QFETCH(int, error);
    QFETCH(int, kind);
    QFETCH(int, permission);
    QFETCH(int, sourcesForTwoFixes);

    auto clock = std::make_shared<FakeClock>();
    int sourcesMade = 0;
    DesktopLocationService service(clock, [&](QObject *parent) {
        ++sourcesMade;
        return new RefusingSource(QGeoPositionInfoSource::Error(error), parent);
    });
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Outcome outcome = runTask(fix(service, 20s));
        QVERIFY(!outcome.position);
        QVERIFY(outcome.failure);
        QCOMPARE(int(*outcome.failure), kind);
        QCOMPARE(int(runTask(service.checkPermission())), permission);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(sourcesMade, sourcesForTwoFixes);
    // Asking again lets the system decide with the next fix.
    QCOMPARE(runTask(service.requestPermission()), LocationPermission::Granted);
    QCOMPARE(runTask(service.checkPermission()), LocationPermission::Granted);
}

void TestDesktopLocationRecorder::noSourceMeansServiceOff()
{
    auto clock = std::make_shared<FakeClock>();
    DesktopLocationService service(clock, [](QObject *) { return nullptr; });
    QVERIFY(!runTask(service.isServiceEnabled()));
    const Outcome outcome = runTask(fix(service, 20s));
    QVERIFY(outcome.failure == LocationError::Kind::ServiceDisabled);
}

void TestDesktopLocationRecorder::requireMicrophone()
{
    if (qEnvironmentVariable("LAPIDOR_NULL_AUDIO") != "1"_L1)
        QSKIP("no null microphone: run under scripts/with-null-audio.sh (ctest does)");
    // A capture pipeline after the first in one process can stall on a loaded machine: ctest
    // runs each recording in a process of its own.
    if (qEnvironmentVariable("LAPIDOR_RECORDINGS_APART") == "1"_L1)
        QSKIP("recorded in a ctest entry of its own");
    if (QStandardPaths::findExecutable(u"ffprobe"_s).isEmpty())
        QSKIP("ffprobe is not installed");
}

// Records until the encoder has taken in some sound.
void TestDesktopLocationRecorder::recordSome(DesktopAudioRecorder &recorder, const QString &path)
{
    runTask(recorder.start(AudioRecordConfig {}, path));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.recordedMs() >= 300, 60000);
}

void TestDesktopLocationRecorder::recordsAacLcStereoAt44kHzIntoM4a()
{
    requireMicrophone();
    const QString path = m_dir.filePath(u"voice_T1_1.m4a"_s);
    DesktopAudioRecorder recorder(Clock::system());
    QVERIFY(runTask(recorder.hasPermission()));

    recordSome(recorder, path);
    const std::optional<QString> recorded = runTask(recorder.stop(), 20000);

    QCOMPARE(recorded, std::optional<QString>(path));
    const ProbedAudio audio = probe(path);
    QVERIFY2(audio.format.contains(u"m4a"_s), qPrintable(audio.format));
    QCOMPARE(audio.codec, u"aac"_s);
    QCOMPARE(audio.profile, u"LC"_s);
    QCOMPARE(audio.sampleRate, 44100);
    QCOMPARE(audio.channels, 2);
    // The rate the encoder declares in the file; a short file may not hit it exactly.
    QVERIFY2(qAbs(audio.bitRate - 128000) <= 8000, qPrintable(QString::number(audio.bitRate)));
    // A second stop has nothing left to end.
    QCOMPARE(runTask(recorder.stop()), std::nullopt);
}

void TestDesktopLocationRecorder::cancellingOrDisposingRemovesTheFile_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancel") << true;
    QTest::newRow("disposed of while recording") << false;
}

void TestDesktopLocationRecorder::cancellingOrDisposingRemovesTheFile()
{
    QFETCH(bool, cancel);
    requireMicrophone();
    const QString path = m_dir.filePath(u"voice_T2_%1.m4a"_s.arg(cancel));
    auto recorder = std::make_unique<DesktopAudioRecorder>(Clock::system());
    recordSome(*recorder, path);
    QVERIFY(QFileInfo::exists(path));

    if (cancel)
        runTask(recorder->cancel(), 20000);
    recorder.reset();

    QVERIFY(!QFileInfo::exists(path));
}

void TestDesktopLocationRecorder::stopWithoutRecordingGivesNothing()
{
    DesktopAudioRecorder recorder(Clock::system());
    QCOMPARE(runTask(recorder.stop()), std::nullopt);
    runTask(recorder.cancel());
}

void TestDesktopLocationRecorder::temporaryFolderIsPrivateAndGoesAway()
{
    QString path;
    {
        DesktopTemporaryFolder folder(m_dir.path());
        path = folder.path();
        QCOMPARE(folder.path(), path); // made once
        QVERIFY(path.startsWith(m_dir.path() + u'/'));
        const QFile::Permissions mode = QFileInfo(path).permissions();
        QVERIFY(mode.testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(mode.toInt() & 0x0077, 0); // nothing for the group or others
        QFile file(path + u"/voice_T3_1.m4a"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        QVERIFY(folder.contains(file.fileName()));
        QVERIFY(folder.contains(path + u"/../"_s + QFileInfo(path).fileName() + u"/x"_s));
        QVERIFY(!folder.contains(path));
        QVERIFY(!folder.contains(path + u"/../elsewhere.m4a"_s));
        QVERIFY(!folder.contains(path + u"-sibling/x.m4a"_s));
        QVERIFY(!folder.contains(QString()));
    }
    QVERIFY(!QFileInfo::exists(path));
}

// The recordings run under the test's own sound server. At the process's end the platform's
// audio library can abort in its own teardown (an assertion on its event loop), after every
// test has passed: those processes end after the leak check, without the libraries' teardown.
[[noreturn]] void endWithoutLibraryTeardown(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef LAPIDOR_RECORDER_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}

int endRecorderTests(int status)
{
    if (qEnvironmentVariable("LAPIDOR_NULL_AUDIO") == "1"_L1)
        endWithoutLibraryTeardown(status);
    return status;
}

LAPIDOR_TEST_MAIN_ENDING(TestDesktopLocationRecorder, endRecorderTests)
} // namespace tst_desktop_location_recorder
#include "tst_desktop_location_recorder.moc"
