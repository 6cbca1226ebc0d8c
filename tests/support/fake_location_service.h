#pragma once

#include "core/async/shared_future.h"
#include "core/platform/location_service.h"

#include <QList>

#include <optional>

namespace lapidor::test {

// LocationService as the test sets it: a permission (and what asking for it turns it into),
// the service switched on or off, and fixes that answer at once or are held until the test
// answers them. Every call is counted.
class FakeLocationService : public LocationService
{
public:
    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<bool> isServiceEnabled() override;
    QCoro::Task<GeoPosition> currentPosition(Milliseconds timeLimit) override;

    LocationPermission permission = LocationPermission::Granted;
    // What the permission becomes when the program asks; unset leaves it as it is.
    std::optional<LocationPermission> afterRequest;
    bool serviceEnabled = true;
    // The answer of the next fixes: a position, or a failure of that kind. Unset holds each
    // fix until answer() or fail().
    std::optional<GeoPosition> position = GeoPosition { 53.9023, 27.5619 };
    std::optional<LocationError::Kind> failure;

    void answer(GeoPosition position);
    void fail(LocationError::Kind kind);
    int heldFixes() const { return int(m_held.size()); }

    int permissionChecks = 0;
    int permissionRequests = 0;
    QList<Milliseconds> fixLimits; // the time limit of every fix asked for

private:
    QList<Completer<GeoPosition>> m_held;
};

} // namespace lapidor::test
