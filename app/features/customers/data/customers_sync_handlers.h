#pragma once

#include "core/offline/sync/sync_handlers.h"

namespace lapidor {

// Pull and replay of customers and deceased persons through the customers' backend
// datasource. A CREATE sends the creation record read from the payload (local search keys and
// the offline id stay home) and gives the server's id, so later rows follow it.
EntitySyncHandler customerSyncHandler();
EntitySyncHandler deceasedSyncHandler();

} // namespace lapidor
