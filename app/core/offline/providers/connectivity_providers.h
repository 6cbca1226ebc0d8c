#pragma once

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/backend_reachability.h"
#include "core/offline/providers/database_providers.h"
#include "core/offline/sync/sync_service.h"
#include "core/platform/connectivity_service.h"
#include "core/state/providers.h"
#include "core/utils/date_time.h"

#include <QList>

#include <memory>
#include <optional>

namespace lapidor {

// Whether a report of network links counts as online: any link other than none.
bool linksCountAsOnline(const QList<LinkKind> &links);

// The last links value of isOnlineProvider (whether a link was up) and when its evaluation began;
// spares a connectivity query within a second of the last one. Sign-out clears it.
struct OnlineMemo
{
    std::optional<bool> online;
    std::optional<DateTime> at;

    void clear()
    {
        online.reset();
        at.reset();
    }
};

// One memo per container (the application has one container).
extern const Provider<std::shared_ptr<OnlineMemo>> onlineMemoProvider;

// The platform's connectivity; tests override it.
std::shared_ptr<ConnectivityService> makeDesktopConnectivityService();
extern const Provider<std::shared_ptr<ConnectivityService>> connectivityServiceProvider;

// The current organisation's synchronisation; a new service whenever the database, the
// organisation or the REST client changes. The replaced service is cancelled.
std::shared_ptr<SyncService> buildSyncService(Ref &ref);
extern const Provider<std::shared_ptr<SyncService>> syncServiceProvider;

// Makes the backend's reachability probe at once whenever the links come up. Read once (by
// isOnlineProvider and by the synchronisation triggers); kept with the container.
bool followLinksWithReachability(Ref &ref);
extern const Provider<bool> reachabilityFollowsLinksProvider;

// Whether to go to the server: a link is up (any link counts) and the backend is not known to
// be unreachable. A links query slower than 5 seconds counts as offline. Re-evaluated when
// the links or the backend's reachability change.
QCoro::Task<bool> evaluateOnline(Ref &ref);
extern const FutureProvider<bool> isOnlineProvider;

// The online flag of a server-first repository: the connectivity value once there is one;
// while it loads or has failed the machine counts as online.
inline bool onlineOrUnknown(const AsyncValue<bool> &online)
{
    if (online.hasError())
        return true;
    const bool *value = online.valueOrNull();
    return value ? *value : true;
}

// The raw link reports as they change, a report equal to the previous one left out.
Stream<QList<LinkKind>> connectivityStatusStream(Ref &ref);
extern const StreamProvider<QList<LinkKind>> connectivityStatusProvider;

// The number of queued operations not yet sent, over the current database.
Stream<int> pendingSyncCountStream(Ref &ref);
extern const StreamProvider<int> pendingSyncCountProvider;

} // namespace lapidor
