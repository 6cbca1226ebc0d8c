#pragma once

#include <QString>

namespace lapidor {

// The text cut to its first `limit` characters (code points, so a surrogate pair is never
// split) followed by "…" when it is longer; unchanged otherwise.
QString shortErrorText(const QString &text, int limit = 200);

} // namespace lapidor
