#pragma once

#include <QString>
#include <QStringView>

namespace lapidor {

// One path segment built from data (an id, a key, a name), safe to put between two "/":
// every character but A-Z a-z 0-9 - . _ ~ is percent-encoded as UTF-8 bytes, so "/", "?", "#"
// and "%" cannot change which endpoint is called. The segments "", "." and ".." would still
// change it (they drop or climb a path level), so they throw ArgumentError.
QString encodePathSegment(QStringView segment);

} // namespace lapidor
