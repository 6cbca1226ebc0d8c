#pragma once

#include "core/state/providers.h"
#include "features/leads/data/lead_distributor.h"

#include <memory>

namespace lapidor {

// The distributor over the leads, rotation and SLA stores and the shift shares; none while
// the leads store or the rotation store is absent (nobody signed in).
extern const Provider<std::shared_ptr<LeadDistributor>> leadDistributorProvider;

} // namespace lapidor
