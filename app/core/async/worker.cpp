#include "core/async/worker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <atomic>

namespace lapidor {

namespace {

std::atomic<int> unfinished { 0 };

} // namespace

int unfinishedWorkerJobs()
{
    return unfinished.load();
}

void detail::startOnWorker(std::function<void()> job, std::function<void()> done)
{
    ++unfinished;
    QThreadPool::globalInstance()->start([job = std::move(job), done = std::move(done)]() mutable {
        job();
        job = nullptr; // what it captured goes here, not on the application's thread
        // The application object lives as long as the event loop that delivers the result.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [done = std::move(done)] {
                // Counted down after the resume, so a caller that starts another job never
                // lets the count touch zero in between.
                done();
                --unfinished;
            },
            Qt::QueuedConnection);
    });
}

} // namespace lapidor
