#pragma once

namespace lapidor {

// The stela, its granite, shape and contour, the pedestal, the flower bed and its plate, with
// their defaults. Filled in by the monument section's work.
struct MonumentState
{
};

} // namespace lapidor
