/*
 * Converts sort modes to and from their request text through one table indexed by the enum's
 * value, so the table must keep the order of CatalogSortMode.
 */
#include "features/catalog/domain/catalog_sort_mode.h"

#include <array>

namespace lapidor {

namespace {

constexpr std::array wireForms { "popular", "priceAsc", "priceDesc", "newest" };

} // namespace

QString toWire(CatalogSortMode mode)
{
    return QLatin1String(wireForms[size_t(mode)]);
}

std::optional<CatalogSortMode> catalogSortModeFromWire(QStringView text)
{
    for (size_t i = 0; i < wireForms.size(); ++i) {
        if (text == QLatin1String(wireForms[i]))
            return CatalogSortMode(i);
    }
    return std::nullopt;
}

} // namespace lapidor
