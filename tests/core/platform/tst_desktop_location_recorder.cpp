#include "core/platform/desktop_audio_recorder.h"
#include "core/platform/platform_error.h"
#include "core/platform/temporary_folder.h"
#include "support/run_task.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_desktop_location_recorder {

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

class TestDesktopLocationRecorder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    static void requireMicrophone()
    {
        if (qEnvironmentVariable("LAPIDOR_NULL_AUDIO") != "1"_L1)
            QSKIP("no null microphone: run under scripts/with-null-audio.sh (ctest does)");
        if (QStandardPaths::findExecutable(u"ffprobe"_s).isEmpty())
            QSKIP("ffprobe is not installed");
    }

    // Records until the encoder has taken in some sound.
    static void recordSome(DesktopAudioRecorder &recorder, const QString &path)
    {
        runTask(recorder.start(AudioRecordConfig {}, path));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.recordedMs() >= 300, 60000);
    }

private Q_SLOTS:
    void recordsAacLcStereoAt44kHzIntoM4a()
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

    void cancellingOrDisposingRemovesTheFile_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancel") << true;
        QTest::newRow("disposed of while recording") << false;
    }

    void cancellingOrDisposingRemovesTheFile()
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

    void stopWithoutRecordingGivesNothing()
    {
        DesktopAudioRecorder recorder(Clock::system());
        QCOMPARE(runTask(recorder.stop()), std::nullopt);
        runTask(recorder.cancel());
    }

    void temporaryFolderIsPrivateAndGoesAway()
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
};

LAPIDOR_TEST_MAIN(TestDesktopLocationRecorder)

} // namespace tst_desktop_location_recorder

#include "tst_desktop_location_recorder.moc"
