/*
 * Turns times into the short strings staff see on screen. Each formatter of a time takes its
 * fields from staffReadTime, so date and clock parts of one value agree on the zone.
 * displayTimeSpan builds on displayClockTime and adds a note when the end falls on a later date.
 * displayMonth stands apart: it rearranges a text key and converts no zone.
 */
#include "core/utils/display_time.h"

#include "core/utils/date_time.h"
#include "l10n/ru_plural.h"

#include <QDate>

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
    // Each arg() fills the lowest-numbered marker left, so the calls must follow the order %1 to
    // %5. Day 5, month 3, 2024, 7:04 gives "05.03.2024 07:04"; the year is not padded.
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

namespace {

// " (+1 день)" for an end so many days after the start's; nothing on the same day.
QString laterDayNote(qint64 days)
{
    // An end dated before the start gives a negative count and gets no note either.
    if (days <= 0)
        return QString();
    return QStringLiteral(" (+%1 %2)").arg(days).arg(
        ruPlural(days, QStringLiteral("день"), QStringLiteral("дня"), QStringLiteral("дней")));
}

} // namespace

QString displayTimeSpan(const DateTime &start, const std::optional<DateTime> &end)
{
    const QString from = displayClockTime(start);
    // Must come before anything that dereferences end.
    if (!end)
        return from + QStringLiteral("–…");
    const DateTime a = staffReadTime(start);
    const DateTime b = staffReadTime(*end);
    // Counts calendar dates, not elapsed hours: 23:50 to 00:10 is twenty minutes but gives 1. Both
    // dates come from the staff reading, since a UTC date can differ from the local one.
    const qint64 days
        = QDate(a.year(), a.month(), a.day()).daysTo(QDate(b.year(), b.month(), b.day()));
    return from + QStringLiteral("–") + displayClockTime(*end) + laterDayNote(days);
}

QString displayMonth(const QString &monthKey)
{
    // Static, so the pattern is compiled once and reused by later calls.
    static const QRegularExpression key(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    const QRegularExpressionMatch match = key.match(monthKey);
    if (!match.hasMatch())
        return monthKey;
    return match.captured(2) + QLatin1Char('.') + match.captured(1);
}

} // namespace lapidor
