#pragma once

#include "core/network/backend_api_exception.h"
#include "core/utils/errors.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>

namespace lapidor {

// The server's own words from a body {"message": "..."} (not blank; trimmed) or
// {"message": ["...", ...]} (joined with "; "); none for any other body.
std::optional<QString> backendServerMessage(const QString &body);

// The text to show for a failed backend call (never empty): the server's own "message" when it
// gave one, else a fixed text for the status.
QString backendRejectionMessage(const BackendApiException &error);

// The HTTP status of a failed backend call (a BackendApiException); none for other failures.
std::optional<int> backendStatusOf(const std::exception_ptr &error);

// Whether the server refused the request on its merits (400, 403, 409), as opposed to failing.
bool isBackendRejection(const BackendApiException &error);

namespace detail {
// Awaits the task; a refusal becomes an Error carrying the refusal's message. Every other
// failure, other backend statuses included, passes unchanged.
template <typename Error, typename T> QCoro::Task<T> rejectAs(QCoro::Task<T> action)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await action;
            co_return;
        } else {
            co_return co_await action;
        }
    } catch (const BackendApiException &error) {
        if (!isBackendRejection(error))
            throw;
        throw Error(backendRejectionMessage(error));
    }
}
} // namespace detail

// A refusal becomes a StateError with the refusal's message.
template <typename T> QCoro::Task<T> rejectAsState(QCoro::Task<T> action)
{
    return detail::rejectAs<StateError>(std::move(action));
}

// A refusal becomes an ArgumentError carrying only the message.
template <typename T> QCoro::Task<T> rejectAsArgument(QCoro::Task<T> action)
{
    return detail::rejectAs<ArgumentError>(std::move(action));
}

// The container's retry rule: a client error (4xx) is never retried; everything else is
// decided by defaultRetry.
std::optional<std::chrono::milliseconds> backendAwareRetry(
    int retryCount, const std::exception_ptr &error);

} // namespace lapidor
