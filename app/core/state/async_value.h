#pragma once

#include "core/async/release_on_worker.h"

#include <QString>

#include <concepts>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace lapidor {

// Text of an error for logs and screens: what() of a standard exception.
QString describeError(const std::exception_ptr &error);

// The value of an asynchronous computation as a screen sees it: loading, data or error.
// Reloading keeps the previous data (and a failure keeps it too), so a screen can keep
// showing what it had while new data comes.
template<typename T>
class AsyncValue
{
public:
    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value)
    {
        AsyncValue v;
        v.m_loading = false;
        v.m_value.emplace(std::move(value));
        return v;
    }
    static AsyncValue error(std::exception_ptr error, std::optional<T> previous = std::nullopt)
    {
        AsyncValue v;
        v.m_loading = false;
        v.m_error = std::move(error);
        v.m_value = std::move(previous);
        return v;
    }

    // Loading again, keeping the data (but not the error) of this value.
    AsyncValue asReloading() const
    {
        AsyncValue v;
        v.m_value = m_value;
        return v;
    }

    bool isLoading() const { return m_loading; }
    bool hasValue() const { return m_value.has_value(); }
    bool hasError() const { return static_cast<bool>(m_error); }
    // Loading while data from before is kept.
    bool isReloading() const { return m_loading && m_value.has_value(); }

    // The data; rethrows the error when there is one and no data, throws std::logic_error
    // while loading without data.
    const T &value() const
    {
        if (m_value)
            return *m_value;
        if (m_error)
            std::rethrow_exception(m_error);
        throw std::logic_error("AsyncValue has no value yet");
    }
    const T *valueOrNull() const { return m_value ? &*m_value : nullptr; }
    std::exception_ptr error() const { return m_error; }
    QString errorText() const { return m_error ? describeError(m_error) : QString(); }

    // Picks the branch a screen shows: data (also while reloading), error, or loading.
    template<typename Data, typename Error, typename Loading>
    auto when(Data &&onData, Error &&onError, Loading &&onLoading) const
    {
        if (m_error)
            return onError(m_error);
        if (m_value)
            return onData(*m_value);
        return onLoading();
    }

    bool operator==(const AsyncValue &other) const
    {
        if (m_loading != other.m_loading || m_error != other.m_error
            || m_value.has_value() != other.m_value.has_value())
            return false;
        if (!m_value)
            return true;
        if constexpr (std::equality_comparable<T>)
            return *m_value == *other.m_value;
        else
            return false;
    }

    // The data of a value let go of, freed on a worker when its type opts in (releaseState).
    friend void releaseLists(AsyncValue &&value)
    {
        if (value.m_value)
            releaseState(std::move(*value.m_value));
    }

private:
    AsyncValue() = default;

    bool m_loading = true;
    std::optional<T> m_value;
    std::exception_ptr m_error;
};

} // namespace lapidor
