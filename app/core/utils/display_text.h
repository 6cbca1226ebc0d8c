#pragma once

#include <QString>

namespace lapidor {

// Text from outside (a name, an address, a note) as a document or a screen line prints it:
// without the invisible format characters (Unicode category Cf: the bidirectional embeddings,
// overrides and isolates U+202A–U+202E and U+2066–U+2069, the marks U+200E, U+200F and U+061C,
// zero-width characters U+200B–U+200D, U+2060–U+2064, U+FEFF, the soft hyphen, tag
// characters...). Such characters could reorder what is printed around them, so that
// "Иванов" + U+202E + "00.005 1 BYN" would read as an amount. Every visible character and
// every ordinary space stays.
QString displayText(const QString &text);

} // namespace lapidor
