/*
 * Builds the quiet share on shareFile(): true becomes the path that was passed in, false becomes
 * none, and a PlatformError passes through.
 */
#include "core/platform/share_service.h"

namespace lapidor {

QCoro::Task<std::optional<QString>> ShareService::shareFileQuietly(QString filePath)
{
    if (co_await shareFile(filePath))
        co_return filePath;
    co_return std::nullopt;
}

} // namespace lapidor
