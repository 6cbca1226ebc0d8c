#include "core/utils/display_time.h"

#include "core/utils/date_time.h"

#include <QRegularExpression>

namespace lapidor {

// A time that carries a zone is read in this machine's zone; one without stays as it stands.
DateTime staffReadTime(const DateTime &time)
{
    return time.isUtc() ? time.toLocal() : time;
}

QString displayStamp(const DateTime &time)
{
    const DateTime local = staffReadTime(time);
    return QStringLiteral("%1.%2.%3 %4:%5")
        .arg(local.day(), 2, 10, QLatin1Char('0'))
        .arg(local.month(), 2, 10, QLatin1Char('0'))
        .arg(local.year())
        .arg(local.hour(), 2, 10, QLatin1Char('0'))
        .arg(local.minute(), 2, 10, QLatin1Char('0'));
}

QString displayDate(const DateTime &time)
{
    const DateTime local = staffReadTime(time);
    return QStringLiteral("%1.%2.%3")
        .arg(local.day(), 2, 10, QLatin1Char('0'))
        .arg(local.month(), 2, 10, QLatin1Char('0'))
        .arg(local.year());
}

QString displayDayMonth(const DateTime &time)
{
    const DateTime local = staffReadTime(time);
    return QStringLiteral("%1.%2")
        .arg(local.day(), 2, 10, QLatin1Char('0'))
        .arg(local.month(), 2, 10, QLatin1Char('0'));
}

QString displayClockTime(const DateTime &time)
{
    const DateTime local = staffReadTime(time);
    return QStringLiteral("%1:%2")
        .arg(local.hour(), 2, 10, QLatin1Char('0'))
        .arg(local.minute(), 2, 10, QLatin1Char('0'));
}

QString displayMonth(const QString &monthKey)
{
    static const QRegularExpression key(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    const QRegularExpressionMatch match = key.match(monthKey);
    if (!match.hasMatch())
        return monthKey;
    return match.captured(2) + QLatin1Char('.') + match.captured(1);
}

} // namespace lapidor
