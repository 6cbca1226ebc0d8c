#pragma once

#include "core/state/providers.h"
#include "core/utils/date_time.h"

#include <QString>

#include <functional>
#include <optional>

namespace lapidor {

// The current local date and time for the scheduling pickers: one substitution moves their
// "today" and day range together. Kept alive; reads the application's clock.
extern const Provider<std::function<DateTime()>> schedulerClockProvider;

// Who moves a planned date, for the move's record: the signed-in user's trimmed full name, else
// the e-mail; none when nobody is signed in.
extern const Provider<std::optional<QString>> rescheduleActorNameProvider;

} // namespace lapidor
