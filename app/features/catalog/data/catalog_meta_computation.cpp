/*
 * Reads the group counts first, then walks the item pages one after another, gathering distinct
 * texts in sets and keeping a running maximum price. The sets become sorted lists once the last
 * page is in. An exception from an item page leaves the coroutine, so a half-filled summary is
 * never returned.
 */
#include "features/catalog/data/catalog_meta_computation.h"

#include <QSet>

#include <algorithm>

namespace lapidor {

namespace {

constexpr int metaPageSize = 200;
constexpr int maxMetaPages = 10;

QStringList sorted(const QSet<QString> &values)
{
    QStringList list(values.cbegin(), values.cend());
    // A QSet has no fixed iteration order; sorting gives the same list for the same values on each
    // run.
    std::sort(list.begin(), list.end());
    return list;
}

void addText(QSet<QString> &set, const std::optional<QString> &text)
{
    if (text && !text->isEmpty())
        set.insert(*text);
}

} // namespace

QCoro::Task<CatalogMeta> computeCatalogMeta(
    std::shared_ptr<CatalogBackendDatasource> datasource, std::shared_ptr<Clock> clock)
{
    CatalogMeta meta;
    try {
        const QList<CatalogGroup> groups = co_await datasource->getGroups();
        for (const CatalogGroup &group : groups)
            meta.groupCounts.insert(group.id, group.count);
    } catch (const std::exception &) {
        // The counts are a nicety; the filter values still come from the items.
    }

    QSet<QString> tags;
    QSet<QString> materials;
    QSet<QString> stoneNames;
    double maxPrice = 0.0;
    CatalogItemsQuery query;
    query.active = true;
    for (int request = 0; request < maxMetaPages; ++request) {
        const CatalogCursorResponse page = co_await datasource->getItems(metaPageSize, query);
        for (const CatalogItem &item : page.items) {
            for (const QString &tag : item.tags)
                tags.insert(tag);
            addText(materials, item.material);
            addText(stoneNames, item.stoneName);
            if (!item.priceUnknown())
                maxPrice = std::max(maxPrice, item.basePrice);
        }
        // Both checks are needed: nextPage is dereferenced below, and a page without it ends the
        // walk even if hasMore is set.
        if (!page.hasMore || !page.nextPage)
            break;
        query.page = *page.nextPage;
    }

    meta.materials = sorted(materials);
    meta.stoneNames = sorted(stoneNames);
    meta.tags = sorted(tags);
    // With no known price, or only zero prices, maxPrice is still 0 here and the default is used.
    meta.maxPrice = maxPrice > 0 ? maxPrice : CatalogMeta::defaultMaxPrice;
    meta.updatedAt = clock->now();
    co_return meta;
}

} // namespace lapidor
