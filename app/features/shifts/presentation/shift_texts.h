#pragma once

#include <QString>

namespace lapidor {

// "03.05" of the day key "2024-05-03", as the shift pages title a day.
QString shiftDayTitle(const QString &date);

} // namespace lapidor
