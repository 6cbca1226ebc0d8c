/*
 * Turns one feed entry into an UpdateRelease and tells whether it is newer than the running
 * application. fromJson checks the JSON types before converting anything, then the version
 * numbers, then the address, and throws at the first violation, so a caller never receives a
 * half-checked release.
 */
#include "core/updates/update_release.h"

#include "core/updates/update_url_policy.h"
#include "core/updates/version_compare.h"
#include "core/utils/errors.h"

namespace lapidor {

namespace {

constexpr int maxVersionParts = 3;
constexpr int maxBuildParts = 4;
constexpr qsizetype maxNotesLength = 2000;

// A value that is not a string simply does not match. The comparison is exact, so "iOS" is refused
// where "ios" is allowed.
bool isOneOf(const Json &value, std::initializer_list<const char *> allowed)
{
    if (!value.is_string())
        return false;
    const auto &text = value.get_ref<const std::string &>();
    for (const char *candidate : allowed) {
        if (text == candidate)
            return true;
    }
    return false;
}

const Json &member(const Json &object, const char *key)
{
    // The static null gives a missing key something to refer to that outlives the call; an absent
    // key and an explicit null thus look the same to the caller.
    static const Json null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

// The value must be a string; callers test that first.
QString textOf(const Json &value)
{
    return QString::fromStdString(value.get_ref<const std::string &>());
}

} // namespace

UpdateRelease UpdateRelease::fromJson(const Json &object)
{
    if (!object.is_object())
        throw FormatException(QStringLiteral("Invalid release"));
    const Json &platform = member(object, "platform");
    const Json &channel = member(object, "channel");
    const Json &version = member(object, "version");
    const Json &build = member(object, "build");
    const Json &notes = member(object, "notes");

    // The type of notes is tested before textOf reads it. The length counts UTF-16 units, so an
    // emoji outside the basic plane uses two of the 2000.
    if (!isOneOf(platform, { "ios", "macos", "android", "windows" })
        || !isOneOf(channel, { "stable", "beta", "testflight" }) || !version.is_string()
        || !(build.is_null() || build.is_string()) || !(notes.is_null() || notes.is_string())
        || (notes.is_string() && textOf(notes).size() > maxNotesLength))
        throw FormatException(QStringLiteral("Invalid release metadata"));

    UpdateRelease release;
    release.platform = textOf(platform);
    release.channel = textOf(channel);
    release.version = textOf(version);
    if (build.is_string())
        release.build = textOf(build);
    release.notes = notes.is_string() ? textOf(notes) : QString();

    checkNumericVersion(release.version, maxVersionParts);
    if (release.build)
        checkNumericVersion(*release.build, maxBuildParts);

    const Json &url = member(object, "url");
    // A missing or non-string address becomes an empty QUrl, which is invalid and so is refused
    // below. Strict mode rejects a malformed address instead of repairing it.
    release.url = QUrl(url.is_string() ? textOf(url) : QString(), QUrl::StrictMode);
    if (!release.url.isValid()
        || !isAllowedUpdateUrl(release.url, release.platform, release.channel))
        throw FormatException(QStringLiteral("Invalid update destination"));
    return release;
}

QString UpdateRelease::key() const
{
    // Gives "windows/stable/1.5.0/42", or "windows/stable/1.5.0/" without a build.
    return platform + u'/' + channel + u'/' + version + u'/' + build.value_or(QString());
}

bool UpdateRelease::isNewerThan(
    const QString &currentVersion, const QString &currentBuildNumber) const
{
    // "1.4.0+7" is compared as "1.4.0".
    const QString running = currentVersion.section(u'+', 0, 0);
    const int order = compareVersion(version, running, maxVersionParts);
    if (order != 0)
        return order > 0;
    // Reached only for equal versions: build 42 beats a running 40, but nothing is newer when
    // either side has no build.
    return build && !currentBuildNumber.isEmpty()
        && compareVersion(*build, currentBuildNumber, maxBuildParts) > 0;
}

} // namespace lapidor
