#pragma once

#include "core/platform/location_service.h"
#include "core/state/providers.h"

#include <memory>

namespace lapidor {

std::shared_ptr<LocationService> makeDesktopLocationService(std::shared_ptr<Clock> clock);

// The device's position (on the desktop: the system's default positioning source); tests
// override it with a fake.
extern const Provider<std::shared_ptr<LocationService>> locationServiceProvider;

} // namespace lapidor
