/*
 * Drains pending work by turning the event loop and watching the counts of unfinished worker and
 * database jobs. waitForLoads alternates between waiting for quiet and calling runQueuedWork,
 * since delivered results can start more work. runTurnsUntil instead checks its condition from a
 * timer inside a running loop.
 */
#include "support/queued_work.h"

#include "core/async/task_registry.h"
#include "core/async/worker.h"
#include "core/offline/database/database_thread.h"
#include "support/fake_clock.h"
#include "support/widget_helpers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace lapidor::test {

bool threadJobsLeft()
{
    return unfinishedWorkerJobs() > 0 || DatabaseThread::unfinishedJobs() > 0;
}

void runQueuedWork(FakeClock *clock, int rounds)
{
    const QDeadlineTimer deadline(hangLimitMs);
    for (int round = 0; round < rounds; ++round) {
        QCoreApplication::processEvents();
        // processEvents does not deliver these deletes by itself here; the null receiver covers
        // all objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (clock)
            clock->flush();
        if (threadJobsLeft() && !deadline.hasExpired()) {
            waitUntil([] { return !threadJobsLeft(); }, int(deadline.remainingTime()));
            // The loop's increment turns -1 into 0, so with rounds = 5 five full rounds follow the
            // wait. Once the shared deadline has expired this branch is skipped, and the rounds
            // run out even if jobs remain.
            round = -1;
        }
    }
}

bool waitForLoads(const ProviderContainer &container, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const auto quiet = [&] { return runningTasks(&container).isEmpty() && !threadJobsLeft(); };
    // What an answer queues may start the next load (a page after the first, a screen's own
    // read once the list is in): the wait goes on until a turn starts none.
    do {
        // Passing the remaining time makes a chain of loads share one timeoutMs instead of getting
        // it anew each turn.
        if (!waitUntil(quiet, int(deadline.remainingTime())))
            return false;
        runQueuedWork();
    } while (!quiet());
    return true;
}

bool waitForTasksNamed(const QString &name, int timeoutMs)
{
    return waitUntil([&] { return !runningTasks().contains(name); }, timeoutMs);
}

bool runTurnsUntil(const std::function<bool()> &condition, int timeoutMs)
{
    if (condition())
        return true;
    const QDeadlineTimer deadline(timeoutMs);
    bool met = false;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        // The condition is read before the deadline, so one that holds at the last tick still
        // counts as met.
        met = condition();
        if (met || deadline.hasExpired())
            loop.quit();
    });
    check.start(1);
    loop.exec();
    return met;
}

} // namespace lapidor::test
