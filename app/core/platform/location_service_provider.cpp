#include "core/platform/location_service_provider.h"

#include "core/platform/data_module.h"
#include "core/platform/device_modules.h"

namespace lapidor {

namespace {

// The positioning code, with Qt Positioning, is loaded with the first question. Without it
// the device has no location service: nothing is refused, and no fix comes.
class LocationModuleService final : public LocationService
{
public:
    explicit LocationModuleService(std::shared_ptr<Clock> clock)
        : m_clock(std::move(clock))
    { }

    QCoro::Task<LocationPermission> checkPermission() override
    {
        if (LocationService *location = service())
            co_return co_await location->checkPermission();
        // Granted sends callers on to isServiceEnabled or currentPosition, which report the
        // missing service, instead of making them treat it as a refusal by the user.
        co_return LocationPermission::Granted;
    }

    QCoro::Task<LocationPermission> requestPermission() override
    {
        if (LocationService *location = service())
            co_return co_await location->requestPermission();
        co_return LocationPermission::Granted;
    }

    QCoro::Task<bool> isServiceEnabled() override
    {
        if (LocationService *location = service())
            co_return co_await location->isServiceEnabled();
        co_return false;
    }

    QCoro::Task<GeoPosition> currentPosition(Milliseconds timeLimit) override
    {
        LocationService *location = service();
        // Thrown inside a coroutine, so the error reaches the caller when the task is awaited.
        if (!location)
            throw LocationError(LocationError::Kind::ServiceDisabled,
                QStringLiteral("The location module could not be loaded"));
        co_return co_await location->currentPosition(timeLimit);
    }

private:
    LocationService *service()
    {
        if (!m_loaded) {
            // Set before the attempt, so a failed load is not tried again: later calls get null
            // for the life of this object.
            m_loaded = true;
            if (const auto create = reinterpret_cast<CreateLocationServiceFunction>(
                    resolveDataModuleEntry(locationModuleFile, locationServiceEntry)))
                m_service.reset(create(m_clock));
        }
        return m_service.get();
    }

    // Kept until the module is loaded, since its entry point needs the clock to make the service.
    std::shared_ptr<Clock> m_clock;
    bool m_loaded = false;
    std::unique_ptr<LocationService> m_service;
};

} // namespace

std::shared_ptr<LocationService> makeDesktopLocationService(std::shared_ptr<Clock> clock)
{
    return std::make_shared<LocationModuleService>(std::move(clock));
}

const Provider<std::shared_ptr<LocationService>> locationServiceProvider {
    [](Ref &ref) { return makeDesktopLocationService(ref.watch(clockProvider)); },
    "locationServiceProvider"
};

} // namespace lapidor
