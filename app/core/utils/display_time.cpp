#include "core/utils/display_time.h"

#include "core/utils/date_time.h"

namespace lapidor {

QString displayDate(const DateTime &time)
{
    const DateTime local = time.isUtc() ? time.toLocal() : time;
    return QStringLiteral("%1.%2.%3")
        .arg(local.day(), 2, 10, QLatin1Char('0'))
        .arg(local.month(), 2, 10, QLatin1Char('0'))
        .arg(local.year());
}

QString displayStamp(const DateTime &time)
{
    const DateTime local = time.isUtc() ? time.toLocal() : time;
    return displayDate(local)
        + QStringLiteral(" %1:%2")
              .arg(local.hour(), 2, 10, QLatin1Char('0'))
              .arg(local.minute(), 2, 10, QLatin1Char('0'));
}

} // namespace lapidor
