#pragma once

#include <QLoggingCategory>

namespace lapidor::site_visits {

// The site visits' log, in English.
Q_DECLARE_LOGGING_CATEGORY(lcVisits)

} // namespace lapidor::site_visits
