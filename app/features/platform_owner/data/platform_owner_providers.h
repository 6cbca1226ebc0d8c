#pragma once

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "core/state/providers.h"
#include "features/platform_owner/data/platform_owner_store.h"

#include <memory>

namespace lapidor {

extern const Provider<std::shared_ptr<PlatformOwnerStore>> platformOwnerStoreProvider;

QCoro::Task<bool> platformOwnerAccess(Ref &ref);

// Whether the signed-in user may manage organisations; only the server knows. Asked again on
// every change of the session.
extern const FutureProvider<bool> platformOwnerAccessProvider;

} // namespace lapidor
