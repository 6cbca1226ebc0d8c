#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace lapidor {

// Hands a file to the system's share facility.
class ShareService
{
public:
    virtual ~ShareService() = default;

    // Whether this platform can hand files on at all (the desktop always can: it saves a copy).
    virtual bool canShare() const { return true; }

    // True when the file was shared, false when the user cancelled. Fails with PlatformError
    // when the file cannot be handed over.
    virtual QCoro::Task<bool> shareFile(QString filePath) = 0;
};

} // namespace lapidor
