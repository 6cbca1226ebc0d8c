#include "features/favorites/data/favorites_providers.h"

namespace lapidor {

const ProviderFamily<FutureProvider<bool>, QString> isFavoriteProvider
    = FutureProvider<bool>::autoDisposeFamily<QString>(
        [](Ref &, const QString &) -> QCoro::Task<bool> { co_return false; }, "isFavoriteProvider");

} // namespace lapidor
