#pragma once

#include "core/state/providers.h"
#include "core/utils/date_time.h"
#include "features/tasks/domain/task.h"

#include <QList>

#include <functional>
#include <optional>

namespace lapidor {

// The morning summary's current time, read at every build; the core clock by default.
extern const Provider<std::function<DateTime()>> morningClockProvider;

// All production tasks, or none when they cannot be read in any way. Disposed when unwatched.
extern const FutureProvider<std::optional<QList<Task>>> morningTasksProvider;

} // namespace lapidor
