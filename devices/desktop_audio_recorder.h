#pragma once

#include "core/async/clock.h"
#include "core/async/shared_future.h"
#include "core/platform/audio_recorder.h"

#include <QObject>

#include <memory>

class QAudioInput;
class QMediaCaptureSession;
class QMediaRecorder;

namespace lapidor {

// The system's default microphone through QtMultimedia (GStreamer on Linux: an AAC encoder
// and the MP4 muxer of its plugins).
class DesktopAudioRecorder : public QObject, public AudioRecorder
{
    Q_OBJECT

public:
    // How long the encoder may take to finish a file once asked to stop.
    static constexpr Milliseconds finishLimit { 10000 };

    explicit DesktopAudioRecorder(std::shared_ptr<Clock> clock);
    ~DesktopAudioRecorder() override;

    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<void> start(AudioRecordConfig config, QString path) override;
    QCoro::Task<std::optional<QString>> stop() override;
    QCoro::Task<void> cancel() override;

    // How much has been recorded so far, as the encoder reports it.
    qint64 recordedMs() const;

private:
    QCoro::Task<void> finish();
    void close();

    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<QMediaCaptureSession> m_session;
    QAudioInput *m_input = nullptr;
    QMediaRecorder *m_recorder = nullptr;
    QString m_path;
    QString m_error;
    bool m_recording = false;
    Completer<void> m_stopped;
};

class DesktopAudioRecorderFactory : public AudioRecorderFactory
{
public:
    explicit DesktopAudioRecorderFactory(std::shared_ptr<Clock> clock)
        : m_clock(std::move(clock))
    { }
    std::unique_ptr<AudioRecorder> create() override;

private:
    std::shared_ptr<Clock> m_clock;
};

} // namespace lapidor
