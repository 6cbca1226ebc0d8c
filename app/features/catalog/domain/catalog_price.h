#pragma once

#include "features/catalog/domain/catalog_item.h"

#include <QString>

#include <optional>

namespace lapidor {

// The unit price of an item put into an order or a calculation: 0 when the price is unknown,
// else priceFrom when it is above 0, else basePrice (which may be 0 or below). Callers treat
// a unit price that is not above 0 as a missing price.
double catalogUnitPrice(const CatalogItem &item);

// An amount with a space between groups of three digits, halves rounded away from zero:
// 1500 → "1 500", 1234567.5 → "1 234 567.50", 1234.999 → "1 235.00" (not whole, so two
// decimals). No currency.
QString formatPrice(double amount);

// The price line of an item: "Цена по запросу", "от 1 200 – 1 800 BYN", "от 1 200 BYN" or
// "350 BYN".
QString formatItemPrice(std::optional<double> priceFrom, std::optional<double> priceTo,
    bool priceUnknown, double basePrice);

} // namespace lapidor
