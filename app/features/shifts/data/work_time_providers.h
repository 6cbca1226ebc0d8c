#pragma once

#include "core/state/providers.h"
#include "features/shifts/data/work_time_store.h"

#include <memory>

namespace lapidor {

// The work-time store over the shared REST client; none while nobody is signed in. Callers
// read it at the moment of each call and do nothing without one.
extern const Provider<std::shared_ptr<WorkTimeStore>> workTimeStoreProvider;

} // namespace lapidor
