#pragma once

#include "features/orders/domain/order_status.h"

#include <QString>

#include <exception>

namespace lapidor {

struct Order;

// Catalogue prices are in this currency; catalogue lines go only into orders in it.
inline constexpr char catalogLinesCurrency[] = "BYN";

// Lines can be added, changed and removed only in NEW, QUOTE and CONTRACT: later the order's sum
// is already in its documents.
bool orderIsLineEditable(OrderStatus status);

// Whether the order's currency, normalised, is the catalogue's.
bool orderAcceptsCatalogLines(const Order &order);

// "Заказ <number> в статусе «<label>»: состав позиций зафиксирован — …"
QString orderLinesLockedReason(const Order &order);
// "Заказ <number> — в <CUR>, а цены каталога в BYN: …"
QString orderForeignCurrencyReason(const Order &order);

// The repository's line-lock refusal: a StateError whose message names the lock.
bool isOrderLinesLockedError(const std::exception_ptr &error);
// The repository's currency refusal, whatever kind of error carries it.
bool isOrderCurrencyMismatchError(const std::exception_ptr &error);

} // namespace lapidor
