/*
 * Fetches the tenant's requisites from the server, keeps a copy in the local database and falls
 * back on that copy for failures that allow it. The work is done by free coroutines that take
 * their arguments by value, so a running fetch does not depend on the datasource object.
 */
#include "features/settings/data/org_requisites_datasource.h"

#include "core/offline/cache_fallback.h"

#include <QLoggingCategory>

namespace lapidor {

Q_LOGGING_CATEGORY(lcOrgRequisites, "lapidor.settings.requisites", QtWarningMsg)

namespace {

const QString cachedType = QStringLiteral("org_requisites");

QCoro::Task<std::optional<OrgRequisites>> cachedRequisites(
    std::shared_ptr<AppDatabase> database, QString tenantId)
{
    try {
        const std::optional<CachedEntity> row
            = co_await database->getCachedEntity(cachedType, tenantId);
        if (!row)
            co_return std::nullopt;
        // Text that does not parse, or a member of the wrong type, throws here and ends as "no
        // cached copy", so the caller reports the original failure instead.
        const Json value = jsonParse(row->jsonData.toUtf8());
        co_return OrgRequisites::fromMap(&value);
    } catch (const std::exception &e) {
        qCWarning(lcOrgRequisites) << "Cached requisites unreadable:" << e.what();
    }
    co_return std::nullopt;
}

QCoro::Task<OrgRequisites> fetchRequisites(std::shared_ptr<BackendApiClient> client,
    QString tenantId, std::shared_ptr<AppDatabase> database)
{
    if (tenantId.isEmpty())
        co_return OrgRequisites();
    // Taken before the request, so that check() can notice a wipe that happened while the answer
    // was on its way and keep the old data from being written back.
    const std::optional<WipeGuard> guard
        = database ? std::optional<WipeGuard>(database->wipeGuard()) : std::nullopt;
    // The failure is carried out of the handler because co_await is not allowed inside a catch
    // block, and reading the cache needs one.
    std::exception_ptr failure;
    try {
        const Json answer = co_await client->getJson(QStringLiteral("/settings/orgRequisites"));
        const auto value = answer.find("value");
        // This return leaves any earlier cached record in place.
        if (value == answer.end() || !value->is_object())
            co_return OrgRequisites();
        const OrgRequisites requisites = OrgRequisites::fromMap(&*value);
        if (database) {
            try {
                guard->check();
                co_await database->upsertCachedEntity(cachedType, tenantId, jsonDumpString(*value));
            } catch (const std::exception &e) {
                // The record stands without its cached copy (also after a wipe meanwhile).
                qCWarning(lcOrgRequisites) << "Requisites not cached:" << e.what();
            }
        }
        co_return requisites;
    } catch (...) {
        failure = std::current_exception();
    }
    if (database && cacheMayAnswer(failure)) {
        // An absent or unreadable copy falls through to the rethrow, so the caller sees the
        // server's failure.
        if (std::optional<OrgRequisites> cached = co_await cachedRequisites(database, tenantId)) {
            qCWarning(lcOrgRequisites).noquote()
                << "Requisites from the cache:" << fallbackReason(failure);
            co_return *cached;
        }
    }
    std::rethrow_exception(failure);
}

} // namespace

OrgRequisitesDatasource::OrgRequisitesDatasource(std::shared_ptr<BackendApiClient> client,
    QString tenantId, std::shared_ptr<AppDatabase> database)
    : m_client(std::move(client))
    , m_tenantId(std::move(tenantId))
    , m_database(std::move(database))
{ }

QCoro::Task<OrgRequisites> OrgRequisitesDatasource::get() const
{
    return fetchRequisites(m_client, m_tenantId, m_database);
}

} // namespace lapidor
