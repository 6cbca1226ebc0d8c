#pragma once

namespace lapidor {

// Epitaph, engraving price, portrait settings, letter style and fonts, epitaph offsets, front
// decor. Filled in by the engraving's work.
struct EngravingState
{
};

} // namespace lapidor
