#pragma once

#include "support/test_failure.h"

#include <QEventLoop>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <source_location>
#include <type_traits>

namespace lapidor::test {

namespace detail {

template <class T> struct TaskOutcome
{
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

// Owns the task; the outcome is shared, so a task that outlives a timed-out runTask still
// has somewhere to put its result.
template <class T>
QCoro::Task<void> driveTask(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value.emplace(true);
        } else {
            outcome->value.emplace(co_await task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (outcome->loop)
        outcome->loop->quit();
}

} // namespace detail

// Runs the task to its end on a local event loop and gives its result, or rethrows its
// failure. A task still running after the hang limit (or timeoutMs, when longer) fails the test
// and ends the program (failTestAndExit).
// QCoro::waitFor is not used: it has no time limit and never returns from a failed task.
template <class T>
T runTask(QCoro::Task<T> task, int timeoutMs = hangLimitMs,
    std::source_location where = std::source_location::current())
{
    timeoutMs = std::max(timeoutMs, hangLimitMs);
    auto outcome = std::make_shared<detail::TaskOutcome<T>>();
    QCoro::Task<void> driver = detail::driveTask(std::move(task), outcome);
    if (!outcome->done) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(timeoutMs);
        outcome->loop = &loop;
        loop.exec();
        outcome->loop = nullptr;
    }
    if (!outcome->done)
        failTestAndExit(
            QStringLiteral("runTask: the task did not finish within %1 ms").arg(timeoutMs), where);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

} // namespace lapidor::test
