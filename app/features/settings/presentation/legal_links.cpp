/*
 * Builds web addresses and the support contact from build constants, and tells which addresses
 * count as web pages.
 */
#include "features/settings/presentation/legal_links.h"

#include "core/config/build_config.h"

namespace lapidor {

QUrl legalPageUrl(const QString &path)
{
    // Nothing is put between host and path, so the path needs its leading slash.
    return QUrl(QStringLiteral("https://") + QString::fromUtf8(buildconfig::releaseFeedHost) + path);
}

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

QString supportEmail()
{
    return QString::fromUtf8(buildconfig::supportEmail);
}

} // namespace lapidor
