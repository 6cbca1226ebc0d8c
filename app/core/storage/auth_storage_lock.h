#pragma once

#include "core/async/async_mutex.h"

#include <type_traits>
#include <utility>

namespace lapidor {

// The one process-wide lock that orders every change of the session keys.
AsyncMutex &authStorageMutex();

// Runs action() (which returns a QCoro::Task) once every earlier holder has finished, in call
// order, and passes on its result or failure. A failing holder never blocks the queue.
// Not re-entrant: an action must not take the lock again (it would wait for itself).
template <typename Action> auto withAuthStorageLock(Action action) -> std::invoke_result_t<Action>
{
    return authStorageMutex().withLock(std::move(action));
}

} // namespace lapidor
