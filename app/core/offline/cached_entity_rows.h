#pragma once

#include "core/offline/database/wipe_guard.h"
#include "core/utils/json.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

class AppDatabase;

// The cache rows and offline queue entries of one entity type, as the local datasources of
// server-first repositories write them. Each write takes the guard of the call it belongs to
// and throws StoreWiped when the store was wiped since.
class CachedEntityRows
{
public:
    CachedEntityRows(std::shared_ptr<AppDatabase> database, QString entityType);

    const QString &entityType() const { return m_entityType; }
    const std::shared_ptr<AppDatabase> &database() const { return m_database; }

    WipeGuard wipeGuard() const;
    // Whether a change not yet sent names the record.
    QCoro::Task<bool> hasQueuedChange(QString id) const;
    QCoro::Task<void> cache(WipeGuard guard, QString id, Json json) const;
    QCoro::Task<void> remove(WipeGuard guard, QString id) const;
    // The queue row and the cached copy that shows it (the row removed when none), in one
    // transaction.
    QCoro::Task<void> queueChange(WipeGuard guard, QString operation, QString id,
        std::optional<Json> payload, std::optional<Json> cachedCopy) const;

private:
    std::shared_ptr<AppDatabase> m_database;
    QString m_entityType;
};

} // namespace lapidor
