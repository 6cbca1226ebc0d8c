/*
 * Sends staff invites to the backend and turns its answer into a TenantInvite. Both store methods
 * only forward to coroutines in the unnamed namespace, which hold the shared pointers and strings
 * as by-value parameters in their own frames. A request that is still waiting therefore keeps its
 * client and clock even if the store is gone.
 */
#include "features/auth/data/backend_invites_store.h"

#include "core/network/backend_api_client.h"
#include "core/network/path_encoding.h"
#include "features/auth/domain/invite_code.h"

namespace lapidor {

namespace {

constexpr int inviteLifetimeDays = 7;

QCoro::Task<TenantInvite> issueInvite(std::shared_ptr<BackendApiClient> client,
    std::shared_ptr<Clock> clock, TenantInvite invite, QString key)
{
    Json body {
        { "role", invite.role },
        { "email", invite.email },
        { "expiresInDays", inviteLifetimeDays },
    };
    // An absent note leaves the key out of the body, while the e-mail key is sent even without a
    // value.
    if (invite.note)
        body["note"] = *invite.note;
    const Json answer = co_await client->postJson(
        QStringLiteral("/invites/staff"), body, {}, idempotencyKeyHeader(key));
    // The clock is read after the await, so a missing date becomes the time the answer arrived,
    // not the time of the request.
    co_return inviteFromBackend(answer, clock->now());
}

QCoro::Task<void> revokeInvite(std::shared_ptr<BackendApiClient> client, QString code)
{
    // Normalising comes before encoding, so "lp abcd 2345" addresses "/invites/LP-ABCD-2345".
    co_await client->deleteResource(
        QStringLiteral("/invites/") + encodePathSegment(normalizeInviteCode(code)));
}

} // namespace

BackendInvitesStore::BackendInvitesStore(
    std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock)
    : m_client(std::move(client))
    , m_clock(std::move(clock))
{ }

QCoro::Task<TenantInvite> BackendInvitesStore::issue(TenantInvite invite, QString idempotencyKey)
{
    return issueInvite(m_client, m_clock, std::move(invite), std::move(idempotencyKey));
}

QCoro::Task<void> BackendInvitesStore::revoke(QString code)
{
    return revokeInvite(m_client, std::move(code));
}

} // namespace lapidor

namespace lapidor {

const Provider<std::shared_ptr<InvitesStore>> invitesStoreProvider {
    [](Ref &ref) -> std::shared_ptr<InvitesStore> {
        return std::make_shared<BackendInvitesStore>(
            ref.watch(backendApiClientProvider), ref.read(clockProvider));
    },
    "invitesStoreProvider"
};

} // namespace lapidor
