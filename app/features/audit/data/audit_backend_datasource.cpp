/*
 * Turns the audit filters and a page number into one GET request and hands back the server's JSON
 * unparsed. list() leaves the wording of the request to the static query(), which depends on its
 * arguments and the local time zone alone.
 */
#include "features/audit/data/audit_backend_datasource.h"

namespace lapidor {

AuditBackendDatasource::AuditBackendDatasource(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<Json> AuditBackendDatasource::list(std::optional<QString> entity,
    std::optional<DateTime> from, int page, std::optional<DateTime> to)
{
    // The client is held for the whole request: the datasource may be dropped meanwhile.
    const std::shared_ptr<BackendApiClient> client = m_client;
    co_return co_await client->getJson(QStringLiteral("/audit"), query(entity, from, page, to));
}

QueryParams AuditBackendDatasource::query(const std::optional<QString> &entity,
    const std::optional<DateTime> &from, int page, const std::optional<DateTime> &to)
{
    QueryParams params;
    // An empty entity counts as no filter, so the parameter is left out rather than sent blank.
    if (entity && !entity->isEmpty())
        params.emplace_back(QStringLiteral("entity"), *entity);
    if (from)
        params.emplace_back(QStringLiteral("from"), from->toUtc().toIso8601());
    if (to) {
        // Shifted to local time before the day is taken: at UTC+3, local midnight of 5 March is
        // still 4 March in UTC. The bound sent becomes 2024-03-05T20:59:59.999Z for 5 March 2024.
        const DateTime day = to->toLocal();
        const DateTime end = DateTime::local(day.year(), day.month(), day.day(), 23, 59, 59, 999);
        params.emplace_back(QStringLiteral("to"), end.toUtc().toIso8601());
    }
    params.emplace_back(QStringLiteral("page"), QString::number(page < 1 ? 1 : page));
    params.emplace_back(QStringLiteral("pageSize"), QStringLiteral("50"));
    return params;
}

} // namespace lapidor
