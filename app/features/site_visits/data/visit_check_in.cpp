/*
 * Checks a visit in by finding where the device is and posting that position to the server.
 * Permission comes first, then the location service, then a fix raced against a timer, and only a
 * position lets the request go out. Expected failures of these steps become a
 * VisitCheckInException with a text for the user; others keep their own type.
 */
#include "features/site_visits/data/visit_check_in.h"

#include "core/async/detached.h"
#include "core/async/shared_future.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_rejection.h"
#include "core/network/path_encoding.h"
#include "core/platform/location_service.h"

namespace lapidor::site_visits {

namespace {

// These texts serve twice: for the checks made before the fix and for the same causes reported by
// a failed fix.
const QString noAccess
    = QStringLiteral("Нет доступа к геолокации — разрешите её в настройках телефона.");
const QString serviceOff = QStringLiteral("Служба геолокации выключена.");
const QString noFix = QStringLiteral("Не удалось определить место — попробуйте на открытом месте.");

// Runs detached, so every failure goes into the outcome, where the awaiting fixWithin rethrows it.
// After a time-out nothing cancels this coroutine, hence its own hold on the service.
QCoro::Task<void> forwardFix(
    std::shared_ptr<LocationService> service, Completer<GeoPosition> outcome)
{
    try {
        outcome.complete(co_await service->currentPosition(visitPositionLimit));
    } catch (...) {
        outcome.completeError(std::current_exception());
    }
}

// The fix, or a time-out after the limit on the clock, whichever comes first.
QCoro::Task<GeoPosition> fixWithin(
    std::shared_ptr<LocationService> service, std::shared_ptr<Clock> clock)
{
    Completer<GeoPosition> outcome;
    launchDetached(forwardFix(std::move(service), outcome), QStringLiteral("visit position fix"));
    const TimerHandle limit = clock->singleShot(visitPositionLimit, [outcome]() mutable {
        // This English text is not shown to the user: visitDevicePosition turns the Timeout kind
        // into noFix. Its 20 s repeat visitPositionLimit, 20000 ms.
        outcome.completeError(std::make_exception_ptr(
            LocationError(LocationError::Kind::Timeout, QStringLiteral("no fix within 20 s"))));
    });
    co_return co_await outcome.future();
}

} // namespace

VisitCheckInException::~VisitCheckInException() = default;

QCoro::Task<VisitPosition> visitDevicePosition(
    std::shared_ptr<LocationService> service, std::shared_ptr<Clock> clock)
{
    LocationPermission permission = co_await service->checkPermission();
    // Only Denied is worth a request; any other refusal goes straight to noAccess, as does a
    // second Denied after the request.
    if (permission == LocationPermission::Denied)
        permission = co_await service->requestPermission();
    if (permission != LocationPermission::Granted)
        throw VisitCheckInException(noAccess);
    if (!co_await service->isServiceEnabled())
        throw VisitCheckInException(serviceOff);
    try {
        const GeoPosition position = co_await fixWithin(service, clock);
        co_return VisitPosition { position.latitude, position.longitude };
    } catch (const LocationError &error) {
        // The desktop learns a refusal or a switched-off service only from a failed fix.
        switch (error.kind()) {
        case LocationError::Kind::Timeout:
            throw VisitCheckInException(noFix);
        case LocationError::Kind::PermissionDenied:
            throw VisitCheckInException(noAccess);
        case LocationError::Kind::ServiceDisabled:
            throw VisitCheckInException(serviceOff);
        case LocationError::Kind::Failed:
            break;
        }
        // Rethrows the LocationError itself, with its kind and message, for the caller to handle.
        throw;
    }
}

QCoro::Task<void> checkInVisitOnsite(std::shared_ptr<BackendApiClient> client,
    std::shared_ptr<LocationService> service, std::shared_ptr<Clock> clock, QString visitId)
{
    const VisitPosition position = co_await visitDevicePosition(service, clock);
    // The id is encoded so that a special character in it, such as a slash, cannot change the
    // route.
    const QString path
        = QStringLiteral("/site-visits/") + encodePathSegment(visitId) + QStringLiteral("/onsite");
    try {
        co_await client->postJson(path, Json { { "lat", position.lat }, { "lon", position.lon } });
    } catch (const BackendApiException &error) {
        throw VisitCheckInException(backendRejectionMessage(error));
    }
}

} // namespace lapidor::site_visits
