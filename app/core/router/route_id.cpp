/*
 * Ids from a path or query are trimmed here and then checked as a whole, so a screen gets a usable
 * id or none.
 */
#include "core/router/route_id.h"

#include <QRegularExpression>

namespace lapidor {

bool isSafeRouteId(const QString &text)
{
    // "\z", unlike "$", also refuses a trailing newline.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_-]{1,128}\\z"));
    return pattern.match(text).hasMatch();
}

std::optional<QString> validRouteId(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty() || !isSafeRouteId(trimmed))
        return std::nullopt;
    return trimmed;
}

} // namespace lapidor
