#pragma once

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "core/state/providers.h"
#include "features/analytics/data/analytics_backend_datasource.h"

#include <memory>

namespace lapidor {

extern const Provider<std::shared_ptr<AnalyticsRemoteDatasource>> analyticsDatasourceProvider;

// The chosen period. Lives for the whole run, sign-out included, so that the dashboard
// reopens on the period the user left it at.
class DashboardPeriodNotifier : public Notifier<QString>
{
public:
    QString build(Ref &) override { return QStringLiteral("30d"); }
    void select(const QString &period) { setState(sanitizeDashboardPeriod(period)); }
};

extern const NotifierProvider<DashboardPeriodNotifier> dashboardPeriodProvider;

extern const FutureProvider<DashboardSummary> dashboardProvider;

extern const FutureProvider<QList<SalesPoint>> salesChartProvider;

extern const FutureProvider<QList<FunnelStep>> funnelProvider;

// Only decides how a failure looks: a session without an organisation gets its own notice.
extern const Provider<bool> dashboardTenantMissingProvider;

} // namespace lapidor
