/*
 * Wires up the desktop implementations in one place. secureStore is not assigned and stays null,
 * so users of the struct must check it.
 */
#include "core/platform/platform_services.h"

#include "core/platform/desktop_clipboard_service.h"
#include "core/platform/desktop_connectivity_service.h"
#include "core/platform/desktop_file_picker.h"
#include "core/platform/desktop_image_picker.h"
#include "core/platform/folder_opener.h"
#include "core/platform/share_service_provider.h"
#include "core/platform/desktop_url_launcher.h"

namespace lapidor {

PlatformServices PlatformServices::desktop()
{
    PlatformServices services;
    services.connectivity = std::make_shared<DesktopConnectivityService>();
    services.filePicker = std::make_shared<DesktopFilePicker>();
    services.urlLauncher = std::make_shared<DesktopUrlLauncher>();
    services.clipboard = std::make_shared<DesktopClipboardService>();
    services.share = makeDesktopShareService(std::make_shared<DesktopFolderOpener>(), Clock::system());
    // Shares the file picker made above, so filePicker has to be assigned before this line;
    // otherwise the image picker would receive a null pointer.
    services.imagePicker = std::make_shared<DesktopImagePicker>(services.filePicker);
    return services;
}

} // namespace lapidor
