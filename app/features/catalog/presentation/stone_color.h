#pragma once

#include <QColor>
#include <QString>

namespace lapidor {

// The swatch colour of a stone name. Colour words in the lower-cased name decide first, in a
// fixed order ("Shanxi Black" is black, "Карельский красный" red); any other name gets a
// muted colour of its own hue, the same in every run.
QColor stoneColorFromName(const QString &name);

// The hue of a name without a colour word: FNV-1a (32 bit) over the UTF-8 bytes of the name
// as it is, modulo 360. Not qHash, which is seeded per process.
int stoneNameHue(const QString &name);

} // namespace lapidor
