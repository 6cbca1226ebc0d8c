#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <utility>

namespace lapidor {

namespace detail {
QCoro::Task<void> runDetached(QCoro::Task<void> task, QString what);
template<typename T>
QCoro::Task<void> discardResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}
} // namespace detail

// Lets a task run on by itself. A failure that escapes it is logged as an error; it never
// ends the process. `what` names the work in the log line and among the running tasks
// (task_registry.h), which owns it to the current TaskOwnerScope's owner.
inline void launchDetached(QCoro::Task<void> task, QString what)
{
    detail::runDetached(std::move(task), std::move(what));
}

template<typename T>
void launchDetached(QCoro::Task<T> task, QString what)
{
    detail::runDetached(detail::discardResult(std::move(task)), std::move(what));
}

} // namespace lapidor
