#pragma once

#include "core/router/app_router.h"
#include "core/router/app_screens.h"
#include "core/router/screen_registry.h"
#include "core/state/providers.h"

#include <memory>

namespace lapidor {

// The screens of the application by route name; tests override it with their own.
extern const Provider<std::shared_ptr<const ScreenRegistry>> screenRegistryProvider;

// The one router of the application, for the life of the container. It starts at /home
// (the desktop has no platform route to start from).
extern const Provider<std::shared_ptr<AppRouter>> appRouterProvider;

} // namespace lapidor
