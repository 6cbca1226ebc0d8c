#pragma once

#include "core/state/providers.h"

#include <memory>

namespace lapidor {

class InventoryRemoteDatasource;

// A backend datasource over the current client, rebuilt when the client changes. The value may
// be none by type (callers count that as no stock); this provider always gives one.
extern const Provider<std::shared_ptr<InventoryRemoteDatasource>>
    inventoryRemoteDatasourceProvider;

} // namespace lapidor
