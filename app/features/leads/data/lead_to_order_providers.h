#pragma once

#include "core/state/providers.h"
#include "features/leads/data/lead_to_order.h"

#include <memory>

namespace lapidor {

// The conversion over the leads store, the customers and orders repositories, asking the
// online flag before each write; none while there is no leads store (nobody signed in).
extern const Provider<std::shared_ptr<LeadToOrder>> leadToOrderProvider;

} // namespace lapidor
