#pragma once

#include <QString>

namespace lapidor {

// The most characters (UTF-16 code units) a text from outside keeps when it is read: a name, a
// title, a note.
inline constexpr qsizetype saneTextLength = 1000;
// The same for a text meant to be read at length: a message, a lesson.
inline constexpr qsizetype saneLongTextLength = 10000;

// A text read from outside cut to at most maxLength characters, at the end of a whole grapheme
// cluster: a letter keeps its accents and an emoji sequence stays whole or goes whole. A name of
// megabytes would otherwise be laid out on every paint.
QString saneText(const QString &text, qsizetype maxLength = saneTextLength);

// Text from outside (a name, an address, a note) as a document or a screen line prints it:
// without the invisible format characters (Unicode category Cf) that could reorder what is
// printed around them or hide in it: the bidirectional embeddings, overrides and isolates
// U+202A–U+202E and U+2066–U+2069, the marks U+200E, U+200F and U+061C, zero-width characters
// U+200B, U+2060–U+2064, U+FEFF, the soft hyphen, tag characters... "Иванов" + U+202E +
// "00.005 1 BYN" would otherwise read as an amount. The joiners U+200C and U+200D stay: they
// bind a family emoji into one picture and shape Persian and Indic words. Every visible
// character and every ordinary space stays.
QString displayText(const QString &text);

} // namespace lapidor
