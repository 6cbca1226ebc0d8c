/*
 * Loads one page of active catalogue items for a search text. Each query text is its own family
 * member, so typing on starts a new load beside the earlier one, which is dropped when no longer
 * watched.
 */
#include "features/orders/data/order_item_picker_providers.h"

#include "features/catalog/data/catalog_repository_providers.h"
#include "features/catalog/domain/catalog_repository.h"

namespace lapidor {

namespace {

// Holds the repository, never the Ref: the build may be replaced while it waits.
QCoro::Task<QList<CatalogItem>> loadOrderPickerItems(
    std::shared_ptr<CatalogRepository> repository, QString query)
{
    // A query of spaces is treated like an empty one: no prefix is sent, instead of a blank one
    // that would have to match.
    const QString prefix = query.trimmed();
    CatalogCursorResponse page = co_await repository->getItems(orderItemPickerPageSize,
        { .searchPrefix = prefix.isEmpty() ? std::nullopt : std::optional<QString>(prefix),
            .active = true });
    // Only the items leave the page, so callers get nothing with which to ask for a following
    // page.
    co_return std::move(page.items);
}

} // namespace

const ProviderFamily<FutureProvider<QList<CatalogItem>>, QString> orderItemPickerItemsProvider
    = FutureProvider<QList<CatalogItem>>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &query) {
            return loadOrderPickerItems(ref.watch(catalogRepositoryProvider), query);
        },
        "orderItemPickerItemsProvider");

} // namespace lapidor
