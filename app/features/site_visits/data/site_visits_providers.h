#pragma once

#include "core/state/providers.h"
#include "features/site_visits/data/site_visits_store.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace lapidor {
struct AuthState;
}

namespace lapidor::site_visits {

// The signed-in user's id, the one part of the session the visit stores follow.
std::optional<QString> visitsUserId(const AuthState &state);

// The store of the signed-in user, none while nobody is signed in; rebuilt when the user's id
// changes. Kept while unwatched.
extern const Provider<std::shared_ptr<SiteVisitsStore>> siteVisitsStoreProvider;

// Visits planned in [from, to); empty without a store.
extern const ProviderFamily<FutureProvider<QList<SiteVisit>>, std::pair<DateTime, DateTime>>
    siteVisitsBetweenProvider;
// Visits of the local date of the key, from its midnight to the next date's.
extern const ProviderFamily<FutureProvider<QList<SiteVisit>>, DateTime> siteVisitsOfDayProvider;
// A lead's visits, earliest first.
extern const ProviderFamily<FutureProvider<QList<SiteVisit>>, QString> leadVisitsProvider;

} // namespace lapidor::site_visits
