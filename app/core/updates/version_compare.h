#pragma once

#include <QString>

namespace lapidor {

// Compares two numeric versions ("1.4", "1.10.2"): −1, 0 or 1. Missing parts count as 0, so
// 1.2 equals 1.2.0, and parts compare as numbers, so 1.10 is newer than 1.9. A text that is
// not a numeric version of at most 40 characters fails with FormatException "Invalid numeric
// version"; one of more than maxParts parts with "Too many version parts".
int compareVersion(const QString &a, const QString &b, int maxParts = 3);

// Fails as compareVersion does when version is not a numeric version of at most maxParts parts.
void checkNumericVersion(const QString &version, int maxParts);

} // namespace lapidor
