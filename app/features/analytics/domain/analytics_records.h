#pragma once

#include "core/utils/json.h"

#include <QList>
#include <QString>

namespace lapidor {

// The four key figures of a period as the server counts them.
struct DashboardSummary
{
    int totalOrders = 0;
    int recentOrders = 0;
    int totalCustomers = 0;
    int totalCatalogItems = 0;
    double revenue = 0;
    // The period the server says it counted, else the one asked for.
    QString period;

    friend bool operator==(const DashboardSummary &, const DashboardSummary &) = default;
};

// One bar of the sales chart.
struct SalesPoint
{
    QString date;
    double total = 0;

    friend bool operator==(const SalesPoint &, const SalesPoint &) = default;
};

// The orders in one status.
struct FunnelStep
{
    QString status;
    int count = 0;

    friend bool operator==(const FunnelStep &, const FunnelStep &) = default;
};

// "7d", "30d" or "90d"; anything else becomes "30d".
QString sanitizeDashboardPeriod(const QString &period);

// Tolerant number reading: numbers, and texts holding a number; anything else is 0.
int analyticsInt(const Json &value);
double analyticsDouble(const Json &value);

DashboardSummary dashboardSummaryFromJson(const Json &json, const QString &requestedPeriod);
// Elements that are not objects are skipped; the server's order stays.
QList<SalesPoint> salesPointsFromJson(const Json &json);
QList<FunnelStep> funnelStepsFromJson(const Json &json);

// The Russian label of an order status; unknown codes unchanged.
QString funnelStatusLabel(const QString &status);
// "05-17" for an ISO date, the whole text when it is shorter than 10 characters.
QString salesBarLabel(const QString &date);

// Russian number layout: groups of three digits split by a no-break space, decimal comma.
QString formatAnalyticsCount(qint64 value);
// How a period reads on screen: "7d" → "7 дней"; an unknown code unchanged.
QString dashboardPeriodLabel(const QString &period);

// The data rows of a CSV text: its records less the header; a trailing line feed ends the
// last record rather than starting one, and line feeds inside quotes belong to their field.
int csvDataRowCount(const QString &csv);

} // namespace lapidor
