#include "core/platform/location_service_provider.h"

#include "core/platform/desktop_location_service.h"

namespace lapidor {

std::shared_ptr<LocationService> makeDesktopLocationService(std::shared_ptr<Clock> clock)
{
    return std::make_shared<DesktopLocationService>(std::move(clock));
}

const Provider<std::shared_ptr<LocationService>> locationServiceProvider {
    [](Ref &ref) { return makeDesktopLocationService(ref.watch(clockProvider)); },
    "locationServiceProvider"
};

} // namespace lapidor
