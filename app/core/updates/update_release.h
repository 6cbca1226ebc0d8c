#pragma once

#include "core/utils/json.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace lapidor {

// One release of the release feed, read and checked by fromJson.
struct UpdateRelease
{
    QString platform; // "ios", "macos", "android" or "windows"
    QString channel; // "stable", "beta" or "testflight"
    QString version; // numeric, at most 3 parts
    std::optional<QString> build; // numeric, at most 4 parts
    QUrl url; // passed isAllowedUpdateUrl for the platform and channel
    QString notes; // at most 2000 characters

    // Reads one entry of the feed; fails with FormatException "Invalid release metadata",
    // "Invalid numeric version", "Too many version parts" or "Invalid update destination".
    static UpdateRelease fromJson(const Json &object);

    // "<platform>/<channel>/<version>/<build>", the build empty when there is none: identifies
    // the release for offering it once per run.
    QString key() const;

    // Whether this release is newer than the running application: by version (the running
    // version read up to its first "+"), and for the same version by build when both sides
    // have one.
    bool isNewerThan(const QString &currentVersion, const QString &currentBuildNumber) const;

    bool operator==(const UpdateRelease &) const = default;
};

} // namespace lapidor
