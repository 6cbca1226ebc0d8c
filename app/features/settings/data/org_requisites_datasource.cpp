#include "features/settings/data/org_requisites_datasource.h"

namespace lapidor {

namespace {

QCoro::Task<OrgRequisites> fetchRequisites(
    std::shared_ptr<BackendApiClient> client, QString tenantId)
{
    if (tenantId.isEmpty())
        co_return OrgRequisites();
    const Json answer = co_await client->getJson(QStringLiteral("/settings/orgRequisites"));
    const auto value = answer.find("value");
    if (value == answer.end() || !value->is_object())
        co_return OrgRequisites();
    co_return OrgRequisites::fromMap(&*value);
}

} // namespace

OrgRequisitesDatasource::OrgRequisitesDatasource(
    std::shared_ptr<BackendApiClient> client, QString tenantId)
    : m_client(std::move(client))
    , m_tenantId(std::move(tenantId))
{ }

QCoro::Task<OrgRequisites> OrgRequisitesDatasource::get() const
{
    return fetchRequisites(m_client, m_tenantId);
}

} // namespace lapidor
