/*
 * Defines the "visits" log category; debug messages are off by default.
 */
#include "features/site_visits/data/visits_log.h"

namespace lapidor::site_visits {

Q_LOGGING_CATEGORY(lcVisits, "visits", QtInfoMsg)

} // namespace lapidor::site_visits
