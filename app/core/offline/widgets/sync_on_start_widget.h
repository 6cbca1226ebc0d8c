#pragma once

#include "core/async/clock.h"
#include "core/state/providers.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

namespace lapidor {

class BackendReachability;
class ConnectivityService;

// Wraps the application's root and runs the full synchronisation by itself while a session
// with an organisation exists: at sign-in (or 500 ms after start when the session is already
// there), when the backend becomes reachable again, when the network links change, and every
// 5 minutes. Never before a session exists. A run needs a link up and a reachable backend;
// triggers that come while one runs join it (SyncService::fullSync). Each run is waited for
// at most 15 seconds; failures are only logged. Sign-out stops the period; destroying the
// widget stops every trigger.
class SyncOnStartWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr Milliseconds startDelay { 500 };
    static constexpr Milliseconds syncPeriod { 5 * 60 * 1000 };

    // The container must outlive the widget; the child is shown unchanged.
    SyncOnStartWidget(ProviderContainer &container, QWidget *child, QWidget *parent = nullptr);
    ~SyncOnStartWidget() override;

    QWidget *child() const { return m_child; }

private:
    void startTriggers();
    // Follows the session; true when a session began and a run is due.
    bool sessionChanged(const std::optional<QString> &tenantId);
    bool signedIn() const;
    void startCheck();
    static QCoro::Task<void> runCheck(QPointer<SyncOnStartWidget> self,
        std::shared_ptr<ConnectivityService> connectivity, std::shared_ptr<Clock> clock);

    ProviderContainer &m_container;
    QPointer<QWidget> m_child;
    std::shared_ptr<ConnectivityService> m_connectivity;
    std::shared_ptr<BackendReachability> m_reachability;
    std::shared_ptr<Clock> m_clock;
    TimerHandle m_startTimer;
    TimerHandle m_periodTimer;
    ProviderSubscription m_session;
    std::optional<QString> m_tenantId;
};

} // namespace lapidor
