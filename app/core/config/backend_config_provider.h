#pragma once

#include "core/config/backend_config.h"
#include "core/state/providers.h"

#include <QString>

namespace lapidor {

// The backend base URL (an origin with the path /api). Tests and the development backend
// override it.
extern const Provider<QString> backendBaseUrlProvider;

} // namespace lapidor
