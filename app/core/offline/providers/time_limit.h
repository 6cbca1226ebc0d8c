#pragma once

#include "core/async/clock.h"
#include "core/async/shared_future.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

// Waits for task at most `limit` on the clock. The task is not stopped when the time is up:
// it runs on to its end and its result is dropped. A failure within the limit is rethrown.
template <typename T>
QCoro::Task<std::optional<T>> awaitWithin(
    std::shared_ptr<Clock> clock, Milliseconds limit, QCoro::Task<T> task)
{
    const auto result = SharedFuture<T>::fromTask(std::move(task));
    Completer<bool> finished;
    result.onComplete([finished]() mutable { finished.complete(true); });
    TimerHandle timer;
    if (!finished.isCompleted())
        timer = clock->singleShot(limit, [finished]() mutable { finished.complete(false); });
    const bool inTime = co_await finished.future();
    if (!inTime)
        co_return std::nullopt;
    co_return std::optional<T>(co_await result);
}

// The same for a task without a result: false when the time ran out first.
inline QCoro::Task<bool> awaitWithin(
    std::shared_ptr<Clock> clock, Milliseconds limit, QCoro::Task<void> task)
{
    const auto result = SharedFuture<void>::fromTask(std::move(task));
    Completer<bool> finished;
    result.onComplete([finished]() mutable { finished.complete(true); });
    TimerHandle timer;
    if (!finished.isCompleted())
        timer = clock->singleShot(limit, [finished]() mutable { finished.complete(false); });
    const bool inTime = co_await finished.future();
    if (!inTime)
        co_return false;
    co_await result;
    co_return true;
}

} // namespace lapidor
