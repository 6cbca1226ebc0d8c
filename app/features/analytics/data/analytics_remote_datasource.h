#pragma once

#include "features/analytics/domain/analytics_records.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace lapidor {

// The dashboard's figures as the server computes them.
class AnalyticsRemoteDatasource
{
public:
    virtual ~AnalyticsRemoteDatasource() = default;

    virtual QCoro::Task<DashboardSummary> getDashboard(QString period) = 0;
    virtual QCoro::Task<QList<SalesPoint>> getSalesChart(QString period) = 0;
    // The funnel covers all orders, whatever the period.
    virtual QCoro::Task<QList<FunnelStep>> getOrdersFunnel() = 0;
    // The period's data as CSV; empty when the server sent none.
    virtual QCoro::Task<QString> exportCsv(QString period) = 0;
};

} // namespace lapidor
