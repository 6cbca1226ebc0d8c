#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace lapidor {

// Sort orders of the item list, in this order; popular is the default everywhere.
enum class CatalogSortMode { popular, priceAsc, priceDesc, newest };

// The value sent as the list request's sortBy: "popular", "priceAsc", "priceDesc", "newest".
QString toWire(CatalogSortMode mode);
std::optional<CatalogSortMode> catalogSortModeFromWire(QStringView text);

} // namespace lapidor
