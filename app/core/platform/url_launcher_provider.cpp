/*
 * Makes the desktop URL launcher and offers it through a provider; the factory can also be called
 * without a container.
 */
#include "core/platform/url_launcher_provider.h"

#include "core/platform/desktop_url_launcher.h"

namespace lapidor {

std::shared_ptr<UrlLauncher> makeDesktopUrlLauncher()
{
    return std::make_shared<DesktopUrlLauncher>();
}

} // namespace lapidor

namespace lapidor {

const Provider<std::shared_ptr<UrlLauncher>> urlLauncherProvider {
    [](Ref &) { return makeDesktopUrlLauncher(); }, "urlLauncherProvider"
};

} // namespace lapidor
