#pragma once

class QWidget;

namespace lapidor {

class ProviderContainer;
struct AddOrderItemDto;
struct CatalogItem;

// The order line of one piece of the item at that unit price, with its code, name, unit and
// cost price.
AddOrderItemDto catalogOrderLine(const CatalogItem &item, double unitPrice);

// Puts one piece of the item into an order through the orders' flow (nothing when that flow
// is not there). An item without a price is refused, and a failure told, on host's snack bar.
void addCatalogItemToOrder(ProviderContainer &container, QWidget *host, const CatalogItem &item);

} // namespace lapidor
