/*
 * Answers an item list request from a list held in memory. The query is translated into a filter,
 * the filter narrows and sorts a copy of the items, variants of a family are collapsed, the price
 * and tag conditions are applied to what is left, and one page is cut out. Each step works on the
 * result of the one before, so their order decides which items appear and what the reported total
 * counts.
 */
#include "features/catalog/domain/catalog_offline_query.h"

#include "features/catalog/domain/catalog_family.h"

#include <algorithm>

namespace lapidor {

namespace {

constexpr int defaultPageSize = 20;

bool given(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

template <typename Keep> void keepIf(QList<CatalogItem> &items, Keep keep)
{
    // removeIf drops the items its predicate accepts, hence the negation. The remaining items keep
    // their order.
    items.removeIf([&](const CatalogItem &item) { return !keep(item); });
}

// Lowers the wanted texts once for the whole pass; the predicates lower the item's side as they
// compare.
QStringList lowered(const QStringList &texts)
{
    QStringList result;
    result.reserve(texts.size());
    for (const QString &text : texts)
        result.append(text.toLower());
    return result;
}

void sortItems(QList<CatalogItem> &items, CatalogSortMode mode)
{
    // Every comparison below is strict, as std::stable_sort requires; with >= two equal prices
    // would each come before the other. The popular order compares names by code unit, so
    // upper-case Latin letters come before lower-case ones.
    const auto by = [&](auto less) { std::stable_sort(items.begin(), items.end(), less); };
    switch (mode) {
    case CatalogSortMode::popular:
        by([](const CatalogItem &a, const CatalogItem &b) { return a.name < b.name; });
        break;
    case CatalogSortMode::priceAsc:
        by([](const CatalogItem &a, const CatalogItem &b) { return a.basePrice < b.basePrice; });
        break;
    case CatalogSortMode::priceDesc:
        by([](const CatalogItem &a, const CatalogItem &b) { return a.basePrice > b.basePrice; });
        break;
    case CatalogSortMode::newest:
        by([](const CatalogItem &a, const CatalogItem &b) { return a.createdAt > b.createdAt; });
        break;
    }
}

} // namespace

QList<CatalogItem> applyCatalogItemFilters(
    QList<CatalogItem> items, const CatalogItemFilter &filter)
{
    if (given(filter.group))
        keepIf(items, [&](const CatalogItem &item) { return item.group == *filter.group; });
    if (!filter.groups.isEmpty())
        keepIf(items, [&](const CatalogItem &item) { return filter.groups.contains(item.group); });
    if (filter.active)
        keepIf(items, [&](const CatalogItem &item) { return item.active == *filter.active; });
    // The name test sees only items that passed the group and active filters, so a matching name
    // in another group does not stop the code search. The choice is not made again later: if the
    // material filter then removes every name match, the result is empty even where a code would
    // have matched.
    if (given(filter.searchPrefix)) {
        const QString prefix = filter.searchPrefix->toLower();
        const auto byName
            = [&](const CatalogItem &item) { return item.name.toLower().startsWith(prefix); };
        // Names win; codes are searched only when no name matches.
        if (std::any_of(items.cbegin(), items.cend(), byName))
            keepIf(items, byName);
        else
            keepIf(items,
                [&](const CatalogItem &item) { return item.code.toLower().startsWith(prefix); });
    }
    if (given(filter.material)) {
        const QString material = filter.material->toLower();
        keepIf(items, [&](const CatalogItem &item) {
            return item.material && item.material->toLower() == material;
        });
    }
    if (filter.inStock) {
        keepIf(items, [&](const CatalogItem &item) {
            return !item.availabilityUnknown() && item.inStock == *filter.inStock;
        });
    }
    if (!filter.stoneNames.isEmpty()) {
        const QStringList names = lowered(filter.stoneNames);
        keepIf(items, [&](const CatalogItem &item) {
            return item.stoneName && names.contains(item.stoneName->toLower());
        });
    }
    // One matching tag is enough, whatever the case of its letters.
    if (!filter.purposes.isEmpty()) {
        const QStringList purposes = lowered(filter.purposes);
        keepIf(items, [&](const CatalogItem &item) {
            return std::any_of(item.tags.cbegin(), item.tags.cend(),
                [&](const QString &tag) { return purposes.contains(tag.toLower()); });
        });
    }
    sortItems(items, filter.sortBy);
    return items;
}

CatalogCursorResponse paginateCatalogOffline(
    const QList<CatalogItem> &items, int page, int pageSize)
{
    // Worked out in 64 bits, since page size times page number can exceed an int.
    const qint64 size = pageSize < 1 ? defaultPageSize : pageSize;
    const qint64 number = page < 1 ? 1 : page;
    const qint64 offset = size * (number - 1);
    const qint64 count = items.size();
    CatalogCursorResponse response;
    response.total = count;
    // Past the end only the total is filled in. With 45 items and pages of 20, page 2 has more to
    // come because 40 < 45, page 3 starts at 40 and holds the last 5, and page 4 starts at 60 and
    // stops here.
    if (offset >= count)
        return response;
    response.items = items.mid(qsizetype(offset), qsizetype(size));
    response.hasMore = size * number < count;
    if (response.hasMore)
        response.nextPage = int(number + 1);
    return response;
}

CatalogCursorResponse queryCatalogOffline(
    const QList<CatalogItem> &items, int pageSize, const CatalogItemsQuery &query)
{
    CatalogItemFilter filter;
    // A single empty slug filters nothing, because an empty group counts as not given; among
    // several slugs an empty one is compared like the others.
    if (query.groups.size() == 1)
        filter.group = query.groups.first();
    else if (query.groups.size() > 1)
        filter.groups = query.groups;
    filter.active = query.active;
    filter.inStock = query.inStock;
    filter.material = query.material;
    filter.purposes = query.purposes;
    filter.searchPrefix = query.searchPrefix;
    filter.sortBy = query.sortBy;
    filter.stoneNames = query.stoneNames;

    QList<CatalogItem> result = collapseCatalogVariants(applyCatalogItemFilters(items, filter));
    // Both price bounds are inclusive. Either one drops items of unknown price, so even a minimum
    // of 0 is not the same as no minimum.
    if (query.priceMin) {
        keepIf(result, [&](const CatalogItem &item) {
            return !item.priceUnknown() && item.basePrice >= *query.priceMin;
        });
    }
    if (query.priceMax) {
        keepIf(result, [&](const CatalogItem &item) {
            return !item.priceUnknown() && item.basePrice <= *query.priceMax;
        });
    }
    // Tags must match exactly here, unlike the purposes, which are compared with the same item
    // tags regardless of case.
    if (!query.tags.isEmpty()) {
        keepIf(result, [&](const CatalogItem &item) {
            return std::any_of(item.tags.cbegin(), item.tags.cend(),
                [&](const QString &tag) { return query.tags.contains(tag); });
        });
    }
    return paginateCatalogOffline(result, query.page, pageSize);
}

} // namespace lapidor
