#pragma once

#include "core/state/providers.h"
#include "features/leads/data/lead_activity_feed.h"
#include "features/leads/data/lead_activity_store.h"
#include "features/leads/data/lead_sla_store.h"
#include "features/leads/domain/leads_store.h"

#include <QList>

#include <memory>

namespace lapidor {

// The store while a user is signed in, none otherwise; a new one for each user.
extern const Provider<std::shared_ptr<LeadsStore>> leadsStoreProvider;

// recent() of the store; empty without one. Disposed when unwatched; writers invalidate it.
extern const FutureProvider<QList<Lead>> leadsProvider;

// touchedSince(key) of the store; empty without one.
extern const ProviderFamily<FutureProvider<QList<Lead>>, DateTime> leadsTouchedSinceProvider;

// The first-touch settings store while a user is signed in, none otherwise.
extern const Provider<std::shared_ptr<LeadSlaStore>> leadSlaStoreProvider;

// The settings; the default without a store. Disposed when unwatched; a save invalidates it.
extern const FutureProvider<LeadSlaSettings> leadSlaSettingsProvider;

// The first-touch recorder for the signed-in user, none otherwise.
extern const Provider<std::shared_ptr<LeadTouchStore>> leadTouchStoreProvider;

// The activity store of the signed-in user, none otherwise; made anew when the user or his
// head flag changes.
extern const Provider<std::shared_ptr<LeadActivityStore>> leadActivityStoreProvider;

// The feed of a lead or of a customer's leads with their messages and tasks. A failure to read
// the leads fails the value; failed messages or tasks only mark the feed incomplete.
extern const ProviderFamily<FutureProvider<ActivityFeedValue>, FeedScope> activityFeedProvider;

} // namespace lapidor
