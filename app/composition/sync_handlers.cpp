#include "core/offline/sync/sync_handlers.h"

#include "features/catalog/data/catalog_sync_handlers.h"
#include "features/customers/data/customers_sync_handlers.h"

namespace lapidor {

std::shared_ptr<const SyncHandlers> defaultSyncHandlers()
{
    static const std::shared_ptr<const SyncHandlers> handlers = [] {
        auto h = std::make_shared<SyncHandlers>();
        h->entities.insert(QStringLiteral("catalog_item"), catalogItemSyncHandler());
        h->entities.insert(QStringLiteral("catalog_group"), catalogGroupSyncHandler());
        h->entities.insert(QStringLiteral("customer"), customerSyncHandler());
        h->entities.insert(QStringLiteral("deceased"), deceasedSyncHandler());
        // Bundles, orders (with their lines, statuses and
        // progress), production tasks, payments and engraving templates join here when their
        // features' datasources exist.
        return std::shared_ptr<const SyncHandlers>(std::move(h));
    }();
    return handlers;
}

} // namespace lapidor
