#pragma once

namespace lapidor {

// The persons on the monument: count, names, dates, portraits and their placements, extra
// persons and the snapshots kept when the count goes down. Filled in by the persons' work.
struct PersonsState
{
};

} // namespace lapidor
