#pragma once

#include "core/platform/secure_store.h"
#include "core/state/providers.h"

#include <memory>

namespace lapidor {

// The one secure store of the application (the platform's credential store); every container
// gets the same instance. Tests override it with an in-memory store.
std::shared_ptr<SecureStore> applicationSecureStore();

extern const Provider<std::shared_ptr<SecureStore>> secureStorageProvider;

} // namespace lapidor
