#pragma once

#include "core/async/shared_future.h"
#include "core/platform/location_service.h"

#include <QGeoPositionInfoSource>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace lapidor {

// Positions from QtPositioning: the system's default source (GeoClue on Linux), or any source a
// factory makes (an NMEA log in tests). Qt 6.4 has no permission API, so the permission is what
// the source's last answer said: a refusal counts as denied until the user asks again, which on
// the desktop means letting the system ask with the next fix. A service counts as off while no
// source can be made, or once its source reported itself closed (the next call makes a new one).
// Callers that ask while a fix is under way share it; each waits only for its own limit, on the
// clock.
class DesktopLocationService : public QObject, public LocationService
{
    Q_OBJECT

public:
    // Makes the source with the given parent, or null when the device has none.
    using SourceFactory = std::function<QGeoPositionInfoSource *(QObject *parent)>;

    explicit DesktopLocationService(std::shared_ptr<Clock> clock, SourceFactory factory = {});
    ~DesktopLocationService() override;

    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<bool> isServiceEnabled() override;
    QCoro::Task<GeoPosition> currentPosition(Milliseconds timeLimit) override;

private:
    using Waiter = std::shared_ptr<Completer<GeoPosition>>;

    QGeoPositionInfoSource *source();
    void onPosition(const QGeoPositionInfo &info);
    void onError(QGeoPositionInfoSource::Error error);
    void failAll(LocationError::Kind kind, const QString &message);

    std::shared_ptr<Clock> m_clock;
    SourceFactory m_factory;
    QPointer<QGeoPositionInfoSource> m_source;
    LocationPermission m_permission = LocationPermission::Granted;
    // Callers waiting for the fix under way; shared with their time limits' timers.
    std::shared_ptr<std::vector<Waiter>> m_waiters = std::make_shared<std::vector<Waiter>>();
};

} // namespace lapidor
