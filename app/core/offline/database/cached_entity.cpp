/*
 * Joins a cached row's four fields into one string, with the JSON in full.
 */
#include "core/offline/database/cached_entity.h"

namespace lapidor {

QString CachedEntity::toString() const
{
    return u"CachedEntity(entityType: "_qs + entityType + u", entityId: "_qs + entityId
        + u", jsonData: "_qs + jsonData + u", syncedAt: "_qs + syncedAt.toIso8601() + u')';
}

} // namespace lapidor
