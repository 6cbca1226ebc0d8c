#include "support/no_task_left.h"

#include "core/async/task_registry.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace lapidor::test {

QStringList tasksLeftAfterWaiting(std::chrono::milliseconds limit)
{
    finishTasks(nullptr, limit);
    return runningTasks();
}

void checkNoTaskLeft()
{
    const QStringList left = tasksLeftAfterWaiting();
    if (left.isEmpty())
        return;
    std::fprintf(stderr, "FAIL!  : %s: tasks still running at the end: %s\n",
        qPrintable(QCoreApplication::applicationName()), qPrintable(left.join(u", ")));
    std::fflush(stderr);
    std::fflush(stdout);
    // The result qExec gave is already on its way out of main: only ending here fails it. The
    // frames left would be reported as leaks anyway.
    std::_Exit(1);
}

} // namespace lapidor::test
