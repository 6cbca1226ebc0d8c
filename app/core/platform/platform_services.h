#pragma once

#include "core/platform/clipboard_service.h"
#include "core/platform/connectivity_service.h"
#include "core/platform/file_picker.h"
#include "core/platform/image_picker.h"
#include "core/platform/secure_store.h"
#include "core/platform/share_service.h"
#include "core/platform/url_launcher.h"

#include <memory>

namespace lapidor {

// One implementation of each platform service, chosen by the host (or by a test).
struct PlatformServices
{
    std::shared_ptr<ConnectivityService> connectivity;
    // None on the desktop until the system keychain is wired in.
    std::shared_ptr<SecureStore> secureStore;
    std::shared_ptr<FilePicker> filePicker;
    std::shared_ptr<UrlLauncher> urlLauncher;
    std::shared_ptr<ClipboardService> clipboard;
    std::shared_ptr<ShareService> share;
    std::shared_ptr<ImagePicker> imagePicker;

    // The desktop implementations. Needs a QApplication.
    static PlatformServices desktop();
};

} // namespace lapidor
