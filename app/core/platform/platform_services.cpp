#include "core/platform/platform_services.h"

#include "core/platform/desktop_clipboard_service.h"
#include "core/platform/desktop_connectivity_service.h"
#include "core/platform/desktop_file_picker.h"
#include "core/platform/desktop_image_picker.h"
#include "core/platform/desktop_share_service.h"
#include "core/platform/desktop_url_launcher.h"

namespace lapidor {

PlatformServices PlatformServices::desktop()
{
    PlatformServices services;
    services.connectivity = std::make_shared<DesktopConnectivityService>();
    services.filePicker = std::make_shared<DesktopFilePicker>();
    services.urlLauncher = std::make_shared<DesktopUrlLauncher>();
    services.clipboard = std::make_shared<DesktopClipboardService>();
    services.share
        = std::make_shared<DesktopShareService>(services.filePicker, services.urlLauncher);
    services.imagePicker = std::make_shared<DesktopImagePicker>(services.filePicker);
    return services;
}

} // namespace lapidor
