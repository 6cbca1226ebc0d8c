/*
 * Builds the container's REST client from the watched base URL, secure store and clock, and has
 * its exchanges feed the shared reachability state.
 */
#include "core/network/backend_api_client_provider.h"

#include "core/network/backend_reachability.h"

namespace lapidor {

const Provider<std::shared_ptr<BackendApiClient>> backendApiClientProvider {
    [](Ref &ref) {
        auto client = std::make_shared<BackendApiClient>(ref.watch(backendBaseUrlProvider),
            ref.watch(secureStorageProvider), ref.watch(clockProvider));
        client->setReachability(ref.watch(backendReachabilityProvider));
        // The dispose callback holds no ownership, so it neither prolongs the client's life nor
        // needs it to exist.
        std::weak_ptr<BackendApiClient> weak = client;
        ref.onDispose([weak] {
            if (auto alive = weak.lock())
                alive->close();
        });
        return client;
    },
    "backendApiClientProvider"
};

} // namespace lapidor
