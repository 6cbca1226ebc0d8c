/*
 * Decides from a link's scheme, host, user info and port whether it may be opened.
 */
#include "features/telegram/domain/telegram_link_policy.h"

namespace lapidor {

bool isOpenableTelegramLink(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("tg"))
        return true;
    // port() is -1 when the link names none, so no port and an explicit 443 pass, while 8443
    // fails. The host must match in full, so a subdomain fails too.
    return scheme == QLatin1String("https") && url.host() == QLatin1String("t.me")
        && url.userInfo().isEmpty() && (url.port() == -1 || url.port() == 443);
}

} // namespace lapidor
