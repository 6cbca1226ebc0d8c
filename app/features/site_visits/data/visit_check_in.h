#pragma once

// Marking a visit as on site: the device's position sent to the server, which records the
// arrival and moves the visit itself.

#include "core/async/clock.h"
#include "core/utils/errors.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace lapidor {
class BackendApiClient;
class LocationService;
} // namespace lapidor

namespace lapidor::site_visits {

// A check-in that did not happen; the Russian message is shown as it is.
class VisitCheckInException : public StateError
{
public:
    using StateError::StateError;
    ~VisitCheckInException() override;
};

struct VisitPosition
{
    double lat = 0;
    double lon = 0;
};

inline constexpr Milliseconds visitPositionLimit { 20000 };

// The device's position, asking for the permission once when it was refused for now.
// VisitCheckInException without access, with the service off or without a fix within
// visitPositionLimit on the clock; other failures of the fix pass through.
QCoro::Task<VisitPosition> visitDevicePosition(
    std::shared_ptr<LocationService> service, std::shared_ptr<Clock> clock);

// POST "/site-visits/<id>/onsite" with {"lat", "lon"} once the position is known; nothing is
// sent without it. A refusal by the server is a VisitCheckInException with its words; no
// connection, a time-out or an unreadable answer pass through.
QCoro::Task<void> checkInVisitOnsite(std::shared_ptr<BackendApiClient> client,
    std::shared_ptr<LocationService> service, std::shared_ptr<Clock> clock, QString visitId);

} // namespace lapidor::site_visits
