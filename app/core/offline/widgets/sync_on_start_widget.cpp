/*
 * Turns a delayed start, link changes, a returning backend, session changes and a periodic timer
 * into runs of one check. The triggers are connected only when the start timer fires, and they
 * lead to startCheck, which launches a detached coroutine. That coroutine asks for the links, then
 * tests widget, session, links and backend before it synchronises. m_tenantId ties the parts
 * together: it gates the checks and follows the session that the period timer belongs to.
 */
#include "core/offline/widgets/sync_on_start_widget.h"

#include "core/async/detached.h"
#include "core/network/backend_reachability.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/time_limit.h"

#include <QLoggingCategory>
#include <QVBoxLayout>

namespace lapidor {

Q_LOGGING_CATEGORY(lcSyncOnStart, "lapidor.sync.start", QtWarningMsg)

namespace {

constexpr Milliseconds syncLimit { 15'000 };

bool hasOrganisation(const std::optional<QString> &tenantId)
{
    // An empty id counts as no organisation, the same as a missing one.
    return tenantId && !tenantId->isEmpty();
}

} // namespace

SyncOnStartWidget::SyncOnStartWidget(ProviderContainer &container, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_child(child)
    , m_clock(container.read(clockProvider))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);

    // The platform's connectivity is first asked for then: loading its backend costs the
    // first frame time, and the first check asks for the current links anyway.
    m_startTimer = m_clock->singleShot(startDelay, [this] {
        m_startTimer = TimerHandle();
        startTriggers();
    });
}

SyncOnStartWidget::~SyncOnStartWidget()
{
    // The timer and session callbacks capture this, so they are ended here; the signal connections
    // end with the widget, their context object.
    m_startTimer.cancel();
    m_periodTimer.cancel();
    m_session.close();
}

void SyncOnStartWidget::startTriggers()
{
    m_connectivity = m_container.read(connectivityServiceProvider);
    m_reachability = m_container.read(backendReachabilityProvider);
    m_container.read(reachabilityFollowsLinksProvider);
    // The report itself is not used: the check asks for the current links.
    connect(m_connectivity.get(), &ConnectivityService::linksChanged, this,
        [this](const QList<LinkKind> &) { startCheck(); });
    connect(
        m_reachability.get(), &BackendReachability::reachableChanged, this, [this](bool reachable) {
            if (reachable)
                startCheck();
        });
    m_session = m_container.listen(
        currentTenantIdProvider, [this](const std::optional<QString> &tenantId) {
            // Not inside the session's change: the run reads providers that follow it.
            if (sessionChanged(tenantId))
                QMetaObject::invokeMethod(
                    this, &SyncOnStartWidget::startCheck, Qt::QueuedConnection);
        });
    // Read after the subscription is in place, so a session that begins in between is not missed.
    // If the listener has already reported this id, sessionChanged finds it equal to m_tenantId
    // and no second check starts.
    if (sessionChanged(m_container.read(currentTenantIdProvider)))
        startCheck();
}

bool SyncOnStartWidget::sessionChanged(const std::optional<QString> &tenantId)
{
    // Ids are compared after this step: a change from no value to an empty id is no change.
    const std::optional<QString> next = hasOrganisation(tenantId) ? tenantId : std::nullopt;
    if (next == m_tenantId)
        return false;
    m_tenantId = next;
    if (!next) {
        // Signed out: the session's service is cancelled with it; nothing runs until the next.
        m_periodTimer.cancel();
        return false;
    }
    m_periodTimer = m_clock->periodic(syncPeriod, [this] { startCheck(); });
    return true;
}

bool SyncOnStartWidget::signedIn() const
{
    return m_tenantId.has_value();
}

void SyncOnStartWidget::startCheck()
{
    if (!signedIn())
        return;
    // The coroutine holds its own references to connectivity and clock, so both last through a
    // wait that outlives the widget.
    launchDetached(runCheck(QPointer(this), m_connectivity, m_clock),
        QStringLiteral("automatic synchronisation"));
}

// Static, with the widget passed as a QPointer: the widget may be destroyed during a co_await, so
// self is tested again after the connectivity query and not used after the synchronisation.
QCoro::Task<void> SyncOnStartWidget::runCheck(QPointer<SyncOnStartWidget> self,
    std::shared_ptr<ConnectivityService> connectivity, std::shared_ptr<Clock> clock)
{
    if (!self)
        co_return;
    QList<LinkKind> links;
    try {
        links = co_await connectivity->checkConnectivity();
    } catch (const std::exception &e) {
        qCWarning(lcSyncOnStart) << "Connectivity query failed; no synchronisation:" << e.what();
        co_return;
    } catch (...) {
        qCWarning(lcSyncOnStart) << "Connectivity query failed; no synchronisation";
        co_return;
    }
    // The probe brings the backend back and that starts the run.
    if (!self || !self->signedIn() || !linksCountAsOnline(links)
        || !self->m_reachability->isReachable())
        co_return;

    std::shared_ptr<SyncService> sync;
    try {
        // The local pointer keeps the service alive while fullSync is awaited, even if the widget
        // goes meanwhile.
        sync = self->m_container.read(syncServiceProvider);
        const auto result = co_await awaitWithin(clock, syncLimit, sync->fullSync());
        if (!result)
            qCCritical(lcSyncOnStart) << "Synchronisation did not finish within 15 seconds";
    } catch (const std::exception &e) {
        qCCritical(lcSyncOnStart) << "Synchronisation failed:" << e.what();
    } catch (...) {
        qCCritical(lcSyncOnStart) << "Synchronisation failed";
    }
}

} // namespace lapidor
