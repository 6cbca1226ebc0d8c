/*
 * Classifies a captured failure by rethrowing it and catching NetworkException by type; no failure
 * or one of another type gives false.
 */
#include "core/network/network_exception.h"

namespace lapidor {

bool isNetworkTimeout(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined, so it is answered first.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException &e) {
        return e.isTimeout();
    } catch (...) {
        return false;
    }
}

bool isBackendUnreachable(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException &e) {
        return e.kind() != NetworkException::Kind::Client;
    } catch (...) {
        return false;
    }
}

} // namespace lapidor
