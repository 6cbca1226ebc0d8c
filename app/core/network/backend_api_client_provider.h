#pragma once

#include "core/config/backend_config_provider.h"
#include "core/network/backend_api_client.h"
#include "core/state/providers.h"
#include "core/storage/secure_storage_provider.h"

#include <memory>

namespace lapidor {

// The REST client of the container; its HTTP client is closed with the provider.
extern const Provider<std::shared_ptr<BackendApiClient>> backendApiClientProvider;

} // namespace lapidor
