#pragma once

#include "core/utils/date_time.h"

#include <QHashFunctions>
#include <QString>

namespace lapidor {

// A row of "cached_entities": one server record as compact JSON text.
struct CachedEntity
{
    QString entityType;
    QString entityId;
    QString jsonData;
    DateTime syncedAt; // when the row was last written, local time

    // "CachedEntity(entityType: …, entityId: …, jsonData: …, syncedAt: …)"
    QString toString() const;

    friend bool operator==(const CachedEntity &, const CachedEntity &) = default;
    friend size_t qHash(const CachedEntity &row, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, row.entityType, row.entityId, row.jsonData, row.syncedAt);
    }
};

} // namespace lapidor
