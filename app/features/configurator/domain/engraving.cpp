#include "features/configurator/domain/engraving.h"

#include "features/configurator/domain/configurator_state.h"

namespace lapidor {

double engravingTotal(const ConfiguratorState &)
{
    return 0.0;
}

} // namespace lapidor
