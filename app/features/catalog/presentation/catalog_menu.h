#pragma once

#include "core/widgets/popup_menu.h"

namespace lapidor {

// The catalogue's menus are the kit's popup menu, named "catalog-menu" (entries
// "catalog-menu-<value>").
using CatalogMenu = PopupMenu;
using CatalogMenuEntry = PopupMenuEntry;

inline const QString catalogMenuName = QStringLiteral("catalog-menu");

} // namespace lapidor
