/*
 * Builds the visit store of the signed-in user and derives from it the visit lists of a period, a
 * day and a lead. The list providers watch the store, so a change of user makes a list in use load
 * again. Without a store they give an empty list, not an error.
 */
#include "features/site_visits/data/site_visits_providers.h"

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "features/site_visits/data/backend_site_visits_store.h"

namespace lapidor::site_visits {

namespace {

// Parameters are taken by value because the coroutine outlives the call: its own shared pointer
// keeps the store alive until the answer is in, even when the provider has dropped it meanwhile.
QCoro::Task<QList<SiteVisit>> visitsBetween(
    std::shared_ptr<SiteVisitsStore> store, DateTime from, DateTime to)
{
    if (!store)
        co_return QList<SiteVisit> {};
    co_return co_await store->between(from, to);
}

QCoro::Task<QList<SiteVisit>> visitsOfLeadOrNone(
    std::shared_ptr<SiteVisitsStore> store, QString leadId)
{
    if (!store)
        co_return QList<SiteVisit> {};
    co_return co_await store->ofLead(std::move(leadId));
}

} // namespace

std::optional<QString> visitsUserId(const AuthState &state)
{
    return state.user ? std::optional<QString>(state.user->id) : std::nullopt;
}

const Provider<std::shared_ptr<SiteVisitsStore>> siteVisitsStoreProvider {
    [](Ref &ref) -> std::shared_ptr<SiteVisitsStore> {
        // Only the id is selected, so other changes of the session do not rebuild the store.
        const std::optional<QString> userId = ref.watch(authProvider.select(&visitsUserId));
        if (!userId)
            return nullptr;
        return std::make_shared<BackendSiteVisitsStore>(
            ref.watch(backendApiClientProvider), *userId, ref.watch(clockProvider));
    },
    "siteVisitsStoreProvider"
};

const ProviderFamily<FutureProvider<QList<SiteVisit>>, std::pair<DateTime, DateTime>>
    siteVisitsBetweenProvider
    = FutureProvider<QList<SiteVisit>>::autoDisposeFamily<std::pair<DateTime, DateTime>>(
        [](Ref &ref, const std::pair<DateTime, DateTime> &period) {
            return visitsBetween(ref.watch(siteVisitsStoreProvider), period.first, period.second);
        },
        "siteVisitsBetweenProvider");

const ProviderFamily<FutureProvider<QList<SiteVisit>>, DateTime> siteVisitsOfDayProvider
    = FutureProvider<QList<SiteVisit>>::autoDisposeFamily<DateTime>(
        [](Ref &ref, const DateTime &day) {
            const DateTime local = day.toLocal();
            // The end is the next midnight by the calendar, not 24 hours later, so a day on which
            // the clocks change is still covered exactly. On the 31st the day passed is 32, which
            // DateTime::local has to carry into the next month.
            return visitsBetween(ref.watch(siteVisitsStoreProvider),
                DateTime::local(local.year(), local.month(), local.day()),
                DateTime::local(local.year(), local.month(), local.day() + 1));
        },
        "siteVisitsOfDayProvider");

const ProviderFamily<FutureProvider<QList<SiteVisit>>, QString> leadVisitsProvider
    = FutureProvider<QList<SiteVisit>>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &leadId) {
            return visitsOfLeadOrNone(ref.watch(siteVisitsStoreProvider), leadId);
        },
        "leadVisitsProvider");

} // namespace lapidor::site_visits
