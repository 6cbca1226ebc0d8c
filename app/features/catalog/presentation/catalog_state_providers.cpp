/*
 * Defines the catalogue's shared providers and the loaders behind the asynchronous ones. A
 * provider's builder calls a load function, which reads its dependencies through ref.watch and
 * hands plain values to a coroutine. Groups, single items, similar items and variants come from
 * the catalogue repository, while counts, stone names, materials and tags are each picked out of
 * one catalogue summary. The notifier providers just construct their notifiers, whose starting
 * values come from build().
 */
#include "features/catalog/presentation/catalog_state_providers.h"

#include "core/auth/auth_providers.h"
#include "features/catalog/data/catalog_meta_providers.h"
#include "features/catalog/data/catalog_repository_providers.h"

namespace lapidor {

namespace {

// One more than similarItemsShown, because the page may contain the very item whose neighbours are
// wanted: 11 fetched less that one still leaves 10.
constexpr int similarItemsPageSize = 11;
constexpr int similarItemsShown = 10;

// The coroutines below take the repository by value: the provider's builder returns before
// they finish, and they must keep it alive.

QCoro::Task<QList<CatalogGroup>> fetchGroups(std::shared_ptr<CatalogRepository> repository)
{
    co_return co_await repository->getGroups();
}

// The id is taken by value for the same reason as the repository: a reference could dangle once
// the builder has returned.
QCoro::Task<CatalogItem> fetchItem(std::shared_ptr<CatalogRepository> repository, QString id)
{
    co_return co_await repository->getItem(id);
}

QCoro::Task<QList<CatalogItem>> fetchSimilarItems(
    std::shared_ptr<CatalogRepository> repository, QString group, QString itemId)
{
    // Asks for a single page and never follows it with another, so a small group simply yields a
    // shorter list.
    const CatalogCursorResponse page = co_await repository->getItems(
        similarItemsPageSize, { .groups = { group }, .active = true });
    QList<CatalogItem> similar;
    for (const CatalogItem &item : page.items) {
        // Matters when the item itself is not on the page: with 11 other items, the loop stops
        // after the tenth instead of returning all 11.
        if (similar.size() == similarItemsShown)
            break;
        if (item.id != itemId)
            similar.append(item);
    }
    co_return similar;
}

QCoro::Task<QList<CatalogItem>> fetchVariants(
    std::shared_ptr<CatalogRepository> repository, QString familyCode)
{
    // An item without a family code has no siblings to look up, so the repository is not asked.
    if (familyCode.isEmpty())
        co_return QList<CatalogItem> {};
    co_return co_await repository->getVariantSiblings(familyCode);
}

// T cannot be deduced from the arguments, so callers name it. The task and the picker are taken by
// value and live in the coroutine frame until the summary arrives.
template <typename T, typename Pick>
QCoro::Task<T> pickFromMeta(QCoro::Task<CatalogMeta> meta, Pick pick)
{
    const CatalogMeta resolved = co_await std::move(meta);
    co_return pick(resolved);
}

} // namespace

CatalogNav CatalogNavNotifier::reset()
{
    setState(CatalogNav {});
    return CatalogNav {};
}

QCoro::Task<QList<CatalogGroup>> loadCatalogGroups(Ref &ref)
{
    // The value is dropped on purpose: watching it makes the groups reload when the organisation
    // changes, even if the repository object stays the same.
    ref.watch(currentTenantIdProvider);
    return fetchGroups(ref.watch(catalogRepositoryProvider));
}

QCoro::Task<CatalogItem> loadCatalogItem(Ref &ref, QString id)
{
    // This function is not a coroutine itself, so ref is used before the fetch starts and is not
    // held across a suspension.
    return fetchItem(ref.watch(catalogRepositoryProvider), std::move(id));
}

QCoro::Task<QList<CatalogItem>> loadCatalogSimilarItems(Ref &ref, CatalogSimilarItemsKey key)
{
    // The key is this function's own copy, so both halves can be moved out: first is the group
    // slug, second the item id to leave out.
    return fetchSimilarItems(
        ref.watch(catalogRepositoryProvider), std::move(key.first), std::move(key.second));
}

QCoro::Task<QList<CatalogItem>> loadCatalogVariants(Ref &ref, QString familyCode)
{
    return fetchVariants(ref.watch(catalogRepositoryProvider), std::move(familyCode));
}

QCoro::Task<QMap<QString, qint64>> loadCatalogGroupCounts(Ref &ref)
{
    // The summary task is obtained here, while ref is in use; the picker runs later and needs
    // nothing but the resolved summary.
    return pickFromMeta<QMap<QString, qint64>>(
        catalogMetaOrDefaults(ref), [](const CatalogMeta &meta) { return meta.groupCounts; });
}

QCoro::Task<QStringList> loadCatalogDistinctStoneNames(Ref &ref)
{
    return pickFromMeta<QStringList>(
        catalogMetaOrDefaults(ref), [](const CatalogMeta &meta) { return meta.stoneNames; });
}

QCoro::Task<QStringList> loadCatalogDistinctMaterials(Ref &ref)
{
    return pickFromMeta<QStringList>(
        catalogMetaOrDefaults(ref), [](const CatalogMeta &meta) { return meta.materials; });
}

QCoro::Task<QStringList> loadCatalogDistinctTags(Ref &ref)
{
    return pickFromMeta<QStringList>(
        catalogMetaOrDefaults(ref), [](const CatalogMeta &meta) { return meta.tags; });
}

} // namespace lapidor

namespace lapidor {

const NotifierProvider<CatalogFiltersNotifier> catalogFiltersProvider {
    [] { return std::make_shared<CatalogFiltersNotifier>(); }, "catalogFiltersProvider"
};

const NotifierProvider<CatalogNavNotifier> catalogNavProvider {
    [] { return std::make_shared<CatalogNavNotifier>(); }, "catalogNavProvider"
};

const NotifierProvider<CatalogViewModeNotifier> catalogViewModeProvider {
    [] { return std::make_shared<CatalogViewModeNotifier>(); }, "catalogViewModeProvider"
};

const NotifierProvider<CatalogScrollOffsetNotifier> catalogScrollOffsetProvider {
    [] { return std::make_shared<CatalogScrollOffsetNotifier>(); }, "catalogScrollOffsetProvider"
};

const NotifierProvider<CatalogVariantCountsNotifier> catalogVariantCountsProvider {
    [] { return std::make_shared<CatalogVariantCountsNotifier>(); }, "catalogVariantCountsProvider"
};

const FutureProvider<QList<CatalogGroup>> catalogGroupsProvider {
    [](Ref &ref) { return loadCatalogGroups(ref); }, "catalogGroupsProvider"
};

const ProviderFamily<FutureProvider<CatalogItem>, QString> catalogItemProvider
    = FutureProvider<CatalogItem>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &id) { return loadCatalogItem(ref, id); },
        "catalogItemProvider");

// The item id is part of the key as well as the group, since two items of one group need different
// lists, each without itself.
const ProviderFamily<FutureProvider<QList<CatalogItem>>, CatalogSimilarItemsKey>
    catalogSimilarItemsProvider
    = FutureProvider<QList<CatalogItem>>::autoDisposeFamily<CatalogSimilarItemsKey>(
        [](Ref &ref, const CatalogSimilarItemsKey &key) {
            return loadCatalogSimilarItems(ref, key);
        },
        "catalogSimilarItemsProvider");

const ProviderFamily<FutureProvider<QList<CatalogItem>>, QString> catalogVariantsProvider
    = FutureProvider<QList<CatalogItem>>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &familyCode) { return loadCatalogVariants(ref, familyCode); },
        "catalogVariantsProvider");

const FutureProvider<QMap<QString, qint64>> catalogGroupCountsProvider {
    [](Ref &ref) { return loadCatalogGroupCounts(ref); }, "catalogGroupCountsProvider"
};

const FutureProvider<QStringList> catalogDistinctStoneNamesProvider {
    [](Ref &ref) { return loadCatalogDistinctStoneNames(ref); }, "catalogDistinctStoneNamesProvider"
};

const FutureProvider<QStringList> catalogDistinctMaterialsProvider {
    [](Ref &ref) { return loadCatalogDistinctMaterials(ref); }, "catalogDistinctMaterialsProvider"
};

const FutureProvider<QStringList> catalogDistinctTagsProvider {
    [](Ref &ref) { return loadCatalogDistinctTags(ref); }, "catalogDistinctTagsProvider"
};

// Passes on the media backend's datasource and follows it through the watch, so catalogue code
// need not name the media provider.
const Provider<std::shared_ptr<MediaDatasource>> catalogMediaDatasourceProvider {
    [](Ref &ref) -> std::shared_ptr<MediaDatasource> {
        return ref.watch(mediaBackendDatasourceProvider);
    },
    "catalogMediaDatasourceProvider"
};

} // namespace lapidor
