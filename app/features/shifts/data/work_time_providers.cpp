/*
 * Provides the work-time store over the backend client, or a null pointer while nobody is signed
 * in.
 */
#include "features/shifts/data/work_time_providers.h"

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "features/shifts/data/backend_work_time_store.h"

namespace lapidor {

namespace {

// The signed-in user and organisation; none while nobody is signed in.
std::optional<QString> signedInKey(const AuthState &state)
{
    if (!state.user)
        return std::nullopt;
    return userAndTenantKey(state);
}

} // namespace

const Provider<std::shared_ptr<WorkTimeStore>> workTimeStoreProvider {
    [](Ref &ref) -> std::shared_ptr<WorkTimeStore> {
        // Selecting the key instead of watching the whole state keeps the same store through auth
        // changes that leave user and organisation as they were.
        if (!ref.watch(authProvider.select(signedInKey)))
            return nullptr;
        return std::make_shared<BackendWorkTimeStore>(ref.watch(backendApiClientProvider));
    },
    "workTimeStoreProvider"
};

} // namespace lapidor
