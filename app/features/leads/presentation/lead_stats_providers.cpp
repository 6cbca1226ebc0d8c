/*
 * Hands out a function that reads the core clock when called and shares ownership of that clock.
 */
#include "features/leads/presentation/lead_stats_providers.h"

#include <memory>

namespace lapidor {

const Provider<std::function<DateTime()>> leadStatsClockProvider {
    [](Ref &ref) -> std::function<DateTime()> {
        std::shared_ptr<Clock> clock = ref.watch(clockProvider);
        return [clock] { return clock->now(); };
    },
    "leadStatsClockProvider"
};

} // namespace lapidor
