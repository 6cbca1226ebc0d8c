#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace lapidor {

// Hands a file to the system's share facility.
class ShareService
{
public:
    virtual ~ShareService() = default;

    // True when the file was shared, false when the user cancelled. Fails with PlatformError
    // when the file cannot be handed over.
    virtual QCoro::Task<bool> shareFile(QString filePath) = 0;
};

} // namespace lapidor
