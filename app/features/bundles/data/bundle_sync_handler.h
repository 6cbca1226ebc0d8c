#pragma once

#include "core/offline/sync/sync_handlers.h"

namespace lapidor {

// Pull and replay of bundles through the bundle backend datasource. The pull caches server
// bundles as fromBackend reads them. A queued CREATE posts the bundle and its lines with keys
// derived from the row's, so a repeated replay completes the same bundle; a line refused for
// good takes the new bundle away again. It gives the server's id, so the cached bundle and
// later rows follow it. A queued UPDATE sends only the keys the server takes.
EntitySyncHandler catalogBundleSyncHandler();

} // namespace lapidor
