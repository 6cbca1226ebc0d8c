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
    ref.onDispose([weak] {
        if (auto alive = weak.lock())
            alive->cancel();
    });
    return service;
}

QCoro::Task<bool> evaluateOnline(Ref &ref)
{
    auto service = ref.watch(connectivityServiceProvider);
    auto memo = ref.read(onlineMemoProvider);
    auto clock = ref.read(clockProvider);
    const Ref self = ref;

    // A change of the links makes the value out of date; the memo would hide that.
    const QMetaObject::Connection connection = QObject::connect(service.get(),
        &ConnectivityService::linksChanged, service.get(), [self, memo](const QList<LinkKind> &) {
            if (!self.mounted())
                return;
            memo->clear();
            Ref(self).invalidateSelf();
        });
    ref.onDispose([connection] { QObject::disconnect(connection); });

    const DateTime startedAt = clock->now();
    if (memo->online && memo->at && startedAt.differenceMilliseconds(*memo->at) < memoLifetimeMs)
        co_return bool(*memo->online);

    const std::optional<QList<LinkKind>> links
        = co_await awaitWithin(clock, onlineQueryLimit, service->checkConnectivity());
    if (!links)
        qCWarning(lcConnectivityState) << "Connectivity query timed out; counting as offline";
    const bool online = links && linksCountAsOnline(*links);
    if (self.mounted()) {
        memo->online = online;
        memo->at = startedAt;
    }
    co_return online;
}

Stream<QList<LinkKind>> connectivityStatusStream(Ref &ref)
{
    auto service = ref.watch(connectivityServiceProvider);
    StreamController<QList<LinkKind>> controller;
    const QMetaObject::Connection connection
        = QObject::connect(service.get(), &ConnectivityService::linksChanged, service.get(),
            [controller](const QList<LinkKind> &links) { controller.add(links); });
    ref.onDispose([connection, controller] {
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

const FutureProvider<bool> isOnlineProvider { [](Ref &ref) { return evaluateOnline(ref); },
    "isOnlineProvider" };

const StreamProvider<QList<LinkKind>> connectivityStatusProvider {
    [](Ref &ref) { return connectivityStatusStream(ref); }, "connectivityStatusProvider"
};

const StreamProvider<int> pendingSyncCountProvider {
    [](Ref &ref) { return pendingSyncCountStream(ref); }, "pendingSyncCountProvider"
};

} // namespace lapidor
