#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace lapidor {

// Decides whether a failed provider is computed again, and after what delay.
// retryCount counts earlier retries of the same failure run, from 0.
using RetryRule = std::function<std::optional<std::chrono::milliseconds>(
    int retryCount, const std::exception_ptr &error)>;

// A failure that signals a fault in the program rather than in the world (a wrong type,
// a broken argument or state): trying again cannot help.
bool isProgrammingFault(const std::exception_ptr &error);

// At most 10 retries; the delay before retry n is 200 ms × 2^n, capped at 6.4 s;
// programming faults are not retried.
std::optional<std::chrono::milliseconds> defaultRetry(int retryCount,
                                                      const std::exception_ptr &error);

} // namespace lapidor
