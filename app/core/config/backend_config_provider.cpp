/*
 * Offers the built-in backend base URL as the default provider value.
 */
#include "core/config/backend_config_provider.h"

namespace lapidor {

const Provider<QString> backendBaseUrlProvider {
    [](Ref &) { return builtInBackendBaseUrl(); }, "backendBaseUrlProvider"
};

} // namespace lapidor
