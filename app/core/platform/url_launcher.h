#pragma once

#include <QUrl>
#include <qcoro/qcorotask.h>

namespace lapidor {

// Opens an address in the application the system chooses for it (the browser, the mail
// program, the file manager for a local folder).
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;

    // True when the system took the address; may also fail with PlatformError.
    virtual QCoro::Task<bool> launch(QUrl url) = 0;
};

} // namespace lapidor
