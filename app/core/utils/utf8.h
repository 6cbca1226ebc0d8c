#pragma once

#include <QByteArrayView>
#include <QString>

namespace lapidor {

// The bytes as UTF-8 text; FormatException "<what> is not valid UTF-8" when they are not, so
// that a broken byte never turns silently into a replacement character in stored data.
QString decodeUtf8Strict(QByteArrayView bytes, const QString &what);

} // namespace lapidor
