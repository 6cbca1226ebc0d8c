#pragma once

#include "core/async/clock.h"

#include <functional>
#include <memory>

namespace lapidor {

// Runs the last action given once no new one has arrived for the wait.
class Debouncer
{
public:
    Debouncer(std::shared_ptr<Clock> clock, Milliseconds wait)
        : m_clock(std::move(clock)), m_wait(wait)
    {
    }

    void call(std::function<void()> action)
    {
        m_timer = m_clock->singleShot(m_wait, std::move(action));
    }
    void cancel() { m_timer.cancel(); }
    bool isPending() const { return m_timer.isActive(); }

private:
    std::shared_ptr<Clock> m_clock;
    Milliseconds m_wait;
    TimerHandle m_timer;
};

} // namespace lapidor
