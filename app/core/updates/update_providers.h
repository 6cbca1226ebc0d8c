#pragma once

#include "core/platform/url_launcher_provider.h"
#include "core/state/providers.h"
#include "core/updates/app_lifecycle.h"
#include "core/updates/app_updates.h"
#include "core/updates/update_service.h"

#include <QString>

#include <memory>

namespace lapidor {

// The site whose /releases/update-feed.json is the release feed: the product's web site;
// tests point it at a local server.
extern const Provider<QString> releaseFeedBaseUrlProvider;

// The settings of every automatic and manual check.
UpdateServiceSettings defaultUpdateServiceSettings(Ref &ref);
extern const Provider<UpdateServiceSettings> updateServiceSettingsProvider;

// The application's foreground state, as the platform reports it.
extern const Provider<std::shared_ptr<AppLifecycle>> appLifecycleProvider;

// The one AppUpdates of the container, which keeps what it offered and when it last checked
// for the whole run. Each check uses a new UpdateService; releases open through
// urlLauncherProvider.
std::shared_ptr<AppUpdates> buildAppUpdates(Ref &ref);
extern const Provider<std::shared_ptr<AppUpdates>> appUpdatesProvider;

} // namespace lapidor
