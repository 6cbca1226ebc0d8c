/*
 * Declares the analytics data source that answers from the backend API, with each result delivered
 * as a coroutine task.
 */
#pragma once

#include "features/analytics/data/analytics_remote_datasource.h"

#include <memory>

namespace lapidor {

class BackendApiClient;

class AnalyticsBackendDatasource : public AnalyticsRemoteDatasource
{
public:
    explicit AnalyticsBackendDatasource(std::shared_ptr<BackendApiClient> api);

    QCoro::Task<DashboardSummary> getDashboard(QString period) override;
    QCoro::Task<QList<SalesPoint>> getSalesChart(QString period) override;
    QCoro::Task<QList<FunnelStep>> getOrdersFunnel() override;
    QCoro::Task<QString> exportCsv(QString period) override;

private:
    // Shared ownership lets a request that is still running keep the client through a copy of this
    // pointer.
    std::shared_ptr<BackendApiClient> m_api;
};

} // namespace lapidor
