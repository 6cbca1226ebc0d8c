#include "core/platform/url_launcher_provider.h"

#include "core/platform/desktop_url_launcher.h"

namespace lapidor {

std::shared_ptr<UrlLauncher> makeDesktopUrlLauncher()
{
    return std::make_shared<DesktopUrlLauncher>();
}

} // namespace lapidor
