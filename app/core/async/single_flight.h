#pragma once

#include "core/async/shared_future.h"

#include <memory>

namespace lapidor {

// One running computation shared by every caller that arrives while it runs; the next call
// after it finished starts a new one.
template<typename T>
class SingleFlight
{
public:
    SingleFlight() = default;
    SingleFlight(const SingleFlight &) = delete;
    SingleFlight &operator=(const SingleFlight &) = delete;

    bool isRunning() const { return m_inFlight != nullptr; }

    // start() returns a QCoro::Task<T>; it is called only when nothing runs.
    template<typename Start>
    QCoro::Task<T> run(Start start)
    {
        co_return co_await join(std::move(start));
    }

    // The future of the running computation, starting it when none runs.
    template<typename Start>
    SharedFuture<T> join(Start start)
    {
        if (m_inFlight)
            return *m_inFlight;
        // start may be a coroutine lambda: its captures must outlive the task it returns.
        auto held = std::make_shared<Start>(std::move(start));
        auto future = SharedFuture<T>::fromTask(invokeHeld(held));
        if (future.isDone())
            return future;
        m_inFlight = std::make_shared<SharedFuture<T>>(future);
        std::weak_ptr<SharedFuture<T>> weak = m_inFlight;
        std::weak_ptr<char> alive = m_alive;
        future.onComplete([this, weak, alive] {
            // Clear only our own entry, and only while this object still exists.
            if (!alive.expired() && m_inFlight && m_inFlight == weak.lock())
                m_inFlight.reset();
        });
        return future;
    }

private:
    template<typename Start>
    static QCoro::Task<T> invokeHeld(std::shared_ptr<Start> start)
    {
        co_return co_await (*start)();
    }

    std::shared_ptr<SharedFuture<T>> m_inFlight;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace lapidor
