#include "features/favorites/presentation/favorite_toggle.h"

namespace lapidor {

QCoro::Task<bool> toggleFavorite(ProviderContainer &, QString, std::optional<QString>, QString,
    QPointer<QWidget>)
{
    co_return false;
}

} // namespace lapidor
