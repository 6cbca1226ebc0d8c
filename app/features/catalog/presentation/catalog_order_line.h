#pragma once

namespace lapidor {

struct AddOrderItemDto;
struct CatalogItem;

// The order line of one piece of the item at that unit price, with its code, name, unit and
// cost price.
AddOrderItemDto catalogOrderLine(const CatalogItem &item, double unitPrice);

} // namespace lapidor
