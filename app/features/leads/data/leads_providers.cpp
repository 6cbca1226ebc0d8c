#include "features/leads/data/leads_providers.h"

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "features/leads/data/backend_leads_store.h"
#include "features/leads/data/lead_sla_store.h"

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

QCoro::Task<LeadSlaSettings> defaultSlaSettings()
{
    co_return LeadSlaSettings {};
}

QCoro::Task<LeadSlaSettings> loadSlaSettings(std::shared_ptr<LeadSlaStore> store)
{
    co_return co_await store->load();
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

const Provider<std::shared_ptr<LeadSlaStore>> leadSlaStoreProvider {
    [](Ref &ref) -> std::shared_ptr<LeadSlaStore> {
        if (!ref.watch(authProvider.select(signedInUser)))
            return nullptr;
        return std::make_shared<BackendLeadSlaStore>(ref.watch(backendApiClientProvider));
    },
    "leadSlaStoreProvider"
};

const FutureProvider<LeadSlaSettings> leadSlaSettingsProvider {
    [](Ref &ref) -> QCoro::Task<LeadSlaSettings> {
        const auto store = ref.watch(leadSlaStoreProvider);
        if (!store)
            return defaultSlaSettings();
        return loadSlaSettings(store);
    },
    autoDisposeTag, "leadSlaSettingsProvider"
};

const Provider<std::shared_ptr<LeadTouchStore>> leadTouchStoreProvider {
    [](Ref &ref) -> std::shared_ptr<LeadTouchStore> {
        const std::optional<User> user = ref.watch(authProvider.select(signedInUser));
        if (!user)
            return nullptr;
        return std::make_shared<BackendLeadTouchStore>(
            ref.watch(backendApiClientProvider), user->id, ref.watch(clockProvider));
    },
    "leadTouchStoreProvider"
};

} // namespace lapidor
