/*
 * Wires up the dashboard's state: the data source is built on the shared API client, and the
 * summary, sales chart and funnel load through it. The summary and the chart also watch the chosen
 * period, so selecting another one loads both anew. These three are auto-disposed, while the
 * period's provider is not.
 */
#include "features/analytics/data/analytics_providers.h"

namespace lapidor {

const Provider<std::shared_ptr<AnalyticsRemoteDatasource>> analyticsDatasourceProvider {
    [](Ref &ref) -> std::shared_ptr<AnalyticsRemoteDatasource> {
        return std::make_shared<AnalyticsBackendDatasource>(ref.watch(backendApiClientProvider));
    },
    "analyticsDatasourceProvider"
};

const NotifierProvider<DashboardPeriodNotifier> dashboardPeriodProvider {
    [] { return std::make_shared<DashboardPeriodNotifier>(); }, "dashboardPeriodProvider"
};

const FutureProvider<DashboardSummary> dashboardProvider {
    [](Ref &ref) -> QCoro::Task<DashboardSummary> {
        const auto datasource = ref.watch(analyticsDatasourceProvider);
        // Both watches come before the co_await, so the dependencies are known by the time the
        // coroutine first suspends.
        const QString period = ref.watch(dashboardPeriodProvider);
        co_return co_await datasource->getDashboard(period);
    },
    autoDisposeTag, "dashboardProvider"
};

const FutureProvider<QList<SalesPoint>> salesChartProvider {
    [](Ref &ref) -> QCoro::Task<QList<SalesPoint>> {
        const auto datasource = ref.watch(analyticsDatasourceProvider);
        const QString period = ref.watch(dashboardPeriodProvider);
        co_return co_await datasource->getSalesChart(period);
    },
    autoDisposeTag, "salesChartProvider"
};

// No period is watched here, so choosing another one does not reload the funnel.
const FutureProvider<QList<FunnelStep>> funnelProvider {
    [](Ref &ref) -> QCoro::Task<QList<FunnelStep>> {
        const auto datasource = ref.watch(analyticsDatasourceProvider);
        co_return co_await datasource->getOrdersFunnel();
    },
    autoDisposeTag, "funnelProvider"
};

const Provider<bool> dashboardTenantMissingProvider {
    [](Ref &ref) {
        const std::optional<QString> tenant = ref.watch(currentTenantIdProvider);
        // An absent tenant and an empty id count alike.
        return !tenant || tenant->isEmpty();
    },
    "dashboardTenantMissingProvider"
};

} // namespace lapidor
