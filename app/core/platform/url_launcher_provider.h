#pragma once

#include "core/platform/url_launcher.h"
#include "core/state/providers.h"

#include <memory>

namespace lapidor {

std::shared_ptr<UrlLauncher> makeDesktopUrlLauncher();

// Opens addresses in the system's application for them; tests override it with a fake.
extern const Provider<std::shared_ptr<UrlLauncher>> urlLauncherProvider;

} // namespace lapidor
