#pragma once

#include "core/platform/audio_recorder_provider.h"
#include "core/widgets/page_header.h"
#include "features/tasks/presentation/route_stop_media.h"
#include "gallery/gallery_screens.h"
#include "support/fake_audio_recorder.h"
#include "support/fake_clock.h"

#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace lapidor::test {

// A route page as far as the photo and voice actions need one.
class GalleryRoutePage : public QWidget, public RouteMediaHost
{
public:
    explicit GalleryRoutePage(ProviderContainer &container)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new PageHeader(QStringLiteral("Маршруты установки"), true, this));
        layout->addStretch(1);
        media = new RouteStopMedia(container, *this, this);
    }
    bool acquirePoint(const QString &taskId) override
    {
        if (busy.contains(taskId))
            return false;
        busy.insert(taskId);
        return true;
    }
    void releasePoint(const QString &taskId) override { busy.remove(taskId); }
    QCoro::Task<std::optional<RouteMediaPosition>> resolvePosition() override
    {
        co_return std::nullopt;
    }
    QString errorMessage(const std::exception_ptr &, const QString &fallback) override
    {
        return fallback;
    }
    void recordingChanged() override { }

    RouteStopMedia *media = nullptr;
    QSet<QString> busy;
};

// The recording dialog 75 seconds in, or the notice of a refused microphone.
inline std::unique_ptr<QWidget> galleryRouteVoiceNote(bool permitted)
{
    auto clock = std::make_shared<FakeClock>();
    auto recorders = std::make_shared<FakeAudioRecorders>();
    recorders->script().permitted = permitted;
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        audioRecorderFactoryProvider.overrideWithValue(
            std::shared_ptr<AudioRecorderFactory>(recorders)),
    });
    auto *page = new GalleryRoutePage(*host->container);
    host->hold(page);
    QTimer::singleShot(0, page, [page, clock, permitted] {
        RoutePoint stop;
        stop.taskId = QStringLiteral("t1");
        page->media->addVoiceNote(stop);
        if (permitted) // the notice of a refusal would go with the time
            clock->advance(std::chrono::seconds(75));
    });
    return host;
}

inline QList<GalleryScreen> routeMediaGalleryScreens()
{
    return {
        { QStringLiteral("route-voice-recording"), [] { return galleryRouteVoiceNote(true); } },
        { QStringLiteral("route-voice-refused"), [] { return galleryRouteVoiceNote(false); } },
    };
}

} // namespace lapidor::test
