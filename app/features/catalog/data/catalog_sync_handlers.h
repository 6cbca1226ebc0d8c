#pragma once

#include "core/offline/sync/sync_handlers.h"

namespace lapidor {

// Pull and replay of catalogue items and groups through the catalogue's backend datasource.
EntitySyncHandler catalogItemSyncHandler();
EntitySyncHandler catalogGroupSyncHandler();

} // namespace lapidor
