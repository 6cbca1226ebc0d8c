/*
 * Hands the URL to Qt's desktop services and returns their answer without suspending.
 */
#include "core/platform/desktop_url_launcher.h"

#include <QDesktopServices>

namespace lapidor {

QCoro::Task<bool> DesktopUrlLauncher::launch(QUrl url)
{
    co_return QDesktopServices::openUrl(url);
}

} // namespace lapidor
