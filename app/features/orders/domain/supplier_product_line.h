#pragma once

#include <QtGlobal>

namespace lapidor {

struct AddOrderItemDto;
struct SupplierProductChoice;

// The order line of a supplier's individual stone product at the price the manager entered: a
// free line ("custom:vessan-<article>") with the product's article, name, size and source in
// its notes. ArgumentError for a price that is not a finite number above 0 ("unitPrice",
// checked first) or fewer than one piece ("quantity").
AddOrderItemDto supplierProductOrderLine(
    const SupplierProductChoice &product, qint64 pieces, double unitPrice);

} // namespace lapidor
