#pragma once

#include <QString>

#include <optional>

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
// A span of clock times as staff read it, "09:00–18:00". An end on a later local day says so,
// "22:00–06:00 (+1 день)", so that a night shift does not read as ending before it starts; an
// open end shows "…". Every span of times on a screen (shifts, breaks, visits) goes through here.
QString displayTimeSpan(const DateTime &start, const std::optional<DateTime> &end);
// MM.yyyy of a month key ("2024-05" gives 05.2024); a text that is no month key as it stands.
QString displayMonth(const QString &monthKey);
// The time as staff read it: in local time when it carries a zone, else as it stands.
DateTime staffReadTime(const DateTime &time);

} // namespace lapidor
