/*
 * Declares the provider through which screens obtain the store that reads and writes integration
 * keys.
 */
#pragma once

#include "core/network/backend_api_client_provider.h"
#include "core/state/providers.h"
#include "features/settings/data/integrations_store.h"

#include <memory>

namespace lapidor {

extern const Provider<std::shared_ptr<IntegrationsStore>> integrationsStoreProvider;

} // namespace lapidor
