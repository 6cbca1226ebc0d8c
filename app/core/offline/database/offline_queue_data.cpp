/*
 * Formats a queue row as text without its idempotency key, so rows that differ only there print
 * alike.
 */
#include "core/offline/database/offline_queue_data.h"

namespace lapidor {

namespace {
// An unset value and a JSON payload of null come out the same.
QString orNull(const std::optional<QString> &text)
{
    return text ? *text : u"null"_qs;
}
} // namespace

QString OfflineQueueData::toString() const
{
    return u"OfflineQueueData(id: "_qs + QString::number(id) + u", operation: "_qs + operation
        + u", entityType: "_qs + entityType + u", entityId: "_qs + orNull(entityId)
        + u", payload: "_qs + orNull(payload) + u", createdAt: "_qs + createdAt.toIso8601()
        + u", synced: "_qs + (synced ? u"true"_qs : u"false"_qs) + u", errorMessage: "_qs
        + orNull(errorMessage) + u')';
}

} // namespace lapidor
