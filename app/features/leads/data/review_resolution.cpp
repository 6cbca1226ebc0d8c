#include "features/leads/data/review_resolution.h"

#include "core/async/shared_future.h"
#include "core/offline/providers/time_limit.h"

namespace lapidor {

namespace {

// A task cannot carry an exception_ptr as its value: it keeps its own failure as one.
struct Ending
{
    std::exception_ptr failure;
};

// How the work ended; never throws.
QCoro::Task<Ending> endingOf(QCoro::Task<void> work)
{
    try {
        co_await std::move(work);
    } catch (...) {
        co_return Ending { std::current_exception() };
    }
    co_return Ending {};
}

} // namespace

QCoro::Task<bool> resolveReviewMarkWithin(std::shared_ptr<MorningReviewStore> store,
    ReviewMark mark, std::shared_ptr<Clock> clock, Milliseconds limit, LateResolution settled)
{
    const auto outcome = SharedFuture<Ending>::fromTask(endingOf(store->resolve(std::move(mark))));
    const std::optional<Ending> inTime
        = co_await awaitWithin(std::move(clock), limit, outcome.wait());
    if (!inTime) {
        outcome.onComplete([outcome, settled = std::move(settled)] {
            if (settled)
                settled(outcome.peek()->failure);
        });
        co_return false;
    }
    if (inTime->failure)
        std::rethrow_exception(inTime->failure);
    co_return true;
}

} // namespace lapidor
