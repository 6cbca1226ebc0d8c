/*
 * Implements real-time timers on QTimer, splitting waits too long for one QTimer into steps.
 * startTimer() creates a shared core, starts it and returns the handle that owns it. Each timeout
 * either starts the next step or, once nothing remains, runs the callback. Cancelling drops the
 * QTimer, so a cancelled core does not fire again.
 */
#include "core/async/clock.h"

#include <QTimer>

#include <algorithm>

namespace lapidor {

namespace {

class QtTimerCore final : public detail::TimerCore, public std::enable_shared_from_this<QtTimerCore>
{
public:
    QtTimerCore(bool periodic, Milliseconds longestWait, std::function<void()> callback)
        : m_periodic(periodic)
        , m_longestWait(longestWait)
        , m_callback(std::move(callback))
    {
    }

    void start(Milliseconds interval)
    {
        m_interval = std::max(Milliseconds(0), interval);
        m_timer = std::make_unique<QTimer>();
        // A short periodic timer repeats by itself; a chained one is re-armed after each firing.
        m_timer->setSingleShot(!m_periodic || m_interval > m_longestWait);
        m_timer->setTimerType(Qt::PreciseTimer);
        // The connection holds only a weak reference, so the handle alone decides how long the
        // core lives. shared_from_this() needs a shared_ptr owner to exist before start() is
        // called.
        std::weak_ptr<QtTimerCore> weak = shared_from_this();
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [weak] {
            if (auto self = weak.lock())
                self->onTimeout();
        });
        arm();
    }

    void cancel() override
    {
        m_active = false;
        if (m_timer) {
            m_timer->stop();
            // While its timeout is being delivered the QTimer must outlive this call.
            if (m_firing)
                m_timer.release()->deleteLater();
            else
                m_timer.reset();
        }
    }

    bool isActive() const override { return m_active; }

private:
    void arm()
    {
        m_remaining = m_interval;
        startStep();
    }

    void startStep()
    {
        // With a 25 ms interval and a longest wait of 10 ms, the steps are 10, 10 and 5 ms, and
        // the callback runs after the third.
        const Milliseconds step = std::min(m_remaining, m_longestWait);
        m_remaining -= step;
        m_timer->start(static_cast<int>(step.count()));
    }

    void onTimeout()
    {
        if (!m_active)
            return;
        if (m_remaining.count() > 0) {
            startStep();
            return;
        }
        // Re-armed before the callback runs, so the callback's own duration is not added to the
        // period and a cancel from inside it stops the new wait.
        if (m_periodic && m_timer->isSingleShot())
            arm();
        fire();
    }

    void fire()
    {
        if (!m_active)
            return;
        // Declared before the reset guard, so it is released after it: the guard still writes
        // m_firing into a live core.
        auto keep = shared_from_this();
        m_firing = true;
        struct Reset { bool &flag; ~Reset() { flag = false; } } reset{m_firing};
        if (m_periodic) {
            auto callback = m_callback;
            callback();
        } else {
            // Cleared first, so the timer already reads as inactive inside its own callback.
            m_active = false;
            // The callback may destroy the handle (and so this core's last owner): run a copy.
            auto callback = std::move(m_callback);
            callback();
        }
    }

    bool m_periodic;
    Milliseconds m_longestWait;
    Milliseconds m_interval { 0 };
    // Of the current wait, what is left after the running step.
    Milliseconds m_remaining { 0 };
    bool m_active = true;
    bool m_firing = false;
    std::function<void()> m_callback;
    std::unique_ptr<QTimer> m_timer;
};

} // namespace

// The lower bound of 1 ms makes every step shorten the remaining wait; the upper bound keeps a
// step within the int QTimer takes.
SystemClock::SystemClock(Milliseconds longestWait)
    : m_longestWait(std::clamp(longestWait, Milliseconds(1), longestQtTimerWait))
{ }

DateTime SystemClock::now() const
{
    return DateTime::now();
}

TimerHandle SystemClock::startTimer(Milliseconds interval, bool periodic,
                                    std::function<void()> callback)
{
    auto core = std::make_shared<QtTimerCore>(periodic, m_longestWait, std::move(callback));
    core->start(interval);
    return TimerHandle(core);
}

std::shared_ptr<Clock> Clock::system()
{
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace lapidor
