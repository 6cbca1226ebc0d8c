#include "features/catalog/presentation/catalog_order_line.h"

#include "features/catalog/domain/catalog_item.h"
#include "features/orders/domain/add_order_item_dto.h"

namespace lapidor {

AddOrderItemDto catalogOrderLine(const CatalogItem &item, double unitPrice)
{
    AddOrderItemDto line;
    line.catalogItemId = item.id;
    line.quantity = 1;
    line.code = item.code;
    line.name = item.name;
    line.uom = item.uom;
    line.unitPrice = unitPrice;
    line.costPrice = item.costPrice();
    return line;
}

} // namespace lapidor
