#pragma once

#include "core/async/clock.h"
#include "core/state/providers.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

namespace lapidor {

class ConnectivityService;

// Wraps the application's root and runs a full synchronisation 500 ms after it is created and
// again whenever the network links change from then on, provided a link is up. Each run is
// waited for at most 15 seconds; failures are only logged. Destroying the widget stops both
// triggers.
class SyncOnStartWidget : public QWidget
{
    Q_OBJECT

public:
    // The container must outlive the widget; the child is shown unchanged.
    SyncOnStartWidget(ProviderContainer &container, QWidget *child, QWidget *parent = nullptr);
    ~SyncOnStartWidget() override;

    QWidget *child() const { return m_child; }

private:
    void startCheck();
    static QCoro::Task<void> runCheck(QPointer<SyncOnStartWidget> self,
        std::shared_ptr<ConnectivityService> connectivity, std::shared_ptr<Clock> clock);

    ProviderContainer &m_container;
    QPointer<QWidget> m_child;
    std::shared_ptr<ConnectivityService> m_connectivity;
    std::shared_ptr<Clock> m_clock;
    TimerHandle m_startTimer;
};

} // namespace lapidor
