#include "features/leads/data/leads_providers.h"

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "features/leads/data/backend_leads_store.h"

namespace lapidor {

namespace {

std::optional<User> signedInUser(const AuthState &state)
{
    return state.user;
}

QCoro::Task<QList<Lead>> noLeads()
{
    co_return QList<Lead> {};
}

QCoro::Task<QList<Lead>> recentLeads(std::shared_ptr<LeadsStore> store)
{
    co_return co_await store->recent();
}

QCoro::Task<QList<Lead>> leadsTouchedSince(std::shared_ptr<LeadsStore> store, DateTime time)
{
    co_return co_await store->touchedSince(time);
}

} // namespace

const Provider<std::shared_ptr<LeadsStore>> leadsStoreProvider {
    [](Ref &ref) -> std::shared_ptr<LeadsStore> {
        // The whole user, not only id and name: another organisation gets another store.
        const std::optional<User> user = ref.watch(authProvider.select(signedInUser));
        if (!user)
            return nullptr;
        return std::make_shared<BackendLeadsStore>(ref.watch(backendApiClientProvider),
            LeadActor { user->id, user->fullName }, ref.watch(clockProvider));
    },
    "leadsStoreProvider"
};

const FutureProvider<QList<Lead>> leadsProvider { [](Ref &ref) -> QCoro::Task<QList<Lead>> {
                                                     const auto store
                                                         = ref.watch(leadsStoreProvider);
                                                     if (!store)
                                                         return noLeads();
                                                     return recentLeads(store);
                                                 },
    autoDisposeTag, "leadsProvider" };

const ProviderFamily<FutureProvider<QList<Lead>>, DateTime> leadsTouchedSinceProvider
    = FutureProvider<QList<Lead>>::autoDisposeFamily<DateTime>(
        [](Ref &ref, const DateTime &time) -> QCoro::Task<QList<Lead>> {
            const auto store = ref.watch(leadsStoreProvider);
            if (!store)
                return noLeads();
            return leadsTouchedSince(store, time);
        },
        "leadsTouchedSinceProvider");

} // namespace lapidor
