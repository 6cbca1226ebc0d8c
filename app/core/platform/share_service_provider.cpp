#include "core/platform/share_service_provider.h"

#include "core/platform/desktop_file_picker.h"
#include "core/platform/desktop_share_service.h"
#include "core/widgets/save_as_dialog.h"

namespace lapidor {

std::shared_ptr<ShareService> makeDesktopShareService(std::shared_ptr<UrlLauncher> urlLauncher)
{
    // "Сохранить как…" asks inside the window; the folder is still picked by the system.
    return std::make_shared<DesktopShareService>(
        std::make_shared<InWindowSavePicker>(std::make_shared<DesktopFilePicker>()),
        std::move(urlLauncher));
}

} // namespace lapidor

namespace lapidor {

const Provider<std::shared_ptr<ShareService>> shareServiceProvider {
    [](Ref &ref) { return makeDesktopShareService(ref.watch(urlLauncherProvider)); },
    "shareServiceProvider"
};

} // namespace lapidor
