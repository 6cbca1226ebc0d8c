#pragma once

#include "core/async/job_outcome.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace lapidor {

namespace detail {

// Starts job on a thread of the program's pool; done() then runs on the application's thread.
void startOnWorker(std::function<void()> job, std::function<void()> done);

template <class R, class F> class WorkerAwaiter
{
public:
    explicit WorkerAwaiter(F job)
        : m_job(std::move(job))
        , m_outcome(std::make_shared<JobOutcome<R>>())
    { }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        startOnWorker(
            [job = std::move(m_job), outcome = m_outcome]() mutable { outcome->run(job); },
            [waiter] { waiter.resume(); });
    }
    R await_resume() { return m_outcome->take(); }

private:
    F m_job;
    std::shared_ptr<JobOutcome<R>> m_outcome;
};

} // namespace detail

// Runs job() on a worker thread and resumes the awaiting coroutine on the application's thread
// with its result or its exception: for work that would hold the UI thread longer than a frame
// (decoding a large answer, reading a cache file, building a document). The job touches no
// object of the UI thread; what it captures is destroyed on the worker.
template <class F> QCoro::Task<std::invoke_result_t<F &>> onWorker(F job)
{
    using R = std::invoke_result_t<F &>;
    if constexpr (std::is_void_v<R>)
        co_await detail::WorkerAwaiter<R, F>(std::move(job));
    else
        co_return co_await detail::WorkerAwaiter<R, F>(std::move(job));
}

// Starts job on the workers' pool with no one awaiting it, for work that reports back by itself
// (a decoded picture through its watcher). Qt's global pool is left to the painter, which waits
// on its threads for large fills.
void startOnWorkerPool(std::function<void()> job);

// Threads of the workers' pool running a job now (whether awaited or not): with
// unfinishedWorkerJobs, lets benches wait until the work a step left behind is over.
int busyWorkers();

// Worker jobs whose caller has not resumed yet: lets shutdown and tests run the event loop
// until none is left.
int unfinishedWorkerJobs();

} // namespace lapidor
