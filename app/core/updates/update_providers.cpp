/*
 * Wires the update checks into the provider container. The site origin and the clock flow into the
 * settings; the settings, the URL launcher, the clock and the lifecycle then flow into the
 * AppUpdates object.
 */
#include "core/updates/update_providers.h"

namespace lapidor {

UpdateServiceSettings defaultUpdateServiceSettings(Ref &ref)
{
    // The fields not set here keep their defaults: the current platform, the "stable" channel, the
    // 8 second time limit, and a null client factory and version source.
    UpdateServiceSettings settings;
    settings.feedUrl = releaseFeedUrl(ref.watch(releaseFeedBaseUrlProvider));
    settings.clock = ref.watch(clockProvider);
    return settings;
}

std::shared_ptr<AppUpdates> buildAppUpdates(Ref &ref)
{
    // Read, not watched: the offers and the last check time must last for the whole run.
    const UpdateServiceSettings settings = ref.read(updateServiceSettingsProvider);
    std::shared_ptr<UrlLauncher> launcher = ref.read(urlLauncherProvider);
    // Both lambdas capture by value, so AppUpdates keeps the settings and the launcher alive
    // itself. updateChecksRunOn gets the platform of these same settings, which keeps the "not
    // checked" message in step with what checkForUpdate would do.
    return std::make_shared<AppUpdates>([settings] { return checkForUpdate(settings); },
        [launcher](QUrl url) { return launcher->launch(std::move(url)); }, ref.read(clockProvider),
        ref.read(appLifecycleProvider), updateChecksRunOn(settings.platform));
}

} // namespace lapidor

namespace lapidor {

const Provider<QString> releaseFeedBaseUrlProvider {
    [](Ref &) { return productSiteOrigin(); }, "releaseFeedBaseUrlProvider"
};

const Provider<UpdateServiceSettings> updateServiceSettingsProvider {
    [](Ref &ref) { return defaultUpdateServiceSettings(ref); }, "updateServiceSettingsProvider"
};

const Provider<std::shared_ptr<AppLifecycle>> appLifecycleProvider {
    [](Ref &) { return AppLifecycle::followApplication(); }, "appLifecycleProvider"
};

const Provider<std::shared_ptr<AppUpdates>> appUpdatesProvider {
    [](Ref &ref) { return buildAppUpdates(ref); }, "appUpdatesProvider"
};

} // namespace lapidor
