#include "core/offline/widgets/sync_on_start_widget.h"

#include "core/async/detached.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/time_limit.h"

#include <QLoggingCategory>
#include <QVBoxLayout>

namespace lapidor {

Q_LOGGING_CATEGORY(lcSyncOnStart, "lapidor.sync.start", QtWarningMsg)

namespace {

constexpr Milliseconds startDelay { 500 };
constexpr Milliseconds syncLimit { 15'000 };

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
        m_connectivity = m_container.read(connectivityServiceProvider);
        // The report itself is not used: the check asks for the current links.
        connect(m_connectivity.get(), &ConnectivityService::linksChanged, this,
            [this](const QList<LinkKind> &) { startCheck(); });
        startCheck();
    });
}

SyncOnStartWidget::~SyncOnStartWidget()
{
    m_startTimer.cancel();
}

void SyncOnStartWidget::startCheck()
{
    launchDetached(runCheck(QPointer(this), m_connectivity, m_clock),
        QStringLiteral("start-up synchronisation"));
}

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
    if (!self || !linksCountAsOnline(links))
        co_return;

    std::shared_ptr<SyncService> sync;
    try {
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
