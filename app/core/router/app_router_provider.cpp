/*
 * Builds the screen registry and the router that uses it. Making the router reads
 * screenRegistryProvider first, so the screens are registered before the router exists.
 */
#include "core/router/app_router_provider.h"

namespace lapidor {

const Provider<std::shared_ptr<const ScreenRegistry>> screenRegistryProvider {
    [](Ref &) {
        auto registry = std::make_shared<ScreenRegistry>();
        registerAppScreens(*registry);
        // From here on the registry is shared as const, so screens have to be registered before
        // this.
        return std::shared_ptr<const ScreenRegistry>(std::move(registry));
    },
    "screenRegistryProvider"
};

const Provider<std::shared_ptr<AppRouter>> appRouterProvider {
    [](Ref &ref) {
        // The router keeps a reference to the container and must not outlive it. With no initial
        // location given, it starts from homeLocation.
        return std::make_shared<AppRouter>(ref.container(), ref.read(screenRegistryProvider));
    },
    "appRouterProvider"
};

} // namespace lapidor
