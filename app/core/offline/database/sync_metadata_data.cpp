/*
 * Formats a metadata row as text, with its time in ISO 8601 form.
 */
#include "core/offline/database/sync_metadata_data.h"

namespace lapidor {

QString SyncMetadataData::toString() const
{
    return u"SyncMetadataData(entityType: "_qs + entityType + u", lastSyncedAt: "_qs
        + lastSyncedAt.toIso8601() + u')';
}

} // namespace lapidor
