#pragma once

#include "core/async/task_registry.h"
#include "core/async/waiter_list.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace lapidor {

namespace detail {
struct Unit
{
    bool operator==(const Unit &) const = default;
};
template<typename T>
using StoredValue = std::conditional_t<std::is_void_v<T>, Unit, T>;
} // namespace detail

// The one result of a running computation that any number of callers await.
// Copies share the same result. Awaiting gives a copy of the value or rethrows the failure.
template<typename T>
class SharedFuture
{
    using Stored = detail::StoredValue<T>;

    struct State
    {
        std::optional<Stored> value;
        std::exception_ptr error;
        bool done = false;
        detail::WaiterList waiters;
        std::vector<std::function<void()>> callbacks;

        void finish()
        {
            done = true;
            // Resume in arrival order; a resumed waiter may add or drop others meanwhile.
            while (auto h = waiters.popFront())
                h.resume();
            auto pending = std::move(callbacks);
            for (auto &cb : pending)
                cb();
        }
    };

public:
    SharedFuture() : m_state(std::make_shared<State>()) {}

    bool isDone() const { return m_state->done; }
    bool hasError() const { return m_state->done && m_state->error; }

    // The value once done without failure; none otherwise.
    const Stored *peek() const
    {
        return m_state->done && !m_state->error ? &*m_state->value : nullptr;
    }

    // Runs cb once the result is there (at once when it already is).
    void onComplete(std::function<void()> cb) const
    {
        if (m_state->done)
            cb();
        else
            m_state->callbacks.push_back(std::move(cb));
    }

    class Awaiter
    {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        bool await_ready() const noexcept { return m_state->done; }
        void await_suspend(std::coroutine_handle<> h) noexcept
        {
            m_node.handle = h;
            m_state->waiters.pushBack(m_node);
        }
        T await_resume() const
        {
            if (m_state->error)
                std::rethrow_exception(m_state->error);
            if constexpr (!std::is_void_v<T>)
                return *m_state->value;
        }

    private:
        std::shared_ptr<State> m_state;
        detail::WaiterNode m_node;
    };

    Awaiter operator co_await() const { return Awaiter(m_state); }

    // A task that completes with this result; handy where a QCoro::Task is expected.
    QCoro::Task<T> wait() const
    {
        const SharedFuture self = *this;
        co_return co_await self;
    }

    // Starts driving task and returns the future of its result.
    static SharedFuture fromTask(QCoro::Task<T> task)
    {
        SharedFuture future;
        drive(std::move(task), future.m_state);
        return future;
    }

private:
    template<typename>
    friend class Completer;

    static QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        const RunningTask running(QStringLiteral("shared result"));
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                state->value.emplace();
            } else {
                state->value.emplace(co_await std::move(task));
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->finish();
    }

    std::shared_ptr<State> m_state;
};

// The writing side of a SharedFuture: complete it once with a value or a failure.
template<typename T>
class Completer
{
public:
    SharedFuture<T> future() const { return m_future; }
    bool isCompleted() const { return m_future.isDone(); }

    template<typename U = T>
        requires(!std::is_void_v<U>)
    void complete(U value)
    {
        if (isCompleted())
            return;
        m_future.m_state->value.emplace(std::move(value));
        m_future.m_state->finish();
    }

    template<typename U = T>
        requires std::is_void_v<U>
    void complete()
    {
        if (isCompleted())
            return;
        m_future.m_state->value.emplace();
        m_future.m_state->finish();
    }

    void completeError(std::exception_ptr error)
    {
        if (isCompleted())
            return;
        m_future.m_state->error = std::move(error);
        m_future.m_state->finish();
    }

private:
    SharedFuture<T> m_future;
};

} // namespace lapidor
