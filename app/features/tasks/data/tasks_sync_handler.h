#pragma once

#include "core/offline/sync/sync_handlers.h"

namespace lapidor {

// Pull and replay of production tasks through the production backend datasource. The pull
// caches server documents, made readable by mapTask, in the Task JSON form. A queued CREATE
// sends the creation record read from the payload (no id, status or progress: the server gives
// them) and gives the server's id, so the cached task and later rows follow it. A queued
// UPDATE sends its status through the status call before the field changes.
EntitySyncHandler taskSyncHandler();

} // namespace lapidor
