/*
 * Defines two derived values: a function that asks the watched clock anew at each call, and one
 * display name taken from the session.
 */
#include "features/tasks/presentation/schedule_providers.h"

#include "core/auth/auth_providers.h"

namespace lapidor {

const Provider<std::function<DateTime()>> schedulerClockProvider {
    [](Ref &ref) -> std::function<DateTime()> {
        std::shared_ptr<Clock> clock = ref.watch(clockProvider);
        // Captured by value, so the function keeps its clock alive wherever it is stored.
        return [clock] { return clock->now(); };
    },
    "schedulerClockProvider"
};

const Provider<std::optional<QString>> rescheduleActorNameProvider {
    [](Ref &ref) -> std::optional<QString> {
        const AuthState session = ref.watch(authProvider);
        if (!session.user)
            return std::nullopt;
        const QString name = session.user->fullName.trimmed();
        return name.isEmpty() ? session.user->email : name;
    },
    "rescheduleActorNameProvider"
};

} // namespace lapidor
