#pragma once

namespace lapidor {

struct ConfiguratorState;

// The engraving's whole price in BYN: letters, portraits, medallion, decor, metal letters and
// the back side.
double engravingTotal(const ConfiguratorState &state);

} // namespace lapidor
