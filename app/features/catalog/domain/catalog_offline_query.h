#pragma once

#include "features/catalog/domain/catalog_cursor_response.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/catalog/domain/catalog_items_query.h"
#include "features/catalog/domain/catalog_sort_mode.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

// The filters and sort of an item list answered from the cache. A filter applies only when
// given (a text or list filter only when it is also not empty).
struct CatalogItemFilter
{
    std::optional<bool> active;
    std::optional<QString> group; // exact slug
    QStringList groups; // exact slugs, any of them
    std::optional<bool> inStock;
    std::optional<QString> material;
    QStringList purposes;
    std::optional<QString> searchPrefix;
    CatalogSortMode sortBy = CatalogSortMode::popular;
    QStringList stoneNames;
};

// Filters in a fixed order (group, groups, active, search, material, in stock, stone names,
// purposes), then sorts. Texts compare case-insensitively except group slugs. The search
// matches name prefixes and, only when no name matches, code prefixes. An in-stock filter of
// either value drops items whose availability is unknown. Items with equal sort keys keep
// their relative order.
QList<CatalogItem> applyCatalogItemFilters(
    QList<CatalogItem> items, const CatalogItemFilter &filter);

// One page of the items: a page size below 1 pages by 20, a page below 1 is the first.
CatalogCursorResponse paginateCatalogOffline(
    const QList<CatalogItem> &items, int page, int pageSize);

// The whole offline answer to a list request: filters and sort, the family collapse, then the
// price and tag filters, then the page. One requested group slug is matched as `group`,
// several as `groups`. The product family of the query is not used.
//
// The collapse runs before the price and tag filters, so a family whose first representative
// fails them is missing even when another member would pass.
CatalogCursorResponse queryCatalogOffline(
    const QList<CatalogItem> &items, int pageSize, const CatalogItemsQuery &query);

} // namespace lapidor
