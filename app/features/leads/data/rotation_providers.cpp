/*
 * Gives the lead rotation store to a signed-in user and lists its members, with an empty list
 * while there is no store.
 */
#include "features/leads/data/rotation_providers.h"

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "features/leads/data/backend_lead_rotation_store.h"

namespace lapidor {

namespace {

// Watching this key instead of the whole user rebuilds the store when the key changes, and not for
// other changes of the auth state.
std::optional<QString> rotationUserKey(const AuthState &state)
{
    if (!state.user)
        return std::nullopt;
    return userAndTenantKey(state);
}

// Failures of the list pass on to the watcher; they do not read as an empty rotation.
QCoro::Task<QList<RotationMember>> listMembers(std::shared_ptr<LeadRotationStore> store)
{
    if (!store)
        co_return QList<RotationMember> {};
    co_return co_await store->list();
}

} // namespace

const Provider<std::shared_ptr<LeadRotationStore>> leadRotationStoreProvider {
    [](Ref &ref) -> std::shared_ptr<LeadRotationStore> {
        if (!ref.watch(authProvider.select(rotationUserKey)))
            return nullptr;
        return std::make_shared<BackendLeadRotationStore>(ref.watch(backendApiClientProvider));
    },
    "leadRotationStoreProvider"
};

const FutureProvider<QList<RotationMember>> leadRotationProvider {
    [](Ref &ref) { return listMembers(ref.watch(leadRotationStoreProvider)); }, autoDisposeTag,
    "leadRotationProvider"
};

} // namespace lapidor
