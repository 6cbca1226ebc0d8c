#pragma once

#include "core/async/waiter_list.h"

#include <qcoro/qcorotask.h>

#include <type_traits>
#include <utility>

namespace lapidor {

// A FIFO lock for coroutines on one thread: waiters get the lock in the order they asked.
// It orders tasks; it never blocks the thread. Not re-entrant.
class AsyncMutex
{
public:
    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex &) = delete;
    AsyncMutex &operator=(const AsyncMutex &) = delete;

    class LockAwaiter
    {
    public:
        explicit LockAwaiter(AsyncMutex &mutex) : m_mutex(mutex) {}
        bool await_ready() noexcept
        {
            if (m_mutex.m_locked)
                return false;
            m_mutex.m_locked = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> h) noexcept
        {
            m_node.handle = h;
            m_mutex.m_waiters.pushBack(m_node);
        }
        // A resumed waiter already owns the lock: unlock() hands it over.
        void await_resume() noexcept {}

    private:
        AsyncMutex &m_mutex;
        detail::WaiterNode m_node;
    };

    // co_await lock(); ... unlock();  Prefer withLock, which cannot forget the unlock.
    [[nodiscard]] LockAwaiter lock() { return LockAwaiter(*this); }

    // Hands the lock to the next waiter (resumed right away), or frees it.
    void unlock()
    {
        if (auto next = m_waiters.popFront()) {
            next.resume(); // m_locked stays true: ownership moves to the waiter
            return;
        }
        m_locked = false;
    }

    bool isLocked() const { return m_locked; }

    // Runs action() (which returns a QCoro::Task) once every earlier holder is done, and
    // passes on its result or its failure. A failing holder never blocks the queue.
    template<typename Action>
    auto withLock(Action action) -> std::invoke_result_t<Action>
    {
        co_await lock();
        Unlocker unlocker{this};
        co_return co_await action();
    }

private:
    struct Unlocker
    {
        AsyncMutex *mutex;
        ~Unlocker() { mutex->unlock(); }
    };

    bool m_locked = false;
    detail::WaiterList m_waiters;
};

} // namespace lapidor
