#pragma once

// The catalogue's item list, one item per product family, built in batches: the server pages
// items, not families, so each batch fetches pages of 20 items and keeps the first item of
// every family not met before, until 20 new families are gathered or 12 pages fetched.

#include "core/async/release_on_worker.h"
#include "core/state/providers.h"
#include "features/catalog/domain/catalog_filters.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/catalog/domain/catalog_repository.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

struct CatalogLoadMoreState
{
    QList<CatalogItem> items; // one per family, in the order the families were first met
    qint64 total = 0; // matching items (not families) as the server last reported them
    bool hasMore = false;
    bool isLoadingMore = false; // an append runs
    std::optional<int> nextPage; // none when hasMore is false

    // A copy in which only isLoadingMore changes.
    CatalogLoadMoreState copyWith(bool loadingMore) const;

    friend bool operator==(const CatalogLoadMoreState &, const CatalogLoadMoreState &) = default;
};

inline void releaseLists(CatalogLoadMoreState &&state)
{
    releaseLists(std::move(state.items));
}

class CatalogLoadMoreNotifier : public AsyncNotifier<CatalogLoadMoreState>
{
public:
    static constexpr int pageSize = 20;
    static constexpr int maxPagesPerBatch = 12;
    static constexpr int familiesPerBatch = 20;

    // The first batch for the current filters; rerun on every change of the filters.
    QCoro::Task<CatalogLoadMoreState> build(Ref &ref) override;

    // Appends the next batch. Does nothing while another append runs, before the first batch
    // has a value, while the list is being rebuilt, or when there is no more. A fetch failure
    // restores the list and reaches the caller, unless the list was rebuilt meanwhile: the
    // outcome of a superseded list is dropped.
    QCoro::Task<void> loadMore();

    // The filters' groups, or none (all groups) for an empty list.
    static std::optional<QStringList> resolveEffectiveGroups(const CatalogFilters &filters);

private:
    // A batch's list with the family keys it holds, so that the next batch need not work them
    // out again from every item shown.
    struct Batch
    {
        CatalogLoadMoreState state;
        QSet<QString> families;
    };

    static QCoro::Task<CatalogLoadMoreState> firstBatch(
        std::shared_ptr<CatalogLoadMoreNotifier> self, quint64 generation,
        QCoro::Task<QList<CatalogGroup>> groups);
    // Reads the filters and the repository now; the fetching runs on in the task.
    QCoro::Task<Batch> fetchBatch(
        QList<CatalogItem> items, QSet<QString> seenFamilies, int page, qint64 knownTotal);
    static QCoro::Task<Batch> fetchPages(
        std::shared_ptr<CatalogRepository> repository, CatalogFilters filters,
        QList<CatalogItem> items, QSet<QString> seenFamilies, int page, qint64 knownTotal);

    bool current(quint64 generation) const { return generation == m_generation && mounted(); }

    bool m_busy = false;
    QSet<QString> m_families; // the family keys of the list shown
    // Raised by every build, so that an append of a superseded list drops its outcome.
    quint64 m_generation = 0;
};

// Kept alive for the whole run; rebuilt from page 1 whenever the filters change.
extern const AsyncNotifierProvider<CatalogLoadMoreNotifier> catalogLoadMoreProvider;

} // namespace lapidor
