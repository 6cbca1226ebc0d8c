#pragma once

#include "core/offline/cached_entity_rows.h"
#include "core/utils/json.h"
#include "features/bundles/domain/bundle_records.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

class AppDatabase;

// A new id for a record made offline: a random UUID v4 in its 36-character form.
QString generateBundleId();

// Bundles as cached JSON rows ("catalog_bundle") and their offline queue entries. Reads never
// fail because of a bad row: it is skipped with a warning naming its id, never its contents.
class BundleLocalDatasource
{
public:
    static inline const QString entityType = QStringLiteral("catalog_bundle");

    explicit BundleLocalDatasource(std::shared_ptr<AppDatabase> database);

    // The cached bundle whatever its active and deleted flags; none when missing or unreadable.
    QCoro::Task<std::optional<CatalogBundle>> getCachedBundle(QString id);
    // The active, not deleted bundles whose name or code holds the search (any case), sorted by
    // name as plain text.
    QCoro::Task<QList<CatalogBundle>> getCachedBundles(std::optional<QString> search = {});
    // Whether a change not yet sent names the bundle.
    QCoro::Task<bool> hasQueuedChange(QString id);

    // Taken when a call begins; the writes below throw StoreWiped when the store was wiped since.
    WipeGuard wipeGuard() const;
    const CachedEntityRows &rows() const { return m_rows; }
    QCoro::Task<void> cacheBundle(WipeGuard guard, QString id, Json json);
    QCoro::Task<void> removeCachedBundle(WipeGuard guard, QString id);

    // The queue row and the cached copy that shows it are written in one transaction.
    QCoro::Task<void> enqueueCreateBundle(
        WipeGuard guard, QString id, Json payload, Json cachedCopy);
    QCoro::Task<void> enqueueUpdateBundle(
        WipeGuard guard, QString id, Json changes, Json cachedCopy);
    // Queues the deletion and removes the cached row.
    QCoro::Task<void> enqueueDeleteBundle(WipeGuard guard, QString id);

private:
    CachedEntityRows m_rows;
};

} // namespace lapidor
