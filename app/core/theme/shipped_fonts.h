#pragma once

#include <QStringList>

namespace lapidor {

// Registers the font files shipped under assets/web3d/fonts/ of the data folder (the faces
// the inscriptions are previewed and drawn in) with QFontDatabase, so that widgets can ask for
// their families by name. Done once, by the first screen that needs them (like the icon font,
// they are not loaded at start-up); later calls return the same list. Returns the families
// registered, sorted; a file that cannot be loaded is logged and left out. Needs a
// QGuiApplication.
QStringList registerShippedFonts();

} // namespace lapidor
