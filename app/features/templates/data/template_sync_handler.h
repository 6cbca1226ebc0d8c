#pragma once

#include "core/offline/sync/sync_handlers.h"

namespace lapidor {

// Pull and replay of engraving templates through the template backend datasource.
EntitySyncHandler engravingTemplateSyncHandler();

} // namespace lapidor
