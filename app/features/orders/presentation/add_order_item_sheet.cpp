#include "features/orders/presentation/add_order_item_sheet.h"

#include "features/orders/domain/add_order_item_dto.h"

namespace lapidor {

QCoro::Task<std::optional<QList<AddOrderItemDto>>> showAddOrderItemSheet(QWidget *, ProviderContainer &)
{
    co_return std::nullopt;
}

} // namespace lapidor
