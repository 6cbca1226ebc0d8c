#pragma once

#include "support/wait_limits.h"

#include <QString>

#include <functional>

namespace lapidor {
class ProviderContainer;
}

namespace lapidor::test {

class FakeClock;

// Worker and database jobs started and not yet handed back to their callers.
bool threadJobsLeft();

// Runs the work already queued, here and on the other threads: posted events, deferred
// deletes, the timers due on the fake clock (when given), and the worker and database jobs
// already started, whose results come back as events. Each round runs what the last one queued;
// a round that finds jobs on other threads waits for them and starts the rounds again. Waits for
// no answer of the server: a wait for an answer names what it waits for.
void runQueuedWork(FakeClock *clock = nullptr, int rounds = 5);

// Waits until the loads the container started have ended and their results have reached the
// screens that watch them, with no job left on other threads; false after timeoutMs. For a load
// a test started and must see end; one held at a gate or waiting on the fake clock never ends.
bool waitForLoads(const ProviderContainer &container, int timeoutMs = hangLimitMs);

// Waits until no task of this name (task_registry.h) runs any more: the work a test started has
// ended, its answer taken or dropped; false after timeoutMs.
bool waitForTasksNamed(const QString &name, int timeoutMs = hangLimitMs);

// Runs the event loop until condition holds (checked every millisecond), turn after turn while
// events are queued: for work the program does a step a turn, which a wait that pauses between
// its looks (waitUntil) would slow to a step a pause. False after timeoutMs.
bool runTurnsUntil(const std::function<bool()> &condition, int timeoutMs = hangLimitMs);

} // namespace lapidor::test
