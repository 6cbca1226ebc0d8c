#pragma once

#include "core/async/clock.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace lapidor {

// The tasks that run on by themselves (nobody awaits them), each under a name and, where one
// exists, the owner that started it. An owner that ends first cancels what its tasks wait on
// (replies, database work) and then lets them finish (finishTasks); nothing may be left
// waiting when the program ends.
//
// Used on the application's thread.

// Registers the task whose frame holds it, for as long as it lives.
class RunningTask
{
public:
    // The owner is the one of the innermost TaskOwnerScope, if any.
    explicit RunningTask(QString name);
    RunningTask(QString name, const void *owner);
    ~RunningTask();
    RunningTask(const RunningTask &) = delete;
    RunningTask &operator=(const RunningTask &) = delete;

private:
    std::uint64_t m_id;
};

// Tasks started while it lives belong to owner.
class TaskOwnerScope
{
public:
    explicit TaskOwnerScope(const void *owner);
    ~TaskOwnerScope();
    TaskOwnerScope(const TaskOwnerScope &) = delete;
    TaskOwnerScope &operator=(const TaskOwnerScope &) = delete;

private:
    const void *m_previous;
};

const void *currentTaskOwner();

// The names of the running tasks of owner; every running task for none.
QStringList runningTasks(const void *owner = nullptr);

// Runs the event loop (user input excluded) until no task of owner is left (every task for
// none), for at most `limit`. True when none is left; otherwise the names still running are
// logged. Returns at once when nothing runs, without touching the event loop.
bool finishTasks(const void *owner, Milliseconds limit);

} // namespace lapidor
