/*
 * Provides the desktop clipboard service as a shared ClipboardService, so whoever reads the
 * provider sees only the interface.
 */
#include "core/platform/clipboard_service_provider.h"

namespace lapidor {

const Provider<std::shared_ptr<ClipboardService>> clipboardServiceProvider {
    [](Ref &) -> std::shared_ptr<ClipboardService> {
        return std::make_shared<DesktopClipboardService>();
    },
    "clipboardServiceProvider"
};

} // namespace lapidor
