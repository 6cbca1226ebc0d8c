#include "core/async/clock.h"

#include <QTimer>

namespace lapidor {

namespace {

class QtTimerCore final : public detail::TimerCore, public std::enable_shared_from_this<QtTimerCore>
{
public:
    QtTimerCore(bool periodic, std::function<void()> callback)
        : m_periodic(periodic), m_callback(std::move(callback))
    {
    }

    void start(Milliseconds interval)
    {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(!m_periodic);
        m_timer->setTimerType(Qt::PreciseTimer);
        std::weak_ptr<QtTimerCore> weak = shared_from_this();
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [weak] {
            if (auto self = weak.lock())
                self->fire();
        });
        m_timer->start(std::max<qint64>(0, interval.count()));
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
    void fire()
    {
        if (!m_active)
            return;
        auto keep = shared_from_this();
        m_firing = true;
        struct Reset { bool &flag; ~Reset() { flag = false; } } reset{m_firing};
        if (m_periodic) {
            auto callback = m_callback;
            callback();
        } else {
            m_active = false;
            // The callback may destroy the handle (and so this core's last owner): run a copy.
            auto callback = std::move(m_callback);
            callback();
        }
    }

    bool m_periodic;
    bool m_active = true;
    bool m_firing = false;
    std::function<void()> m_callback;
    std::unique_ptr<QTimer> m_timer;
};

} // namespace

DateTime SystemClock::now() const
{
    return DateTime::now();
}

TimerHandle SystemClock::startTimer(Milliseconds interval, bool periodic,
                                    std::function<void()> callback)
{
    auto core = std::make_shared<QtTimerCore>(periodic, std::move(callback));
    core->start(interval);
    return TimerHandle(core);
}

std::shared_ptr<Clock> Clock::system()
{
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace lapidor
