#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <type_traits>
#include <utility>

namespace lapidor {

// Whether a failed online write may be queued instead: the server could not be reached
// (isBackendUnreachable) and the write has an offline path. Logs the fallback when it may.
bool queueInsteadOfFailing(
    const char *operation, bool hasOfflinePath, const std::exception_ptr &failure);

// A write of a type with an offline path: online() first; when it fails because the server
// could not be reached (socket failure or time-out), offline() queues the change instead and
// its answer is the caller's. Any other failure, or any failure without an offline path,
// reaches the caller unchanged; so does a failure of offline(). An offline() that takes the
// online failure (std::exception_ptr) may rethrow it, for a write the cache cannot take: the
// user then learns that the server could not be reached, not that a cached copy is missing.
template <class T, class Online, class Offline>
QCoro::Task<T> onlineElseQueued(
    const char *operation, bool hasOfflinePath, Online online, Offline offline)
{
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await online();
            co_return;
        } else {
            co_return co_await online();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!queueInsteadOfFailing(operation, hasOfflinePath, failure))
        std::rethrow_exception(failure);
    const auto queued = [&] {
        if constexpr (std::is_invocable_v<Offline &, std::exception_ptr>)
            return offline(failure);
        else
            return offline();
    };
    if constexpr (std::is_void_v<T>)
        co_await queued();
    else
        co_return co_await queued();
}

} // namespace lapidor
