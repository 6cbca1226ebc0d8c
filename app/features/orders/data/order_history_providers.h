#pragma once

#include "core/state/providers.h"
#include "features/orders/data/kp_events_store.h"
#include "features/orders/data/order_versions_store.h"

#include <QList>
#include <QString>

#include <memory>
#include <variant>

namespace lapidor {

// None while nobody is signed in; rebuilt when the signed-in user or the REST client changes.
extern const Provider<std::shared_ptr<OrderVersionsStore>> orderVersionsStoreProvider;

// An order's versions, newest first; empty without a store. Invalidate it after storing one.
extern const ProviderFamily<FutureProvider<QList<OrderVersion>>, QString> orderVersionsProvider;

// Watched by an order's detail screen while it is open: records a version whenever the loaded
// order's estimate changes (never on the first load), without waiting and without telling the
// user; failures are only logged.
extern const ProviderFamily<Provider<std::monostate>, QString> orderVersionRecorderProvider;

// None while nobody is signed in; rebuilt like the versions store.
extern const Provider<std::shared_ptr<KpEventsStore>> kpEventsStoreProvider;

// An order's proposal events, newest first; empty without a store. Invalidate it after every
// recording.
extern const ProviderFamily<FutureProvider<QList<KpEvent>>, QString> kpEventsProvider;

} // namespace lapidor
