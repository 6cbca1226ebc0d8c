#pragma once

#include "core/state/providers.h"
#include "features/orders/domain/order.h"

#include <QList>
#include <QString>

namespace lapidor {

// The picker asks for the first 30 orders; a customer's name is looked for among these only.
inline constexpr int orderPickerPageSize = 30;

// Orders for the order picker, by query (trimmed here; blank means none): the server's number
// search; when it finds nothing, the orders of the first page whose customer's name contains
// the query, whatever the case. Disposed when no longer watched.
extern const ProviderFamily<FutureProvider<QList<Order>>, QString> orderPickerSearchProvider;

} // namespace lapidor
