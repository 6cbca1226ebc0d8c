/*
 * Builds the table that tells offline sync how to treat each kind of record, with the entity's
 * name as key and a handler from the feature that owns it as value. It is made on the first call
 * and shared as constant after that.
 */
#include "core/offline/sync/sync_handlers.h"

#include "features/bundles/data/bundle_sync_handler.h"
#include "features/catalog/data/catalog_sync_handlers.h"
#include "features/customers/data/customers_sync_handlers.h"
#include "features/orders/data/orders_sync_handlers.h"
#include "features/orders/data/payments_local_datasource.h"
#include "features/tasks/data/tasks_sync_handler.h"
#include "features/templates/data/template_sync_handler.h"

namespace lapidor {

std::shared_ptr<const SyncHandlers> defaultSyncHandlers()
{
    static const std::shared_ptr<const SyncHandlers> handlers = [] {
        auto h = std::make_shared<SyncHandlers>();
        // The handlers are found by these names, so a name must match the sync data to the letter
        // and may be used only once.
        h->entities.insert(QStringLiteral("task"), taskSyncHandler());
        h->entities.insert(QStringLiteral("catalog_item"), catalogItemSyncHandler());
        h->entities.insert(QStringLiteral("catalog_group"), catalogGroupSyncHandler());
        h->entities.insert(QStringLiteral("customer"), customerSyncHandler());
        h->entities.insert(QStringLiteral("deceased"), deceasedSyncHandler());
        // Payments are only pulled: they are made and voided on the server.
        h->entities.insert(QStringLiteral("payment"),
            EntitySyncHandler { [](const Json &record) { return cachedPaymentJson(record); } });
        h->entities.insert(QStringLiteral("order"), orderSyncHandler());
        // Order lines have a slot of their own outside the map; the "order" key above belongs to a
        // different handler.
        h->orders = orderLinesSyncHandler();
        h->entities.insert(QStringLiteral("catalog_bundle"), catalogBundleSyncHandler());
        h->entities.insert(QStringLiteral("engraving_template"), engravingTemplateSyncHandler());
        return std::shared_ptr<const SyncHandlers>(std::move(h));
    }();
    return handlers;
}

} // namespace lapidor
