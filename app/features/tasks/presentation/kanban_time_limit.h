#pragma once

#include "core/async/clock.h"
#include "core/async/shared_future.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

namespace lapidor {

// The board's wait for a write ran out; the write itself goes on.
class KanbanTimeLimitExceeded : public std::runtime_error
{
public:
    KanbanTimeLimitExceeded()
        : std::runtime_error("kanban write time limit exceeded")
    { }
};

// Waits for work at most limit on the clock. The work is not cancelled when the time runs
// out: it runs to its end by itself (a request already sent may still be stored).
inline QCoro::Task<void> kanbanWithinLimit(
    std::shared_ptr<Clock> clock, QCoro::Task<void> work, Milliseconds limit)
{
    const SharedFuture<void> result = SharedFuture<void>::fromTask(std::move(work));
    Completer<void> first;
    result.onComplete([first]() mutable { first.complete(); });
    const TimerHandle timer = clock->singleShot(limit, [first]() mutable { first.complete(); });
    co_await first.future();
    if (!result.isDone())
        throw KanbanTimeLimitExceeded();
    co_await result;
}

} // namespace lapidor
