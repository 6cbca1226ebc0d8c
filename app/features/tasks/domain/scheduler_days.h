#pragma once

#include "core/utils/date_time.h"

namespace lapidor {

// The days every date picker of production and installation offers, from the current date:
// from the same day one year back to the day before the same day two years ahead, as local
// midnights. 29 February of a leap year goes back to 1 March.
DateTime schedulerMinDay(const DateTime &now);
DateTime schedulerMaxDay(const DateTime &now);
// The first day when day lies before it, the last when after it, else day itself, its time of
// day included.
DateTime schedulerClampDay(const DateTime &day, const DateTime &first, const DateTime &last);

} // namespace lapidor
