/*
 * Turns a stored failure into display text and into a retry decision. An exception_ptr does not
 * show its type, so the functions here rethrow it and let the order of catch clauses sort it out.
 */
#include "core/state/retry.h"

#include "core/state/async_value.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>
#include <typeinfo>
#include <variant>

namespace lapidor {

QString describeError(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

bool isProgrammingFault(const std::exception_ptr &error)
{
    // No error counts as no fault, so a null pointer does not stop defaultRetry.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::logic_error &) {
        return true;
    } catch (const nlohmann::json::type_error &) {
        // This type and the three below derive from std::exception but not from std::logic_error,
        // so each needs its own handler.
        return true;
    } catch (const std::bad_cast &) {
        return true;
    } catch (const std::bad_optional_access &) {
        return true;
    } catch (const std::bad_variant_access &) {
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<std::chrono::milliseconds> defaultRetry(int retryCount,
                                                      const std::exception_ptr &error)
{
    if (retryCount >= 10 || isProgrammingFault(error))
        return std::nullopt;
    // Count 0 waits 200 ms, count 3 waits 200 << 3 = 1600 ms, and count 5 reaches 6400 ms, where
    // it stays up to count 9.
    const qint64 base = 200;
    const qint64 cap = 6400;
    // 200 << 5 already exceeds the cap; clamping the shift keeps it from overflowing.
    const qint64 delay = std::min(cap, base << std::min(retryCount, 6));
    return std::chrono::milliseconds(delay);
}

} // namespace lapidor
