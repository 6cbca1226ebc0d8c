#pragma once

#include "core/async/clock.h"
#include "core/updates/update_release.h"
#include "core/utils/json.h"

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace lapidor {

// The release feed's limits.
inline constexpr qint64 maxUpdateFeedBytes = 65'536;
inline constexpr int maxUpdateFeedReleases = 20;

// The feed at a site origin ("https://host"): <origin>/releases/update-feed.json.
QUrl releaseFeedUrl(const QString &siteOrigin);
// The product's web site, from the build: "https://<LAPIDOR_RELEASE_FEED_HOST>".
QString productSiteOrigin();

// The running application's version ("1.4.0", possibly with "+build") and build number
// (empty when the build has none).
struct AppVersionInfo
{
    QString version;
    QString buildNumber;
};
AppVersionInfo runningAppVersion();

// The operating system's name in lower case, as the feed names platforms: "windows",
// "macos", "ios", "android"; others by their kernel ("linux"), which the feed never offers.
QString currentUpdatePlatform();
// Whether the release feed can name the platform: elsewhere no check is ever made.
bool updateChecksRunOn(const QString &platform);

struct UpdateServiceSettings
{
    QUrl feedUrl = releaseFeedUrl(productSiteOrigin());
    // A new HTTP client for each check; null makes a plain QNetworkAccessManager.
    std::function<std::unique_ptr<QNetworkAccessManager>()> httpClientFactory;
    // Null reads runningAppVersion().
    std::function<AppVersionInfo()> versionSource;
    QString platform = currentUpdatePlatform();
    QString channel = QStringLiteral("stable");
    // For the whole check: request, reading and parsing.
    Milliseconds timeout = std::chrono::seconds(8);
    std::shared_ptr<Clock> clock = Clock::system();
};

// Picks the release to offer from a parsed feed: the newer-than-running release of this
// platform in the channel. Every entry is checked, whichever platform it is for, and one bad
// entry fails the whole feed with FormatException ("Unsupported update feed", "Invalid
// release", "Ambiguous platform/channel", or an error of UpdateRelease::fromJson).
std::optional<UpdateRelease> selectUpdate(const Json &feed, const QString &currentBuildNumber,
    const QString &platform, const QString &currentVersion,
    const QString &channel = QStringLiteral("stable"));

// Fetches the release feed and picks the release to offer.
class UpdateService
{
public:
    explicit UpdateService(UpdateServiceSettings settings = {});

    // The release to offer, or none. Fails with FormatException ("Update feed unavailable" for
    // a status other than 200, "Update feed too large" beyond maxUpdateFeedBytes, malformed
    // UTF-8 or JSON, the errors of selectUpdate) or NetworkException (no answer, time-out).
    // Redirects are not followed. Never sends a request for a platform the feed cannot name.
    QCoro::Task<std::optional<UpdateRelease>> check() const;

    const UpdateServiceSettings &settings() const { return m_settings; }

private:
    UpdateServiceSettings m_settings;
};

// A check by a new service with these settings.
QCoro::Task<std::optional<UpdateRelease>> checkForUpdate(UpdateServiceSettings settings);

} // namespace lapidor
