#pragma once

#include "core/platform/folder_opener.h"
#include "core/platform/share_service.h"
#include "core/state/providers.h"

#include <memory>

namespace lapidor {

// Confirms each save in the active window, with "Открыть папку" through opener.
std::shared_ptr<ShareService> makeDesktopShareService(
    std::shared_ptr<FolderOpener> opener, std::shared_ptr<Clock> clock);

// Hands files on (on the desktop: "Сохранить как…" in the window); tests override it with a fake.
extern const Provider<std::shared_ptr<ShareService>> shareServiceProvider;

} // namespace lapidor
