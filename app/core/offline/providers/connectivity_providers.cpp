/*
 * Works out whether to go to the server, and builds the providers around that answer. Link reports
 * and the backend's reachability feed it: a change of either invalidates isOnlineProvider, and the
 * next evaluation takes the links' part from a shared memo while that is fresh. Link reports also
 * drive the backend probe and the raw status stream, while the sync service and the pending count
 * follow the database. Signal connections made here are cut in onDispose, so a rebuilt provider
 * does not react twice.
 */
#include "core/offline/providers/connectivity_providers.h"

#include "core/offline/providers/time_limit.h"
#include "core/platform/desktop_connectivity_service.h"

#include <QLoggingCategory>
#include <QPointer>

namespace lapidor {

Q_LOGGING_CATEGORY(lcConnectivityState, "lapidor.connectivity", QtWarningMsg)

namespace {

constexpr Milliseconds onlineQueryLimit { 5000 };
constexpr qint64 memoLifetimeMs = 1000;

} // namespace

bool linksCountAsOnline(const QList<LinkKind> &links)
{
    // An empty report counts as offline, as does one of None alone; one real link among several is
    // enough.
    for (const LinkKind link : links) {
        if (link != LinkKind::None)
            return true;
    }
    return false;
}

std::shared_ptr<ConnectivityService> makeDesktopConnectivityService()
{
    return std::make_shared<DesktopConnectivityService>();
}

std::shared_ptr<SyncService> buildSyncService(Ref &ref)
{
    auto database = ref.watch(appDatabaseProvider);
    const QString tenantId = ref.watch(currentTenantIdProvider).value_or(QString());
    auto api = ref.watch(backendApiClientProvider);
    auto service = std::make_shared<SyncService>(std::move(database), tenantId, std::move(api));
    // A run of the session this service belonged to must not go on writing.
    std::weak_ptr<SyncService> weak = service;
    // Held weakly, so this callback does not keep the service alive; cancel() is called only if it
    // still exists at disposal.
    ref.onDispose([weak] {
        if (auto alive = weak.lock())
            alive->cancel();
    });
    return service;
}

QCoro::Task<bool> evaluateOnline(Ref &ref)
{
    auto service = ref.watch(connectivityServiceProvider);
    auto reachability = ref.watch(backendReachabilityProvider);
    auto memo = ref.read(onlineMemoProvider);
    auto clock = ref.read(clockProvider);
    // Read for its effect, with the value dropped: it connects the link reports to the backend
    // probe.
    ref.read(reachabilityFollowsLinksProvider);
    // The coroutine frame keeps only the reference ref, so this copy serves what runs later: the
    // signal functors and the code after the co_await.
    const Ref self = ref;

    // A change of the links makes the value out of date; the memo would hide that.
    const QMetaObject::Connection linksConnection = QObject::connect(service.get(),
        &ConnectivityService::linksChanged, service.get(), [self, memo](const QList<LinkKind> &) {
            if (!self.mounted())
                return;
            memo->clear();
            Ref(self).invalidateSelf();
        });
    // The memo keeps only the links' part: the backend's answer is read afresh.
    const QMetaObject::Connection reachabilityConnection = QObject::connect(reachability.get(),
        &BackendReachability::reachableChanged, reachability.get(), [self](bool) {
            if (self.mounted())
                Ref(self).invalidateSelf();
        });
    ref.onDispose([linksConnection, reachabilityConnection] {
        QObject::disconnect(linksConnection);
        QObject::disconnect(reachabilityConnection);
    });

    const DateTime startedAt = clock->now();
    bool linksUp = false;
    // The memo's time is the start of its query, not the end: one begun at 0 ms and answered at
    // 300 ms serves evaluations that start before 1000 ms. A query that used up its 5000 ms limit
    // is already stale when stored.
    if (memo->online && memo->at && startedAt.differenceMilliseconds(*memo->at) < memoLifetimeMs) {
        linksUp = *memo->online;
    } else {
        // A timeout gives none and counts as offline, but a query that fails within the limit
        // throws out of here and leaves the memo as it was.
        const std::optional<QList<LinkKind>> links
            = co_await awaitWithin(clock, onlineQueryLimit, service->checkConnectivity());
        if (!links)
            qCWarning(lcConnectivityState) << "Connectivity query timed out; counting as offline";
        linksUp = links && linksCountAsOnline(*links);
        // A late answer must not refill the memo once this evaluation is disposed.
        if (self.mounted()) {
            memo->online = linksUp;
            memo->at = startedAt;
        }
    }
    // Reachability is read after the wait, so a change during the query counts, also when the
    // links value came from the memo.
    co_return linksUp && reachability->isReachable();
}

bool followLinksWithReachability(Ref &ref)
{
    auto service = ref.watch(connectivityServiceProvider);
    auto reachability = ref.watch(backendReachabilityProvider);
    const std::weak_ptr<BackendReachability> weak = reachability;
    // The reachability object outlives no provider that holds it: the functor holds it weakly.
    const QMetaObject::Connection connection = QObject::connect(service.get(),
        &ConnectivityService::linksChanged, service.get(), [weak](const QList<LinkKind> &links) {
            // Only a report with a link asks for a probe; a loss of links does not.
            if (!linksCountAsOnline(links))
                return;
            if (auto alive = weak.lock())
                alive->linkRestored();
        });
    ref.onDispose([connection] { QObject::disconnect(connection); });
    return true;
}

Stream<QList<LinkKind>> connectivityStatusStream(Ref &ref)
{
    auto service = ref.watch(connectivityServiceProvider);
    StreamController<QList<LinkKind>> controller;
    const QMetaObject::Connection connection
        = QObject::connect(service.get(), &ConnectivityService::linksChanged, service.get(),
            [controller](const QList<LinkKind> &links) { controller.add(links); });
    ref.onDispose([connection, controller] {
        // Disconnected first, so that no report is added to a closed controller.
        QObject::disconnect(connection);
        controller.close();
    });
    // The controller lives in the connection's functor and in the disposal callback.
    return controller.stream().distinct();
}

Stream<int> pendingSyncCountStream(Ref &ref)
{
    return ref.watch(appDatabaseProvider)->watchPendingCount();
}

} // namespace lapidor

namespace lapidor {

const Provider<std::shared_ptr<OnlineMemo>> onlineMemoProvider {
    [](Ref &) { return std::make_shared<OnlineMemo>(); }, "onlineMemoProvider"
};

const Provider<std::shared_ptr<ConnectivityService>> connectivityServiceProvider {
    [](Ref &) { return makeDesktopConnectivityService(); }, "connectivityServiceProvider"
};

const Provider<std::shared_ptr<SyncService>> syncServiceProvider {
    [](Ref &ref) { return buildSyncService(ref); }, "syncServiceProvider"
};

const Provider<bool> reachabilityFollowsLinksProvider {
    [](Ref &ref) { return followLinksWithReachability(ref); }, "reachabilityFollowsLinksProvider"
};

const FutureProvider<bool> isOnlineProvider { [](Ref &ref) { return evaluateOnline(ref); },
    "isOnlineProvider" };

const StreamProvider<QList<LinkKind>> connectivityStatusProvider {
    [](Ref &ref) { return connectivityStatusStream(ref); }, "connectivityStatusProvider"
};

const StreamProvider<int> pendingSyncCountProvider {
    [](Ref &ref) { return pendingSyncCountStream(ref); }, "pendingSyncCountProvider"
};

} // namespace lapidor
