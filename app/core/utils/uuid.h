#pragma once

#include <QString>
#include <QStringView>

namespace lapidor {

// A new random (version 4) UUID in its 36-character lower-case form, without braces.
QString uuidV4();

// Whether the text is a UUID in the 8-4-4-4-12 hexadecimal form (any version, either case,
// no braces).
bool isUuid(QStringView text);

} // namespace lapidor
