/*
 * Turns loosely typed analytics JSON into records and formats their values for display. The
 * parsers tolerate missing or mistyped fields: a lookup yields null instead of failing, and the
 * number readers fall back to zero, so one odd field does not cost the whole reply. The remaining
 * functions work on plain values: they restrict the period, label statuses, periods and dates,
 * group digits and count CSV rows.
 */
#include "features/analytics/domain/analytics_records.h"

#include <QHash>

#include <cmath>
#include <limits>

namespace lapidor {

namespace {

// A no-break space keeps a grouped number from being split across two lines.
const QChar groupSeparator(0x00A0);

// A JSON value in the form a person reads it: texts without quotes.
QString textForm(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// Null for a missing key and also for a value that is no object. The pointer refers into the
// object passed in, so it must not outlive it.
const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The limits are checked before the cast because converting a double outside int's range is
// undefined. The fraction is cut towards zero, so 2.9 gives 2 and -2.9 gives -2; NaN and
// infinities give 0.
int clampToInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double whole = std::trunc(value);
    if (whole >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (whole <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(whole);
}

// Expects digits only, since a sign would be counted as one. A separator goes in wherever the
// number of digits left is a multiple of three: for "1234567" that is before index 1 (six left)
// and index 4 (three left), giving 1 234 567.
QString groupDigits(const QString &digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += groupSeparator;
        out += digits.at(i);
    }
    return out;
}

} // namespace

// Values other than the three known periods, the empty string included, become "30d".
QString sanitizeDashboardPeriod(const QString &period)
{
    if (period == QLatin1String("7d") || period == QLatin1String("30d")
        || period == QLatin1String("90d"))
        return period;
    return QStringLiteral("30d");
}

int analyticsInt(const Json &value)
{
    if (value.is_number_integer()) {
        // Unsigned values are read as such because those above the signed 64-bit maximum would
        // turn negative.
        const auto wide = value.is_number_unsigned() ? double(value.get<std::uint64_t>())
                                                     : double(value.get<std::int64_t>());
        return clampToInt(wide);
    }
    if (value.is_number())
        return clampToInt(value.get<double>());
    if (value.is_string()) {
        bool ok = false;
        const qlonglong parsed
            = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        // Texts are treated more strictly than numbers: one outside int's range gives 0 instead of
        // the nearest limit, and so does "12.5", which does not parse as an integer.
        if (ok && parsed >= std::numeric_limits<int>::min()
            && parsed <= std::numeric_limits<int>::max())
            return int(parsed);
    }
    return 0;
}

double analyticsDouble(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double parsed
            = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(parsed))
            return parsed;
    }
    return 0;
}

DashboardSummary dashboardSummaryFromJson(const Json &json, const QString &requestedPeriod)
{
    DashboardSummary summary;
    if (const Json *orders = member(json, "orders"); orders && orders->is_object()) {
        if (const Json *total = member(*orders, "total"))
            summary.totalOrders = analyticsInt(*total);
    }
    summary.recentOrders = summary.totalOrders;
    if (const Json *customers = member(json, "customers"))
        summary.totalCustomers = analyticsInt(*customers);
    if (const Json *items = member(json, "catalogItems"))
        summary.totalCatalogItems = analyticsInt(*items);
    if (const Json *payments = member(json, "payments"); payments && payments->is_object()) {
        if (const Json *amount = member(*payments, "totalAmount"))
            summary.revenue = analyticsDouble(*amount);
    }
    const Json *period = member(json, "period");
    // The server's period wins, even when it is not a string; the requested one stands in when the
    // reply has none or null.
    summary.period = period && !period->is_null() ? textForm(*period) : requestedPeriod;
    return summary;
}

QList<SalesPoint> salesPointsFromJson(const Json &json)
{
    QList<SalesPoint> points;
    if (!json.is_array())
        return points;
    // Elements that are no objects are dropped, while an object lacking a field still makes a
    // point, with that field left at its default.
    for (const Json &element : json) {
        if (!element.is_object())
            continue;
        SalesPoint point;
        if (const Json *date = member(element, "date"); date && !date->is_null())
            point.date = textForm(*date);
        if (const Json *amount = member(element, "amount"))
            point.total = analyticsDouble(*amount);
        points.append(point);
    }
    return points;
}

QList<FunnelStep> funnelStepsFromJson(const Json &json)
{
    QList<FunnelStep> steps;
    if (!json.is_array())
        return steps;
    for (const Json &element : json) {
        if (!element.is_object())
            continue;
        FunnelStep step;
        if (const Json *status = member(element, "status"); status && !status->is_null())
            step.status = textForm(*status);
        if (const Json *count = member(element, "count"))
            step.count = analyticsInt(*count);
        steps.append(step);
    }
    return steps;
}

QString funnelStatusLabel(const QString &status)
{
    static const QHash<QString, QString> labels {
        { QStringLiteral("DRAFT"), QStringLiteral("Черновик") },
        { QStringLiteral("NEW"), QStringLiteral("Новые") },
        { QStringLiteral("QUOTE"), QStringLiteral("КП") },
        { QStringLiteral("CONTRACT"), QStringLiteral("Договор") },
        { QStringLiteral("PREPAID"), QStringLiteral("Предоплата") },
        { QStringLiteral("PRODUCING"), QStringLiteral("В производстве") },
        { QStringLiteral("READY"), QStringLiteral("Готовы") },
        { QStringLiteral("INSTALLING"), QStringLiteral("Установка") },
        { QStringLiteral("COMPLETED"), QStringLiteral("Завершены") },
        { QStringLiteral("CANCELLED"), QStringLiteral("Отменены") },
    };
    // A status without a label is shown as it came.
    return labels.value(status, status);
}

QString salesBarLabel(const QString &date)
{
    // Takes month and day out of an ISO date: "2024-03-15" gives "03-15", and a time after the
    // date is cut off too. Shorter texts stay whole.
    return date.size() >= 10 ? date.mid(5, 5) : date;
}

QString formatAnalyticsCount(qint64 value)
{
    const QString digits = QString::number(value < 0 ? -value : value);
    // The sign is added after grouping, so that groupDigits sees digits only: -1234 becomes
    // "1234", then 1 234, then -1 234.
    return (value < 0 ? QStringLiteral("-") : QString()) + groupDigits(digits);
}

QString dashboardPeriodLabel(const QString &period)
{
    if (period == QLatin1String("7d"))
        return QStringLiteral("7 дней");
    if (period == QLatin1String("30d"))
        return QStringLiteral("30 дней");
    if (period == QLatin1String("90d"))
        return QStringLiteral("90 дней");
    return period;
}

// Counts the records and takes off one for the header, so "a,b\n1,2\n" gives 1, and empty text or
// a header alone gives 0.
int csvDataRowCount(const QString &csv)
{
    int records = 0;
    bool inQuotes = false;
    bool recordOpen = false;
    for (const QChar c : csv) {
        // Line breaks inside quotes belong to the field. A doubled quote flips the flag twice and
        // so leaves it as it was.
        if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        if (c == QLatin1Char('\n') && !inQuotes) {
            ++records;
            recordOpen = false;
        } else {
            recordOpen = true;
        }
    }
    // The last record may lack its line break: "a,b\n1,2" has counted one by now, and the open one
    // makes two.
    if (recordOpen)
        ++records;
    return records > 0 ? records - 1 : 0;
}

} // namespace lapidor
