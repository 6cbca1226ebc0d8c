/*
 * Keeps a process-wide table of running tasks, guarded by a mutex, and can run the event loop
 * until they end. A RunningTask adds its entry when built and erases it when destroyed, so the
 * table follows the lifetime of the frames holding them. The default owner comes from a
 * thread-local pointer that TaskOwnerScope sets.
 */
#include "core/async/task_registry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <map>
#include <mutex>

namespace lapidor {

Q_LOGGING_CATEGORY(lcTasks, "lapidor.tasks", QtWarningMsg)

namespace {

struct Registered
{
    QString name;
    // Only compared as an address, never dereferenced here.
    const void *owner;
};

struct Registry
{
    std::mutex mutex;
    std::uint64_t nextId = 0;
    std::map<std::uint64_t, Registered> tasks; // in start order
};

Registry &registry()
{
    // Never destroyed: a task frame may end during static destruction.
    static auto *instance = new Registry;
    return *instance;
}

thread_local const void *scopeOwner = nullptr;

std::uint64_t add(QString name, const void *owner)
{
    auto &r = registry();
    std::lock_guard lock(r.mutex);
    const std::uint64_t id = ++r.nextId;
    r.tasks.emplace(id, Registered { std::move(name), owner });
    return id;
}

} // namespace

RunningTask::RunningTask(QString name)
    : RunningTask(std::move(name), currentTaskOwner())
{ }

RunningTask::RunningTask(QString name, const void *owner)
    : m_id(add(std::move(name), owner))
{ }

RunningTask::~RunningTask()
{
    auto &r = registry();
    std::lock_guard lock(r.mutex);
    r.tasks.erase(m_id);
}

// Scopes nest by saving the outer owner, so they must end in reverse order of their creation.
TaskOwnerScope::TaskOwnerScope(const void *owner)
    : m_previous(scopeOwner)
{
    scopeOwner = owner;
}

TaskOwnerScope::~TaskOwnerScope()
{
    scopeOwner = m_previous;
}

const void *currentTaskOwner()
{
    return scopeOwner;
}

QStringList runningTasks(const void *owner)
{
    auto &r = registry();
    std::lock_guard lock(r.mutex);
    QStringList names;
    for (const auto &[id, task] : r.tasks)
        if (!owner || task.owner == owner)
            names << task.name;
    return names;
}

bool finishTasks(const void *owner, Milliseconds limit)
{
    if (runningTasks(owner).isEmpty())
        return true;
    auto *app = QCoreApplication::instance();
    // Elsewhere, or without an application, nothing is waited for and the tasks left are just
    // reported.
    if (app && app->thread() == QThread::currentThread()) {
        const QDeadlineTimer deadline(limit.count());
        QEventLoop loop;
        // Checked between events: a task ends in a reply's or a database result's handler.
        QTimer check;
        // The limit is seen only on a tick, so a long handler can overrun it.
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (runningTasks(owner).isEmpty() || deadline.hasExpired())
                loop.quit();
        });
        check.start(1);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Read again, because the loop also quits when the time is up.
    const QStringList left = runningTasks(owner);
    if (!left.isEmpty())
        qCWarning(lcTasks).noquote() << "Tasks still running:" << left.join(QStringLiteral(", "));
    return left.isEmpty();
}

} // namespace lapidor
