/*
 * Supplies the built-in backend base URL and derives the REST base and the realtime origin from
 * such a URL.
 */
#include "core/config/backend_config.h"

#include "core/config/build_config.h"

namespace lapidor {

QString builtInBackendBaseUrl()
{
    return QString::fromUtf8(buildconfig::backendBaseUrl);
}

QString restBaseUrlFrom(const QString &baseUrl)
{
    QString base = baseUrl;
    // Request paths start with "/", so "/api/" becomes "/api"; "/api//" would keep one slash.
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString realtimeOriginFrom(const QString &baseUrl)
{
    const QUrl url(baseUrl);
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                        | QUrl::RemoveUserInfo)
        .toString(QUrl::StripTrailingSlash);
}

} // namespace lapidor
