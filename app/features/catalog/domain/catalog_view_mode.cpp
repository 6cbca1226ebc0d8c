/*
 * Gives a view mode's qualified name; any value other than grid reads as list.
 */
#include "features/catalog/domain/catalog_view_mode.h"

namespace lapidor {

QString toString(CatalogViewMode mode)
{
    return mode == CatalogViewMode::grid ? QStringLiteral("CatalogViewMode.grid")
                                         : QStringLiteral("CatalogViewMode.list");
}

} // namespace lapidor
