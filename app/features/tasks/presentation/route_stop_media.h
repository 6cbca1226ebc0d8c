#pragma once

#include "core/async/clock.h"
#include "core/platform/location_service.h"
#include "core/platform/picked_file.h"
#include "features/tasks/domain/route_point.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace lapidor {

class AudioRecorder;
class InWindowDialog;
class ProviderContainer;
class TemporaryFolder;

// What the route page lends to the photo and voice actions of its stops.
class RouteMediaHost
{
public:
    virtual ~RouteMediaHost() = default;
    // Marks the stop busy; false when it already was.
    virtual bool acquirePoint(const QString &taskId) = 0;
    virtual void releasePoint(const QString &taskId) = 0;
    // The page's shared position, none when there is none to be had.
    virtual QCoro::Task<std::optional<GeoPosition>> resolvePosition() = 0;
    // The words for a failure, with fallback for those the page has none of its own for.
    virtual QString errorMessage(const std::exception_ptr &failure, const QString &fallback) = 0;
    // A recording started or ended: the voice buttons of every stop follow it.
    virtual void recordingChanged() = 0;
};

// Photos and voice notes of the route's stops, uploaded at once as media of the stop's task
// with the position when there is one. A failed upload that may be retried keeps its file
// while its notice offers "Повторить"; otherwise, and after a success, the file goes. Files
// are only ever deleted inside the program's temporary folder: a picture the user picked from
// elsewhere stays where it is. One recording runs at a time.
//
// The page owns it (its parent) and must outlive nothing of it: when it goes, the recording
// dialog closes, a recording still open is cancelled, and running uploads finish without
// touching the page. Object names: "route-voice-dialog", "route-voice-elapsed".
class RouteStopMedia : public QObject
{
    Q_OBJECT

public:
    static constexpr Milliseconds uploadLimit { 150000 };
    static constexpr Milliseconds noticeTime { 4000 };
    static constexpr Milliseconds retryNoticeTime { 10000 };

    RouteStopMedia(ProviderContainer &container, RouteMediaHost &host, QWidget *page);
    ~RouteStopMedia() override;

    // The card buttons' actions.
    void addPhoto(const RoutePoint &stop);
    void addVoiceNote(const RoutePoint &stop);

    bool isRecording() const { return m_recording; }

private:
    enum class Kind { Photo, Voice };

    QCoro::Task<void> runPhoto(RoutePoint stop);
    QCoro::Task<void> runVoiceNote(RoutePoint stop);
    // key: the upload's Idempotency-Key, kept by its retries.
    QCoro::Task<bool> upload(RoutePoint stop, PickedFile file, Kind kind, QString key);
    bool showUploadFailure(const std::exception_ptr &failure, const QString &fallback,
        const PickedFile &file, std::function<void()> retry);
    void retryUpload(const RoutePoint &stop, const PickedFile &file, Kind kind, const QString &key);
    QCoro::Task<void> runRetry(RoutePoint stop, PickedFile file, Kind kind, QString key);
    QCoro::Task<bool> showRecordingDialog(DateTime startedAt);
    // Cancels the recorder in use, if one is open; it removes its file.
    void closeRecorder();
    void notify(const QString &text);
    void setRecording(bool recording);

    ProviderContainer &m_container;
    RouteMediaHost &m_host;
    QPointer<QWidget> m_page;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<TemporaryFolder> m_folder;

    std::shared_ptr<AudioRecorder> m_recorder;
    bool m_recorderClosed = true;
    bool m_recording = false;
    TimerHandle m_ticker;
    QPointer<InWindowDialog> m_dialog;
};

} // namespace lapidor
