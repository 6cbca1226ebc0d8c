#pragma once

#include <QString>

namespace lapidor {

class DateTime;

// dd.MM.yyyy HH:mm of a server time as staff read it: a time that carries a zone (UTC) in
// this machine's local time, a time without one as it stands.
QString displayStamp(const DateTime &time);
// dd.MM.yyyy of a server time, read the same way.
QString displayDate(const DateTime &time);
// dd.MM and HH:mm of a server time, read the same way.
QString displayDayMonth(const DateTime &time);
QString displayClockTime(const DateTime &time);
// MM.yyyy of a month key ("2024-05" gives 05.2024); a text that is no month key as it stands.
QString displayMonth(const QString &monthKey);
// The time as staff read it: in local time when it carries a zone, else as it stands.
DateTime staffReadTime(const DateTime &time);

} // namespace lapidor
