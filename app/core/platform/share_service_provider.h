#pragma once

#include "core/platform/share_service.h"
#include "core/platform/url_launcher_provider.h"
#include "core/state/providers.h"

#include <memory>

namespace lapidor {

std::shared_ptr<ShareService> makeDesktopShareService(
    std::shared_ptr<UrlLauncher> urlLauncher, std::shared_ptr<Clock> clock);

// Hands files on (on the desktop: "Сохранить как…" in the window); tests override it with a fake.
extern const Provider<std::shared_ptr<ShareService>> shareServiceProvider;

} // namespace lapidor
