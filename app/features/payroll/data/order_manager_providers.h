#pragma once

#include "core/state/providers.h"
#include "features/payroll/data/order_manager_store.h"

#include <memory>

namespace lapidor {

// The store for owners; none for everyone else.
extern const Provider<std::shared_ptr<OrderManagerStore>> orderManagerStoreProvider;

// An order's manager by order id; none without a store or without a manager.
extern const ProviderFamily<FutureProvider<std::optional<OrderManager>>, QString>
    orderManagerProvider;

} // namespace lapidor
