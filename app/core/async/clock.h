#pragma once

#include "core/utils/date_time.h"

#include <chrono>
#include <coroutine>
#include <functional>
#include <limits>
#include <memory>

namespace lapidor {

using Milliseconds = std::chrono::milliseconds;

namespace detail {
class TimerCore
{
public:
    virtual ~TimerCore() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};
} // namespace detail

// Owns one timer of a Clock: the timer stops when the handle is cancelled or destroyed.
class TimerHandle
{
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<detail::TimerCore> core) : m_core(std::move(core)) {}
    TimerHandle(TimerHandle &&) noexcept = default;
    TimerHandle &operator=(TimerHandle &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_core = std::move(other.m_core);
        }
        return *this;
    }
    TimerHandle(const TimerHandle &) = delete;
    TimerHandle &operator=(const TimerHandle &) = delete;
    ~TimerHandle() { cancel(); }

    void cancel()
    {
        if (auto core = std::move(m_core))
            core->cancel();
    }
    bool isActive() const { return m_core && m_core->isActive(); }

private:
    std::shared_ptr<detail::TimerCore> m_core;
};

// Every wait of the application goes through a Clock, so that tests can replace it with a
// fake one that advances virtual time instead of sleeping.
class Clock
{
public:
    virtual ~Clock() = default;

    // The current local date-time.
    virtual DateTime now() const = 0;
    DateTime nowUtc() const { return now().toUtc(); }

    // Starts a timer; callback runs on the owning thread's event loop. Any non-negative
    // interval is kept whole (negative ones count as 0).
    [[nodiscard]] virtual TimerHandle startTimer(Milliseconds interval, bool periodic,
                                                 std::function<void()> callback) = 0;

    [[nodiscard]] TimerHandle singleShot(Milliseconds delay, std::function<void()> callback)
    {
        return startTimer(delay, false, std::move(callback));
    }
    [[nodiscard]] TimerHandle periodic(Milliseconds interval, std::function<void()> callback)
    {
        return startTimer(interval, true, std::move(callback));
    }

    class DelayAwaiter
    {
    public:
        DelayAwaiter(Clock &clock, Milliseconds delay) : m_clock(clock), m_delay(delay) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h)
        {
            m_timer = m_clock.singleShot(m_delay, [h] { h.resume(); });
        }
        void await_resume() const noexcept {}

    private:
        Clock &m_clock;
        Milliseconds m_delay;
        TimerHandle m_timer; // dies with the waiting frame, which cancels the timer
    };

    // co_await clock.delay(500ms): resumes after the delay (always suspends, even for 0).
    DelayAwaiter delay(Milliseconds delay) { return DelayAwaiter(*this, delay); }

    // The process-wide real clock.
    static std::shared_ptr<Clock> system();
};

// Real time: QTimer and the system's date-time.
class SystemClock final : public Clock
{
public:
    // A QTimer counts in int milliseconds (about 24.8 days).
    static constexpr Milliseconds longestQtTimerWait { std::numeric_limits<int>::max() };

    // Waits longer than longestWait run as a chain of shorter ones (tests shorten it).
    explicit SystemClock(Milliseconds longestWait = longestQtTimerWait);

    DateTime now() const override;
    TimerHandle startTimer(Milliseconds interval, bool periodic,
                           std::function<void()> callback) override;

private:
    Milliseconds m_longestWait;
};

} // namespace lapidor
