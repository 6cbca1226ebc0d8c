#include "features/catalog/presentation/catalog_load_more.h"

namespace lapidor {

QCoro::Task<CatalogLoadMoreState> CatalogLoadMoreNotifier::build(Ref &)
{
    co_return CatalogLoadMoreState {};
}

QCoro::Task<void> CatalogLoadMoreNotifier::loadMore()
{
    co_return;
}

const AsyncNotifierProvider<CatalogLoadMoreNotifier> catalogLoadMoreProvider {
    [] { return std::make_shared<CatalogLoadMoreNotifier>(); }, "catalogLoadMoreProvider"};

} // namespace lapidor
