#pragma once

#include "core/state/providers.h"
#include "features/payroll/data/payroll_loader.h"
#include "features/payroll/data/payroll_store.h"

#include <functional>
#include <memory>

namespace lapidor {

// Loads an order through the orders repository of the moment of each call.
PayrollOrderLoader payrollOrderLoader(ProviderContainer &container);

// The payroll store over the shared REST client; none while nobody is signed in.
extern const Provider<std::shared_ptr<PayrollStore>> payrollStoreProvider;

// Loads a period's sources with the tasks and orders repositories of the moment of the call;
// empty while there is no store.
extern const Provider<PayrollLoader> payrollLoaderProvider;

// The current margin share of an order, loaded afresh; nothing is frozen.
using PayrollLiveShare = std::function<QCoro::Task<std::optional<double>>(QString orderId)>;
extern const Provider<PayrollLiveShare> payrollLiveShareProvider;

} // namespace lapidor
