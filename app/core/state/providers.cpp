#include "core/state/providers.h"

namespace lapidor {

Q_LOGGING_CATEGORY(lcState, "lapidor.state", QtWarningMsg)

namespace detail {

void reportListenerFailure(const char *providerName, const std::exception_ptr &error)
{
    qCCritical(lcState).noquote() << "A listener of" << providerName
                                  << "failed:" << describeError(error);
}

} // namespace detail
} // namespace lapidor
