/*
 * Awaits a detached task to its end and logs an exception that escapes it, so the failure stops
 * here.
 */
#include "core/async/detached.h"

#include "core/async/task_registry.h"

#include <QLoggingCategory>

#include <exception>

namespace lapidor {

Q_LOGGING_CATEGORY(lcAsync, "lapidor.async", QtWarningMsg)

namespace detail {

QCoro::Task<void> runDetached(QCoro::Task<void> task, QString what)
{
    // Kept in the coroutine's frame, so it lasts until the task has finished or failed.
    const RunningTask running(what);
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCCritical(lcAsync).noquote() << what << "failed:" << e.what();
    } catch (...) {
        qCCritical(lcAsync).noquote() << what << "failed with an unknown error";
    }
}

} // namespace detail
} // namespace lapidor
