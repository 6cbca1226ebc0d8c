#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace lapidor {

// Icons by their Material names ("home", "menu_book", "error_outline"), drawn from the
// Material Icons font shipped in assets/fonts/ of the data folder: the font turns the name,
// written in it, into the icon's glyph. Needs a QGuiApplication.

// The font's family, loaded on first use; empty when the font cannot be loaded.
QString materialIconFontFamily();

// Whether the font has an icon of that name.
bool hasMaterialIcon(const QString &name);

// The icon at any size it is asked for; size is the one it reports as its own. An invalid
// colour draws in the application palette's window text colour of the moment, so the icon
// follows the theme. Disabled icons are drawn at 38 % opacity. A name the font does not know
// gives a null icon and a warning.
QIcon materialIcon(const QString &name, int size = 24, const QColor &color = QColor());

} // namespace lapidor
