/*
 * Decides whether an update address may be opened, refusing whatever no rule admits.
 * isAllowedUpdateUrl applies the rules common to all platforms, then passes the encoded path to
 * the check of the platform, which compares host and path with fixed destinations. The test runs
 * when UpdateRelease::fromJson reads an entry and again in UpdateDialog just before opening.
 */
#include "core/updates/update_url_policy.h"

#include "core/config/build_config.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace lapidor {

QString updatedestinations::productWebHost()
{
    return QString::fromUtf8(buildconfig::releaseFeedHost).toLower();
}

namespace {

// The pattern must cover the whole text; a plain match would also accept
// "/releases/windows/a.exe/more" because part of it fits.
bool fullMatch(const QString &pattern, const QString &text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

// Compares the whole host, so a subdomain or a longer name ending in the same text does not pass.
// QUrl gives the host in lower case, hence the lowering of the other side.
bool hostIs(const QUrl &url, const QString &host)
{
    return url.host(QUrl::FullyEncoded) == host.toLower();
}

bool allowedAppleUrl(const QUrl &url, const QString &path, QStringView channel)
{
    if (channel == u"testflight")
        return hostIs(url, QString::fromLatin1(updatedestinations::betaTestingHost))
            && fullMatch(QStringLiteral("/join/[A-Za-z0-9]+"), path) && !url.hasQuery();
    if (channel == u"stable") {
        const QString id
            = QRegularExpression::escape(QString::fromLatin1(updatedestinations::appStoreId));
        // Only the end of the path is fixed, so segments may precede "/id" and one slash may
        // follow the id. "\z" is stricter than "$", which would also match before a final line
        // break.
        return hostIs(url, QString::fromLatin1(updatedestinations::appStoreHost))
            && QRegularExpression(QStringLiteral("/id%1/?\\z").arg(id)).match(path).hasMatch();
    }
    return false;
}

bool allowedAndroidUrl(const QUrl &url, const QString &path)
{
    if (!hostIs(url, QString::fromLatin1(updatedestinations::androidStoreHost)))
        return false;
    const QString applicationId = QString::fromLatin1(updatedestinations::androidApplicationId);
    if (path == u"/store/apps/details") {
        // As a server reads it: the last value of the parameter wins.
        const QStringList ids
            = QUrlQuery(url).allQueryItemValues(QStringLiteral("id"), QUrl::FullyDecoded);
        // The emptiness test must come first, as last() needs a non-empty list.
        return !ids.isEmpty() && ids.last() == applicationId;
    }
    return path == QStringLiteral("/apps/testing/") + applicationId;
}

bool allowedWindowsUrl(const QUrl &url, const QString &path, QStringView channel)
{
    // The character set has neither "/" nor "%", so the installer is a single file name directly
    // in that folder, with no encoded separators.
    return channel != u"testflight" && hostIs(url, updatedestinations::productWebHost())
        && !url.hasQuery()
        && fullMatch(QStringLiteral("/releases/windows/[A-Za-z0-9._-]+\\.exe"), path);
}

} // namespace

bool isAllowedUpdateUrl(const QUrl &url, QStringView platform, QStringView channel)
{
    // User info is refused because text before an "@" can make an address look as if it led to
    // another host.
    if (!url.isValid() || url.scheme() != u"https" || !url.userInfo().isEmpty()
        || url.hasFragment())
        return false;
    // port() is -1 when the address names none; an explicit 443 is the https default and means the
    // same.
    if (url.port() != -1 && url.port() != 443)
        return false;
    // The path as sent: an encoded "/" or "." must not pass for a plain one.
    const QString path = url.path(QUrl::FullyEncoded);
    if (platform == u"ios" || platform == u"macos")
        return allowedAppleUrl(url, path, channel);
    if (platform == u"android")
        return allowedAndroidUrl(url, path);
    if (platform == u"windows")
        return allowedWindowsUrl(url, path, channel);
    // A platform without a rule of its own gets no address at all.
    return false;
}

} // namespace lapidor
