#pragma once

#include "core/config/backend_config_provider.h"
#include "core/network/backend_api_client.h"
#include "core/state/providers.h"
#include "core/storage/secure_storage_provider.h"

#include <memory>

namespace lapidor {

// The REST client of the container; its HTTP client is closed with the provider.
inline const Provider<std::shared_ptr<BackendApiClient>> backendApiClientProvider {
    [](Ref &ref) {
        auto client = std::make_shared<BackendApiClient>(ref.watch(backendBaseUrlProvider),
            ref.watch(secureStorageProvider), ref.watch(clockProvider));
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
