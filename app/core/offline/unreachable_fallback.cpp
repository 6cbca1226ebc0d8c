/*
 * Gives the yes-or-no answer on which a caught write failure is either rethrown or replaced by
 * queueing the change.
 */
#include "core/offline/unreachable_fallback.h"

#include "core/network/network_exception.h"
#include "core/offline/cache_fallback.h"

#include <QLoggingCategory>

namespace lapidor {

Q_LOGGING_CATEGORY(lcUnreachableFallback, "lapidor.offline.fallback", QtWarningMsg)

bool queueInsteadOfFailing(
    const char *operation, bool hasOfflinePath, const std::exception_ptr &failure)
{
    // The flag is tested first, so without an offline path the exception is not inspected.
    if (!hasOfflinePath || !isBackendUnreachable(failure))
        return false;
    qCWarning(lcUnreachableFallback).noquote() << QLatin1String(operation)
            + QStringLiteral(" server unreachable, queued offline: ") + fallbackReason(failure);
    return true;
}

} // namespace lapidor
