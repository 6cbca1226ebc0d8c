/*
 * Holds the definitions that are not templates: the log category, the system clock provider and
 * the log entry for a failed listener.
 */
#include "core/state/providers.h"

namespace lapidor {

// Info and debug messages are off by default.
Q_LOGGING_CATEGORY(lcState, "lapidor.state", QtWarningMsg)

const Provider<std::shared_ptr<Clock>> clockProvider{
    [](Ref &) { return Clock::system(); }, "clockProvider"};

namespace detail {

void reportListenerFailure(const char *providerName, const std::exception_ptr &error)
{
    qCCritical(lcState).noquote() << "A listener of" << providerName
                                  << "failed:" << describeError(error);
}

} // namespace detail
} // namespace lapidor
