#pragma once

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "core/state/providers.h"
#include "features/analytics/data/analytics_backend_datasource.h"

#include <memory>

namespace lapidor {

inline const Provider<std::shared_ptr<AnalyticsRemoteDatasource>> analyticsDatasourceProvider {
    [](Ref &ref) -> std::shared_ptr<AnalyticsRemoteDatasource> {
        return std::make_shared<AnalyticsBackendDatasource>(ref.watch(backendApiClientProvider));
    },
    "analyticsDatasourceProvider"
};

// The chosen period. Lives for the whole run, sign-out included, so that the dashboard
// reopens on the period the user left it at.
class DashboardPeriodNotifier : public Notifier<QString>
{
public:
    QString build(Ref &) override { return QStringLiteral("30d"); }
    void select(const QString &period) { setState(sanitizeDashboardPeriod(period)); }
};

inline const NotifierProvider<DashboardPeriodNotifier> dashboardPeriodProvider {
    [] { return std::make_shared<DashboardPeriodNotifier>(); }, "dashboardPeriodProvider"
};

inline const FutureProvider<DashboardSummary> dashboardProvider {
    [](Ref &ref) -> QCoro::Task<DashboardSummary> {
        const auto datasource = ref.watch(analyticsDatasourceProvider);
        const QString period = ref.watch(dashboardPeriodProvider);
        co_return co_await datasource->getDashboard(period);
    },
    autoDisposeTag, "dashboardProvider"
};

inline const FutureProvider<QList<SalesPoint>> salesChartProvider {
    [](Ref &ref) -> QCoro::Task<QList<SalesPoint>> {
        const auto datasource = ref.watch(analyticsDatasourceProvider);
        const QString period = ref.watch(dashboardPeriodProvider);
        co_return co_await datasource->getSalesChart(period);
    },
    autoDisposeTag, "salesChartProvider"
};

inline const FutureProvider<QList<FunnelStep>> funnelProvider {
    [](Ref &ref) -> QCoro::Task<QList<FunnelStep>> {
        const auto datasource = ref.watch(analyticsDatasourceProvider);
        co_return co_await datasource->getOrdersFunnel();
    },
    autoDisposeTag, "funnelProvider"
};

// Only decides how a failure looks: a session without an organisation gets its own notice.
inline const Provider<bool> dashboardTenantMissingProvider {
    [](Ref &ref) {
        const std::optional<QString> tenant = ref.watch(currentTenantIdProvider);
        return !tenant || tenant->isEmpty();
    },
    "dashboardTenantMissingProvider"
};

} // namespace lapidor
