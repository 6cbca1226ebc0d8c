#pragma once

#include "features/catalog/domain/catalog_item.h"

#include <QList>

#include <optional>

namespace lapidor {

// One page of catalogue items. nextPage is set exactly when hasMore is true.
struct CatalogCursorResponse
{
    QList<CatalogItem> items;
    qint64 total = 0; // items matching the query, on all pages
    std::optional<int> nextPage;
    bool hasMore = false;

    bool operator==(const CatalogCursorResponse &) const = default;
};

} // namespace lapidor
