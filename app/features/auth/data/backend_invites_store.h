#pragma once

#include "core/async/clock.h"
#include "core/network/backend_api_client_provider.h"
#include "core/state/providers.h"
#include "features/auth/data/invites_store.h"

#include <memory>

namespace lapidor {

class BackendApiClient;

// Invites through the REST client; its failures pass through unchanged, nothing is retried or
// kept.
class BackendInvitesStore final : public InvitesStore
{
public:
    // The clock dates an answer that lacks its dates.
    explicit BackendInvitesStore(
        std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock = Clock::system());

    // POST "/invites/staff" with the role, the e-mail (null when none), 7 days and the note
    // when there is one.
    QCoro::Task<TenantInvite> issue(TenantInvite invite, QString idempotencyKey) override;
    // DELETE "/invites/<normalised code>"; ArgumentError when nothing of the code is left.
    QCoro::Task<void> revoke(QString code) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
    std::shared_ptr<Clock> m_clock;
};

extern const Provider<std::shared_ptr<InvitesStore>> invitesStoreProvider;

} // namespace lapidor
