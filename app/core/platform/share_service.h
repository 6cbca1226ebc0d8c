#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

// Hands a file to the system's share facility.
class ShareService
{
public:
    virtual ~ShareService() = default;

    // Whether this platform can hand files on at all (the desktop always can: it saves a copy).
    virtual bool canShare() const { return true; }

    // True when the file was shared, false when the user cancelled. Fails with PlatformError
    // when the file cannot be handed over. The user is told where the file went.
    virtual QCoro::Task<bool> shareFile(QString filePath) = 0;

    // The same, but the caller tells the user: the path the file went to (the file itself
    // where the platform keeps no copy), none when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> shareFileQuietly(QString filePath);
};

} // namespace lapidor
