#pragma once

#include <QString>

#include <optional>

namespace lapidor {

// The price line of an item card and a list row: "Цена по запросу" when the price is unknown;
// "от 990.50 BYN" when priceFrom is above 0; "1 250 BYN" when the base price is above 0;
// otherwise "Цена по запросу". The upper price is not shown here.
QString formatCardPrice(std::optional<double> priceFrom, bool priceUnknown, double basePrice);

} // namespace lapidor
