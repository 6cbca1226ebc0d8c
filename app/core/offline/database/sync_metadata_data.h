#pragma once

#include "core/utils/date_time.h"

#include <QHashFunctions>
#include <QString>

namespace lapidor {

// A row of "sync_metadata": the time kept under one key (an entity type's pull mark, or
// "reconcile:" + type for its last reconciliation).
struct SyncMetadataData
{
    QString entityType; // the key
    DateTime lastSyncedAt; // local time

    // "SyncMetadataData(entityType: …, lastSyncedAt: …)"
    QString toString() const;

    friend bool operator==(const SyncMetadataData &, const SyncMetadataData &) = default;
    friend size_t qHash(const SyncMetadataData &row, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, row.entityType, row.lastSyncedAt);
    }
};

} // namespace lapidor
