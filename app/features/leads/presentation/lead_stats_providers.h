#pragma once

#include "core/state/providers.h"
#include "core/utils/date_time.h"

#include <functional>

namespace lapidor {

// The statistics' current local time, read at every build; the core clock by default.
extern const Provider<std::function<DateTime()>> leadStatsClockProvider;

} // namespace lapidor
