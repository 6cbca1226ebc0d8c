/*
 * Fetches the list in batches and publishes it as the provider's state. build() starts the first
 * batch and loadMore() appends to the list shown; both go through fetchBatch() to the page loop in
 * fetchPages(), which hands back the new state together with the family keys seen so far.
 * m_families carries those keys from one batch to the next, m_busy keeps appends from overlapping,
 * and m_generation lets a task that outlived a filter change notice it and drop its result.
 */
#include "features/catalog/presentation/catalog_load_more.h"

#include "features/catalog/data/catalog_repository_providers.h"
#include "features/catalog/domain/catalog_family.h"
#include "features/catalog/presentation/catalog_state_providers.h"

#include <utility>

namespace lapidor {

CatalogLoadMoreState CatalogLoadMoreState::copyWith(bool loadingMore) const
{
    CatalogLoadMoreState copy = *this;
    copy.isLoadingMore = loadingMore;
    return copy;
}

std::optional<QStringList> CatalogLoadMoreNotifier::resolveEffectiveGroups(
    const CatalogFilters &filters)
{
    if (filters.groupSlugs.isEmpty())
        return std::nullopt;
    return filters.groupSlugs;
}

QCoro::Task<CatalogLoadMoreState> CatalogLoadMoreNotifier::build(Ref &ref)
{
    ref.watch(catalogFiltersProvider);
    m_busy = false;
    // A weak pointer, so that the callback does not keep the notifier alive.
    std::weak_ptr<NotifierBase> weak = weak_from_this();
    ref.onDispose([weak] {
        if (auto self = std::static_pointer_cast<CatalogLoadMoreNotifier>(weak.lock()))
            self->m_busy = false;
    });
    const quint64 generation = ++m_generation;
    // The groups are loaded first so that the screen's categories and the list arrive
    // together; the list does not need them, so their failure does not matter here.
    auto groups = ref.read(catalogGroupsProvider.future());
    // The task holds a shared pointer to the notifier, so self stays valid across its suspensions.
    return firstBatch(keepSelf(this), generation, std::move(groups));
}

QCoro::Task<CatalogLoadMoreState> CatalogLoadMoreNotifier::firstBatch(
    std::shared_ptr<CatalogLoadMoreNotifier> self, quint64 generation,
    QCoro::Task<QList<CatalogGroup>> groups)
{
    try {
        co_await std::move(groups);
    } catch (...) { }
    // A newer build has taken over: the empty state ends this task before it requests a page.
    if (!self->current(generation))
        co_return CatalogLoadMoreState {};
    Batch batch = co_await self->fetchBatch({}, {}, 1, 0);
    if (self->current(generation))
        self->m_families = std::move(batch.families);
    co_return std::move(batch.state);
}

QCoro::Task<void> CatalogLoadMoreNotifier::loadMore()
{
    auto self = keepSelf(this);
    if (m_busy || !mounted())
        co_return;
    const AsyncValue<CatalogLoadMoreState> &value = state();
    // While a build runs (or after it failed) the value kept is that of an older list.
    if (value.isLoading() || value.hasError() || !value.hasValue())
        co_return;
    const CatalogLoadMoreState previous = value.value();
    if (!previous.hasMore || previous.isLoadingMore || !previous.nextPage)
        co_return;

    m_busy = true;
    const quint64 generation = m_generation;
    setData(previous.copyWith(true));

    std::exception_ptr failure;
    try {
        // The key set is moved into the fetch, which leaves m_families empty until the batch ends;
        // the items are copied, so the old list is still there for a failure.
        Batch next = co_await fetchBatch(
            previous.items, std::exchange(m_families, {}), *previous.nextPage, previous.total);
        if (current(generation)) {
            m_families = std::move(next.families);
            setData(std::move(next.state));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A rebuild has cleared the flag for its own list already.
    if (generation == m_generation)
        m_busy = false;
    if (failure && current(generation)) {
        // The moved keys went with the failed fetch, so they are worked out again from the old
        // items; without them the next append would show known families twice.
        for (const CatalogItem &item : previous.items)
            m_families.insert(catalogFamilyKey(item));
        setData(previous.copyWith(false));
        std::rethrow_exception(failure);
    }
}

// Not a coroutine itself: both reads happen at the call, and the started task no longer needs
// ref().
QCoro::Task<CatalogLoadMoreNotifier::Batch> CatalogLoadMoreNotifier::fetchBatch(
    QList<CatalogItem> items, QSet<QString> seenFamilies, int page, qint64 knownTotal)
{
    return fetchPages(ref().read(catalogRepositoryProvider), ref().read(catalogFiltersProvider),
        std::move(items), std::move(seenFamilies), page, knownTotal);
}

// Static and given its arguments by value, because references to a caller's data could dangle once
// the loop suspends.
QCoro::Task<CatalogLoadMoreNotifier::Batch> CatalogLoadMoreNotifier::fetchPages(
    std::shared_ptr<CatalogRepository> repository, CatalogFilters filters, QList<CatalogItem> items,
    QSet<QString> seenFamilies, int page, qint64 knownTotal)
{
    CatalogItemsQuery query {
        .groups = resolveEffectiveGroups(filters).value_or(QStringList {}),
        .tags = filters.tags,
        .searchPrefix = filters.search,
        .active = true,
        .material = filters.material,
        .priceMin = filters.priceMin,
        .priceMax = filters.priceMax,
        .inStock = filters.inStock,
        .stoneNames = filters.stoneNames,
        .purposes = filters.purposes,
        .sortBy = filters.sortBy,
    };
    std::optional<int> nextPage = page;
    int pagesFetched = 0;
    int newFamilies = 0;
    // Suppose page 1 brings 12 new families and page 2 brings 15: the count of 27 passes 20, so
    // the batch ends before page 3 with 27 added and nextPage 3. Pages full of known families end
    // the batch at 12 pages, possibly with nothing added but hasMore still true.
    while (true) {
        // Tested before each request, so the page that crosses the family cap is taken whole.
        if (pagesFetched >= maxPagesPerBatch || newFamilies >= familiesPerBatch)
            co_return Batch { { std::move(items), knownTotal, true, false, nextPage },
                std::move(seenFamilies) };

        query.page = *nextPage;
        const CatalogCursorResponse response = co_await repository->getItems(pageSize, query);
        for (const CatalogItem &item : response.items) {
            const QString key = catalogFamilyKey(item);
            if (seenFamilies.contains(key))
                continue;
            seenFamilies.insert(key);
            items.append(item);
            ++newFamilies;
        }
        // A negative total is taken as not reported, so the last known one stays.
        const qint64 total = response.total >= 0 ? response.total : knownTotal;
        ++pagesFetched;
        if (!response.hasMore)
            co_return Batch { { std::move(items), total, false, false, std::nullopt },
                std::move(seenFamilies) };
        // Without a page number in the response the next in sequence is used, so nextPage holds a
        // value whenever the loop goes round.
        nextPage = response.nextPage.value_or(query.page + 1);
        knownTotal = total;
    }
}

const AsyncNotifierProvider<CatalogLoadMoreNotifier> catalogLoadMoreProvider {
    [] { return std::make_shared<CatalogLoadMoreNotifier>(); }, "catalogLoadMoreProvider"
};

} // namespace lapidor
