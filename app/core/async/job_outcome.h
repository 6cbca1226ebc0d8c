#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace lapidor {

// What a job run on another thread gave, its value or its exception, kept for the coroutine
// that awaits it to take on its own thread.
template <class R> struct JobOutcome
{
    std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
    std::exception_ptr error;

    // Runs job(args...) and keeps what it returns or throws.
    template <class F, class... Args> void run(F &job, Args &&...args) noexcept
    {
        try {
            if constexpr (std::is_void_v<R>) {
                job(std::forward<Args>(args)...);
                value.emplace(true);
            } else {
                value.emplace(job(std::forward<Args>(args)...));
            }
        } catch (...) {
            error = std::current_exception();
        }
    }

    // The value, or the exception thrown again; once.
    R take()
    {
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<R>)
            return std::move(*value);
    }
};

} // namespace lapidor
