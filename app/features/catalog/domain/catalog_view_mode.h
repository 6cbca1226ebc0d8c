#pragma once

#include <QString>

namespace lapidor {

// How the catalogue list shows its items.
enum class CatalogViewMode { grid, list };

// "CatalogViewMode.grid", "CatalogViewMode.list"
QString toString(CatalogViewMode mode);

} // namespace lapidor
