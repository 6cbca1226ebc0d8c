#pragma once

#include "core/state/providers.h"
#include "core/utils/date_time.h"
#include "features/leads/domain/lead.h"
#include "features/leads/domain/leads_store.h"

#include <QList>

#include <utility>

namespace lapidor {

// The open leads of the store's recent list; truncated when the server gave 300 leads or more,
// so that some may be missing.
struct OpenLeads
{
    QList<Lead> leads;
    bool truncated = false;

    friend bool operator==(const OpenLeads &, const OpenLeads &) = default;
};

// How many leads the server's list gives at most; a list that long may have been cut short.
inline constexpr int kOpenLeadsReadLimit = 300;

// The open leads; none without a store. Disposed when unwatched; the dashboard's refresh
// invalidates it.
extern const FutureProvider<OpenLeads> openLeadsProvider;

// The cohort funnel of the leads received from `first` up to `second`; an empty funnel without
// a store. Equal ranges share one request; disposed when unwatched.
extern const ProviderFamily<FutureProvider<LeadCohortFunnel>, std::pair<DateTime, DateTime>>
    leadCohortFunnelProvider;

} // namespace lapidor
