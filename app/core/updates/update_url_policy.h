#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

namespace lapidor {

// Where releases may be downloaded from. The product's web host comes from the build
// (LAPIDOR_RELEASE_FEED_HOST); the store addresses and identifiers are fixed here.
namespace updatedestinations {
QString productWebHost();
inline constexpr const char *appStoreHost = "apps.apple.com";
inline constexpr const char *appStoreId = "6740000000";
inline constexpr const char *betaTestingHost = "testflight.apple.com";
inline constexpr const char *androidStoreHost = "play.google.com";
inline constexpr const char *androidApplicationId = "example.lapidor.app";
} // namespace updatedestinations

// Whether a release of this platform ("ios", "macos", "android", "windows") and channel
// ("stable", "beta", "testflight") may send the user to url: HTTPS on the default port, with
// no user information and no fragment, and the store page or installer path of the platform.
bool isAllowedUpdateUrl(const QUrl &url, QStringView platform, QStringView channel);

} // namespace lapidor
