#pragma once

#include "core/offline/database/app_database.h"
#include "core/utils/json.h"
#include "features/catalog/domain/catalog_group.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/catalog/domain/catalog_meta.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

// The catalogue's view of the local database: items, groups and the summary as cached JSON
// rows ("catalog_item", "catalog_group", "catalog_meta" under "catalog"), and the catalogue's
// offline queue entries.
//
// Reads never fail because of a bad row: lists skip it and single reads give none, with a
// warning. Failures of the database itself reach the caller.
class CatalogLocalDatasource
{
public:
    explicit CatalogLocalDatasource(std::shared_ptr<AppDatabase> database);

    // Every readable cached item not marked "deleted", sorted by name.
    QCoro::Task<QList<CatalogItem>> getCachedItems();
    // A row marked "deleted" is returned like any other.
    QCoro::Task<std::optional<CatalogItem>> getCachedItem(QString id);
    // Whether a change of the item not yet sent is queued.
    QCoro::Task<bool> hasQueuedChange(QString itemId);
    // Every readable cached group not marked "deleted", sorted by sortOrder.
    QCoro::Task<QList<CatalogGroup>> getCachedGroups();

    // The guard a read takes before it starts; every write below is given it and throws
    // StoreWiped, writing nothing, when the store was wiped since.
    WipeGuard wipeGuard() const { return m_database->wipeGuard(); }

    // Upsert every record under its id in one transaction; a later record with the same id
    // wins.
    QCoro::Task<void> bulkCacheItems(WipeGuard guard, QList<CatalogItem> items);
    QCoro::Task<void> bulkCacheGroups(WipeGuard guard, QList<CatalogGroup> groups);
    // The groups list answer is a summary (id, name, count): it updates those fields of cached
    // groups and adds the groups the cache lacks, and never blanks what a full record brought.
    QCoro::Task<void> cacheGroupSummaries(WipeGuard guard, QList<CatalogGroup> groups);

    QCoro::Task<void> cacheMeta(WipeGuard guard, CatalogMeta meta);
    // None when the row is missing or unreadable (with a warning).
    QCoro::Task<std::optional<CatalogMeta>> getCachedMeta();

    // The single-item writes of the repository.
    QCoro::Task<void> cacheItem(WipeGuard guard, QString id, Json json);
    QCoro::Task<void> removeCachedItem(WipeGuard guard, QString id);

    // Offline changes: the catalog_item queue row and the cache write that goes with it are
    // written in one transaction, so the queue never holds a change the cache does not show
    // (or the other way round).
    // CREATE with the payload; the cached copy is upserted.
    // idempotencyKey: that of an online attempt the row repeats; a new one when none.
    QCoro::Task<void> enqueueCreateItem(WipeGuard guard, QString id, Json payload, Json cachedCopy,
        std::optional<QString> idempotencyKey = std::nullopt);
    // UPDATE with the changed keys exactly as given; the cached copy is upserted.
    QCoro::Task<void> enqueueUpdateItem(WipeGuard guard, QString id, Json changes, Json cachedCopy);
    // DELETE without payload; the cached row is removed.
    QCoro::Task<void> enqueueDeleteItem(WipeGuard guard, QString id);

private:
    std::shared_ptr<AppDatabase> m_database;
};

} // namespace lapidor
