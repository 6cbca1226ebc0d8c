#pragma once

namespace lapidor {

// Back text, back decor, back picture and their offsets. Filled in by the back side's work.
struct BackSideState
{
};

} // namespace lapidor
