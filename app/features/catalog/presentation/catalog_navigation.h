#pragma once

#include <QString>

namespace lapidor {

class ProviderContainer;

// Pushes the item's page ("/catalog/<id>") over the current one.
void openCatalogItemPage(ProviderContainer &container, const QString &itemId);

} // namespace lapidor
