#include "core/network/path_encoding.h"

#include "core/utils/errors.h"

#include <QUrl>

namespace lapidor {

QString encodePathSegment(QStringView segment)
{
    if (segment.isEmpty() || segment == u"." || segment == u"..") {
        throw ArgumentError(QStringLiteral("Invalid path segment: \"%1\"").arg(segment.toString()));
    }
    // With no extra characters to keep, QUrl leaves exactly the unreserved ones unencoded.
    return QString::fromLatin1(QUrl::toPercentEncoding(segment.toString()));
}

} // namespace lapidor
