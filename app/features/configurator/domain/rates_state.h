#pragma once

namespace lapidor {

// The four price fields of "Ставки и услуги" as typed. Filled in by the pricing work.
struct RatesState
{
};

} // namespace lapidor
