#include "features/platform_owner/data/platform_owner_store.h"

#include "core/network/backend_api_client.h"
#include "core/network/path_encoding.h"
#include "core/utils/json_records.h"

namespace lapidor {

namespace {

// The objects of a list, one per non-empty text under idKey; one without it is still shown.
QList<Json> objectsOf(const Json *list, QStringView what, std::string_view idKey)
{
    return readRecords(
        list, what,
        [](const Json &element) {
            return element.is_object() ? std::optional<Json>(element) : std::nullopt;
        },
        [idKey](
            const Json &object) { return jsonNonEmptyText(object, idKey).value_or(QString()); });
}

} // namespace

PlatformOwnerStore::PlatformOwnerStore(std::shared_ptr<BackendApiClient> api)
    : m_api(std::move(api))
{ }

QCoro::Task<bool> PlatformOwnerStore::canManage()
{
    auto api = m_api;
    const Json answer = co_await api->getJson(QStringLiteral("/platform-access"));
    const auto it = answer.find("manageOrganizations");
    co_return it != answer.end() && it->is_boolean() && it->get<bool>();
}

QCoro::Task<QList<Json>> PlatformOwnerStore::organizations()
{
    auto api = m_api;
    co_return co_await api->getListDecoded(QStringLiteral("/super-admin/tenants"), {},
        [=](const Json &answer) { return objectsOf(&answer, u"organisation", "id"); });
}

QCoro::Task<QList<Json>> PlatformOwnerStore::invites()
{
    auto api = m_api;
    co_return co_await api->getDecoded(
        QStringLiteral("/super-admin/invites"), {}, [=](const Json &answer) {
            QList<Json> orgInvites;
            for (const Json &invite : objectsOf(&jsonList(answer, "items"), u"invite", "code")) {
                const auto type = invite.find("type");
                if (type != invite.end() && type->is_string() && type->get<std::string>() == "ORG")
                    orgInvites.append(invite);
            }
            return orgInvites;
        });
}

QCoro::Task<void> PlatformOwnerStore::create(QString name, QString unp, QString idempotencyKey)
{
    auto api = m_api;
    const QString taxNumber = unp.trimmed();
    const Json body { { "name", toJson(name.trimmed()) }, { "slug", toJson(taxNumber) },
        { "unp", toJson(taxNumber) } };
    co_await api->postJson(
        QStringLiteral("/super-admin/tenants"), body, {}, idempotencyKeyHeader(idempotencyKey));
}

QCoro::Task<void> PlatformOwnerStore::provision(QString organizationId)
{
    auto api = m_api;
    const QString path = QStringLiteral("/super-admin/tenants/") + encodePathSegment(organizationId)
        + QStringLiteral("/provision");
    co_await api->postJson(path);
}

QCoro::Task<Json> PlatformOwnerStore::issue(
    QString tenantSlug, QString email, int expiresInDays, QString idempotencyKey)
{
    auto api = m_api;
    const Json body { { "tenantSlug", toJson(tenantSlug) }, { "email", toJson(email.trimmed()) },
        { "expiresInDays", expiresInDays } };
    co_return co_await api->postJson(
        QStringLiteral("/super-admin/invites"), body, {}, idempotencyKeyHeader(idempotencyKey));
}

QCoro::Task<void> PlatformOwnerStore::send(QString code)
{
    auto api = m_api;
    const QString path = QStringLiteral("/super-admin/invites/") + encodePathSegment(code)
        + QStringLiteral("/send");
    co_await api->postJson(path);
}

QCoro::Task<void> PlatformOwnerStore::revoke(QString code)
{
    auto api = m_api;
    co_await api->deleteResource(QStringLiteral("/super-admin/invites/") + encodePathSegment(code));
}

} // namespace lapidor
