#pragma once

#include "core/offline/sync/sync_handlers.h"

namespace lapidor {

// Pull and replay of orders through the orders' backend datasource. The pull reads each server
// order as mapServerOrder and Order give it. A CREATE keeps the id the order was given offline
// and carries the queue row's Idempotency-Key; a 409 for that id counts as done when the server
// has the order (an earlier send went through but its answer was lost).
EntitySyncHandler orderSyncHandler();

// The replay of queued order lines, statuses and progress (the lines' gates read the live
// order through liveOrderData).
OrderSyncHandler orderLinesSyncHandler();

} // namespace lapidor
