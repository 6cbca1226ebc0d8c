#include "core/async/worker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <atomic>

namespace lapidor {

namespace {

std::atomic<int> unfinished { 0 };

// A pool of its own: Qt's painter borrows threads of the global pool for large fills while the
// UI thread waits, so long jobs there would stall painting. Owned by the application, whose end
// waits for the jobs still running. Used on the application's thread.
QThreadPool &workerPool()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName(QStringLiteral("lapidor-workers"));
    }
    return *pool;
}

} // namespace

int unfinishedWorkerJobs()
{
    return unfinished.load();
}

int busyWorkers()
{
    return workerPool().activeThreadCount();
}

void startOnWorkerPool(std::function<void()> job)
{
    workerPool().start(std::move(job));
}

void detail::startOnWorker(std::function<void()> job, std::function<void()> done)
{
    ++unfinished;
    workerPool().start([job = std::move(job), done = std::move(done)]() mutable {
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
