/*
 * Requests the dashboard's figures from the backend and turns the JSON replies into domain
 * records. Each method is a coroutine that makes one request through the shared API client; the
 * replies go to the domain's parsers, except the CSV export, which picks its text out itself. The
 * period travels as a query parameter, and the funnel request carries none.
 */
#include "features/analytics/data/analytics_backend_datasource.h"

#include "core/network/backend_api_client.h"

namespace lapidor {

namespace {

// An empty period is left out, so the server applies its own default.
QueryParams periodQuery(const QString &period)
{
    if (period.isEmpty())
        return {};
    return { { QStringLiteral("period"), period } };
}

} // namespace

AnalyticsBackendDatasource::AnalyticsBackendDatasource(std::shared_ptr<BackendApiClient> api)
    : m_api(std::move(api))
{ }

QCoro::Task<DashboardSummary> AnalyticsBackendDatasource::getDashboard(QString period)
{
    // The coroutine holds its own reference, so the client outlives the wait even if this object
    // is destroyed meanwhile.
    const auto api = m_api;
    const Json json
        = co_await api->getJson(QStringLiteral("/analytics/dashboard"), periodQuery(period));
    co_return dashboardSummaryFromJson(json, period);
}

QCoro::Task<QList<SalesPoint>> AnalyticsBackendDatasource::getSalesChart(QString period)
{
    const auto api = m_api;
    co_return co_await api->getListDecoded(QStringLiteral("/analytics/sales/chart"),
        periodQuery(period), [=](const Json &json) { return salesPointsFromJson(json); });
}

QCoro::Task<QList<FunnelStep>> AnalyticsBackendDatasource::getOrdersFunnel()
{
    const auto api = m_api;
    co_return co_await api->getListDecoded(QStringLiteral("/analytics/orders/funnel"), {},
        [=](const Json &json) { return funnelStepsFromJson(json); });
}

QCoro::Task<QString> AnalyticsBackendDatasource::exportCsv(QString period)
{
    const auto api = m_api;
    const Json json
        = co_await api->getJson(QStringLiteral("/analytics/export/csv"), periodQuery(period));
    // A reply that is no object, lacks the key or holds something other than text yields an empty
    // string.
    const auto csv = json.find("csv");
    if (csv != json.end() && csv->is_string())
        co_return QString::fromStdString(csv->get<std::string>());
    co_return QString();
}

} // namespace lapidor
