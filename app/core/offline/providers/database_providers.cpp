/*
 * Builds the local database; its clock is read, not watched, so replacing the clock rebuilds
 * nothing here.
 */
#include "core/offline/providers/database_providers.h"

namespace lapidor {

const Provider<std::shared_ptr<AppDatabase>> appDatabaseProvider {
    [](Ref &ref) {
        return std::make_shared<AppDatabase>(createDatabaseConnection(), ref.read(clockProvider));
    },
    "appDatabaseProvider"
};

} // namespace lapidor
