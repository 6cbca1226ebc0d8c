#pragma once

#include "core/state/providers.h"
#include "features/catalog/domain/catalog_item.h"

#include <QList>
#include <QString>

namespace lapidor {

inline constexpr int orderItemPickerPageSize = 30;

// The active catalogue items whose search prefix is the query (trimmed; empty: the first
// items), one page of 30, for the add-item sheet; dropped once the sheet no longer watches it.
extern const ProviderFamily<FutureProvider<QList<CatalogItem>>, QString> orderItemPickerItemsProvider;

} // namespace lapidor
