#pragma once

#include <chrono>
#include <exception>
#include <optional>

namespace lapidor::test {

// A container retry rule that never retries: a failure shows at once.
inline std::optional<std::chrono::milliseconds> noRetry(int, const std::exception_ptr &)
{
    return std::nullopt;
}

} // namespace lapidor::test
