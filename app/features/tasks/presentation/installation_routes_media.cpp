/*
 * Gives the routes screen its photo and voice-note actions. The screen is adapted to the interface
 * those actions expect, so they share its busy marks, position and error texts, while recording
 * changes travel back to the screen. The first card to be wired creates the media object and later
 * cards reuse it.
 */
#include "features/tasks/presentation/installation_routes_screen.h"
#include "features/tasks/presentation/route_stop_card.h"
#include "features/tasks/presentation/route_stop_media.h"

namespace lapidor {

namespace {

// Lends the screen's busy marks, position and words to the stops' photo and voice actions.
class RoutesScreenMediaHost : public RouteMediaHost
{
public:
    explicit RoutesScreenMediaHost(InstallationRoutesScreen &screen)
        : m_screen(screen)
    { }

    bool acquirePoint(const QString &taskId) override { return m_screen.acquirePoint(taskId); }
    void releasePoint(const QString &taskId) override { m_screen.releasePoint(taskId); }
    QCoro::Task<std::optional<GeoPosition>> resolvePosition() override
    {
        return m_screen.resolvePosition();
    }
    QString errorMessage(const std::exception_ptr &failure, const QString &fallback) override
    {
        return InstallationRoutesScreen::errorMessage(failure, fallback);
    }
    void recordingChanged() override;

    RouteStopMedia *media = nullptr;

private:
    InstallationRoutesScreen &m_screen;
};

// The media actions and the host they lean on, owned together by the screen.
class RoutesScreenMedia : public RouteStopMedia
{
public:
    // The base takes a reference to the host before the pointer moves into m_host; the move leaves
    // the host at the same address, so the reference stays valid.
    RoutesScreenMedia(ProviderContainer &container, std::unique_ptr<RoutesScreenMediaHost> host,
        InstallationRoutesScreen *screen)
        : RouteStopMedia(container, *host, screen)
        , m_host(std::move(host))
    {
        m_host->media = this;
    }

private:
    std::unique_ptr<RoutesScreenMediaHost> m_host;
};

// media stays null until the constructor body links it, so a call before then reports no
// recording.
void RoutesScreenMediaHost::recordingChanged()
{
    m_screen.setRecording(media && media->isRecording());
}

} // namespace

void InstallationRoutesScreen::connectMediaActions(RouteStopCard *card)
{
    if (!m_media)
        m_media = new RoutesScreenMedia(
            m_container, std::make_unique<RoutesScreenMediaHost>(*this), this);
    // With m_media as context object, the connection ends when either the card or the media object
    // goes.
    connect(card, &RouteStopCard::photoRequested, m_media,
        [media = m_media](const RoutePoint &stop) { media->addPhoto(stop); });
    connect(card, &RouteStopCard::voiceNoteRequested, m_media,
        [media = m_media](const RoutePoint &stop) { media->addVoiceNote(stop); });
}

} // namespace lapidor
