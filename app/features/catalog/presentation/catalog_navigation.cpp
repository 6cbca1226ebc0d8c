/*
 * Encodes the id as one path segment before pushing its route; an empty id opens nothing.
 */
#include "features/catalog/presentation/catalog_navigation.h"

#include "core/network/path_encoding.h"
#include "core/router/app_router_provider.h"

namespace lapidor {

void openCatalogItemPage(ProviderContainer &container, const QString &itemId)
{
    if (itemId.isEmpty())
        return;
    container.read(appRouterProvider)->push(QStringLiteral("/catalog/") + encodePathSegment(itemId));
}

} // namespace lapidor
