/*
 * Offers two reads of the leads store as providers: the open leads and the funnel of a date range.
 * Both watch the store's provider, so a replaced store leads to a new read, and both answer a null
 * store with an empty result instead of a failure.
 */
#include "features/leads/data/lead_forecast_providers.h"

#include "features/leads/data/leads_providers.h"
#include "features/leads/domain/lead_forecast.h"

namespace lapidor {

namespace {

QCoro::Task<OpenLeads> readOpenLeads(std::shared_ptr<LeadsStore> store)
{
    OpenLeads open;
    if (!store)
        co_return open;
    const QList<Lead> recent = co_await store->recent();
    // Measured before the stage filter: 300 listed leads with 40 open ones count as truncated, 299
    // listed leads do not.
    open.truncated = recent.size() >= kOpenLeadsReadLimit;
    for (const Lead &lead : recent)
        if (kOpenLeadStageCodes.contains(leadStageCode(lead.stage)))
            open.leads.append(lead);
    co_return open;
}

QCoro::Task<LeadCohortFunnel> readCohortFunnel(
    std::shared_ptr<LeadsStore> store, DateTime from, DateTime to)
{
    if (!store)
        co_return LeadCohortFunnel {};
    co_return co_await store->cohortFunnel(from, to);
}

} // namespace

const FutureProvider<OpenLeads> openLeadsProvider {
    [](Ref &ref) { return readOpenLeads(ref.watch(leadsStoreProvider)); }, autoDisposeTag,
    "openLeadsProvider"
};

const ProviderFamily<FutureProvider<LeadCohortFunnel>, std::pair<DateTime, DateTime>>
    leadCohortFunnelProvider
    = FutureProvider<LeadCohortFunnel>::autoDisposeFamily<std::pair<DateTime, DateTime>>(
        [](Ref &ref, const std::pair<DateTime, DateTime> &range) {
            return readCohortFunnel(ref.watch(leadsStoreProvider), range.first, range.second);
        },
        "leadCohortFunnelProvider");

} // namespace lapidor
