#pragma once

// TEMPORARY stand-in until the paged list lands on this branch.

#include "core/state/providers.h"
#include "features/catalog/domain/catalog_item.h"

#include <QList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

struct CatalogLoadMoreState
{
    QList<CatalogItem> items;
    qint64 total = 0;
    bool hasMore = false;
    bool isLoadingMore = false;
    std::optional<qint64> nextPage;

    CatalogLoadMoreState copyWith(bool loadingMore) const
    {
        CatalogLoadMoreState copy = *this;
        copy.isLoadingMore = loadingMore;
        return copy;
    }
    friend bool operator==(const CatalogLoadMoreState &, const CatalogLoadMoreState &) = default;
};

class CatalogLoadMoreNotifier : public AsyncNotifier<CatalogLoadMoreState>
{
public:
    QCoro::Task<CatalogLoadMoreState> build(Ref &ref) override;
    virtual QCoro::Task<void> loadMore();
};

extern const AsyncNotifierProvider<CatalogLoadMoreNotifier> catalogLoadMoreProvider;

} // namespace lapidor
