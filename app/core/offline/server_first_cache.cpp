/*
 * Decides whether a failed server read may be answered from the cache, and composes the JSON
 * cached for offline records, where the id and dates passed in win over those in the payload or
 * changes.
 */
#include "core/offline/server_first_cache.h"

#include "core/offline/cache_fallback.h"

namespace lapidor {

void acceptCacheFallback(bool hasCache, const char *operation, const std::exception_ptr &failure,
    const QLoggingCategory &log)
{
    if (!hasCache || !cacheMayAnswer(failure))
        std::rethrow_exception(failure);
    qCWarning(log).noquote() << QLatin1String(operation)
            + QStringLiteral(" remote failed, trying cache: ") + fallbackReason(failure);
}

Json offlineCreatedJson(Json payload, const QString &id, const QString &at)
{
    payload["id"] = toJson(id);
    payload["createdAt"] = toJson(at);
    payload["updatedAt"] = toJson(at);
    return payload;
}

Json offlineChangedJson(Json current, const Json &changes, const QString &id, const QString &at)
{
    if (changes.is_object()) {
        // Top-level values are replaced whole: {"a":{"x":1,"y":2}} changed by {"a":{"x":3}}
        // becomes {"a":{"x":3}}.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            current[it.key()] = it.value();
    }
    current["id"] = toJson(id);
    current["updatedAt"] = toJson(at);
    return current;
}

} // namespace lapidor
