#pragma once

#include "core/async/clock.h"
#include "core/state/providers.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace lapidor {

// Whether the backend answers. A request that ended with a socket failure or a time-out makes
// it unreachable; any HTTP answer makes it reachable again. While unreachable a light probe
// asks the backend on the clock: 5 s after the failure, then after twice the last wait, at
// most 60 s apart, and at once when a network link comes back. Until told otherwise the
// backend counts as reachable.
class BackendReachability : public QObject
{
    Q_OBJECT

public:
    // true when the backend gave any HTTP answer.
    using Probe = std::function<QCoro::Task<bool>()>;

    static constexpr Milliseconds firstProbeWait { 5000 };
    static constexpr Milliseconds longestProbeWait { 60000 };

    BackendReachability(std::shared_ptr<Clock> clock, Probe probe, QObject *parent = nullptr);
    ~BackendReachability() override;

    bool isReachable() const { return m_reachable; }

    // A request could not reach the backend; reason is for the log.
    void reportUnreachable(const QString &reason);
    // The backend answered.
    void reportReachable();
    // A network link came up: while unreachable, probe now and start the waits again.
    void linkRestored();

Q_SIGNALS:
    void reachableChanged(bool reachable);

private:
    void scheduleProbe(Milliseconds wait);
    void startProbe();
    static QCoro::Task<void> runProbe(QPointer<BackendReachability> self, Probe probe);

    std::shared_ptr<Clock> m_clock;
    Probe m_probe;
    bool m_reachable = true;
    bool m_probing = false;
    Milliseconds m_nextWait = firstProbeWait; // after the next probe that fails
    TimerHandle m_probeTimer;
};

// A probe by GET of url over network, waited for at most 15 s on the clock; any HTTP answer
// counts, a 404 included (a server need not have a route for it).
QCoro::Task<bool> probeByHttp(
    std::shared_ptr<QNetworkAccessManager> network, QString url, std::shared_ptr<Clock> clock);

// The backend's reachability for the container's life: it is about the server, so sign-out
// does not reset it.
extern const Provider<std::shared_ptr<BackendReachability>> backendReachabilityProvider;

} // namespace lapidor
