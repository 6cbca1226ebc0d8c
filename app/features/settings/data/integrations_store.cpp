/*
 * Reads and writes integration keys through the API client; both calls end in the same parser,
 * because a write is answered with a report too.
 */
#include "features/settings/data/integrations_store.h"

#include "core/network/backend_api_client.h"
#include "core/network/path_encoding.h"

namespace lapidor {

IntegrationsStore::IntegrationsStore(std::shared_ptr<BackendApiClient> api)
    : m_api(std::move(api))
{ }

QCoro::Task<QList<IntegrationItem>> IntegrationsStore::status()
{
    // The local copy keeps the client alive during the request even if the store is destroyed
    // meanwhile.
    auto api = m_api;
    const Json report = co_await api->getJson(QStringLiteral("/integrations"));
    co_return integrationItemsFromReport(report);
}

QCoro::Task<QList<IntegrationItem>> IntegrationsStore::set(QString name, QString value)
{
    auto api = m_api;
    const Json report = co_await api->putJson(
        QStringLiteral("/integrations/") + encodePathSegment(name), Json { { "value", value } });
    co_return integrationItemsFromReport(report);
}

} // namespace lapidor
