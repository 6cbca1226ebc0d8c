/*
 * Sorts a failed server call by rethrowing the stored exception and matching its type, with a null
 * pointer answered as false before the rethrow.
 */
#include "features/catalog/data/catalog_cache_fallback.h"

#include "core/network/backend_api_exception.h"
#include "core/network/network_exception.h"
#include "core/offline/database/tombstone_error.h"

namespace lapidor {

bool serverUnreachable(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException &) {
        return true;
    } catch (const BackendApiException &e) {
        // A 503 gives true; a 404 or 401 gives false.
        return e.statusCode() >= 500;
    } catch (...) {
        return false;
    }
}

bool recordGoneOnServer(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const BackendApiException &e) {
        return e.statusCode() == 404;
    } catch (...) {
        // Reached by errors other than BackendApiException, so a 410 status does not get here.
        return isTombstoneError(error);
    }
}

} // namespace lapidor
