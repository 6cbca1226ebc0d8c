#include "desktop_audio_recorder.h"

#include "core/offline/providers/time_limit.h"
#include "core/platform/platform_error.h"

#include <QAudioInput>
#include <QFile>
#include <QLoggingCategory>
#include <QMediaCaptureSession>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcAudioRecorder, "platform.audio_recorder", QtWarningMsg)

} // namespace

DesktopAudioRecorder::DesktopAudioRecorder(std::shared_ptr<Clock> clock)
    : m_clock(std::move(clock))
{
    m_session = std::make_unique<QMediaCaptureSession>();
    m_input = new QAudioInput(this);
    m_recorder = new QMediaRecorder(this);
    m_session->setAudioInput(m_input);
    m_session->setRecorder(m_recorder);
    connect(m_recorder, &QMediaRecorder::errorOccurred, this,
        [this](QMediaRecorder::Error error, const QString &message) {
            if (error == QMediaRecorder::NoError)
                return;
            qCWarning(lcAudioRecorder) << "recording failed:" << message;
            if (m_error.isEmpty())
                m_error = message.isEmpty() ? QStringLiteral("recording failed") : message;
            // The encoder may not report the end of a pipeline that broke down.
            m_stopped.complete();
        });
    connect(m_recorder, &QMediaRecorder::recorderStateChanged, this,
        [this](QMediaRecorder::RecorderState state) {
            if (state == QMediaRecorder::StoppedState)
                m_stopped.complete();
        });
}

DesktopAudioRecorder::~DesktopAudioRecorder()
{
    const bool wasRecording = m_recording;
    close();
    m_stopped.complete(); // nothing may be left waiting for this recorder
    // Disposed of without a stop: what was recorded is not kept.
    if (wasRecording && !m_path.isEmpty())
        QFile::remove(m_path);
}

void DesktopAudioRecorder::close()
{
    m_recording = false;
    if (!m_recorder)
        return;
    m_recorder->disconnect(this);
    // The pipeline goes down with the recorder, before its file is touched.
    m_session->setRecorder(nullptr);
    m_session->setAudioInput(nullptr);
    delete m_recorder;
    m_recorder = nullptr;
    delete m_input;
    m_input = nullptr;
    m_session.reset();
}

QCoro::Task<bool> DesktopAudioRecorder::hasPermission()
{
    co_return true;
}

QCoro::Task<void> DesktopAudioRecorder::start(AudioRecordConfig config, QString path)
{
    if (!m_recorder || m_recording)
        throw PlatformError(QStringLiteral("The recorder is not ready for a new recording"));
    QMediaFormat format(QMediaFormat::Mpeg4Audio);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    m_recorder->setMediaFormat(format);
    m_recorder->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    m_recorder->setAudioBitRate(config.bitRate);
    m_recorder->setAudioSampleRate(config.sampleRate);
    m_recorder->setAudioChannelCount(config.channels);
    // The desktop's capture applies no gain control, echo cancelling or noise suppression of
    // its own, which is what the processing flags ask for.
    m_recorder->setOutputLocation(QUrl::fromLocalFile(path));
    m_path = path;
    m_error.clear();
    m_stopped = Completer<void>();
    m_recording = true;
    m_recorder->record();
    if (!m_error.isEmpty()) {
        m_recording = false;
        QFile::remove(path);
        throw PlatformError(QStringLiteral("Recording did not start: ") + m_error);
    }
    co_return;
}

QCoro::Task<void> DesktopAudioRecorder::finish()
{
    if (m_recorder->recorderState() != QMediaRecorder::StoppedState) {
        m_recorder->stop();
        const SharedFuture<void> stopped = m_stopped.future();
        if (!co_await awaitWithin(m_clock, finishLimit, stopped.wait()) && m_error.isEmpty())
            m_error = QStringLiteral("the encoder did not finish the file in time");
    }
    m_recording = false;
}

QCoro::Task<std::optional<QString>> DesktopAudioRecorder::stop()
{
    if (!m_recorder || !m_recording)
        co_return std::nullopt;
    co_await finish();
    if (!m_error.isEmpty()) {
        QFile::remove(m_path);
        throw PlatformError(QStringLiteral("Recording failed: ") + m_error);
    }
    const QUrl actual = m_recorder->actualLocation();
    co_return actual.isLocalFile() ? actual.toLocalFile() : m_path;
}

QCoro::Task<void> DesktopAudioRecorder::cancel()
{
    if (!m_recorder || !m_recording)
        co_return;
    co_await finish();
    QFile::remove(m_path);
}

qint64 DesktopAudioRecorder::recordedMs() const
{
    return m_recorder ? m_recorder->duration() : 0;
}

std::unique_ptr<AudioRecorder> DesktopAudioRecorderFactory::create()
{
    return std::make_unique<DesktopAudioRecorder>(m_clock);
}

} // namespace lapidor

// Its moc output in this object, not in one shared by all: each module links only its own.
#include "moc_desktop_audio_recorder.cpp"
