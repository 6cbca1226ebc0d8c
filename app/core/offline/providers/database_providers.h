#pragma once

#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/state/providers.h"

#include <memory>

namespace lapidor {

// The one local database of the container, over the file in the application's data folder
// (moved there from the documents folder on the first open). No closing step: a reset lets the
// next reader open a new object over the same file.
extern const Provider<std::shared_ptr<AppDatabase>> appDatabaseProvider;

} // namespace lapidor
