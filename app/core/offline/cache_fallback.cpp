/*
 * Sorts the failures of server reads to decide whether cached data may stand in for the answer.
 * The error arrives as an exception_ptr, so the functions rethrow it and pick the result by the
 * type caught. An unrecognised type does not permit use of the cache.
 */
#include "core/offline/cache_fallback.h"

#include "core/network/backend_api_exception.h"
#include "core/network/network_exception.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/tombstone_error.h"
#include "core/utils/errors.h"

#include <nlohmann/json.hpp>

namespace lapidor {

namespace {

// So 429 and 503 count, while 403 and 404 do not.
bool busyOrFailed(int status)
{
    return status == 408 || status == 429 || status >= 500;
}

} // namespace

bool cacheMayAnswer(const std::exception_ptr &error)
{
    // A null pointer means there was no failure, and std::rethrow_exception() must not be given
    // one.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException &) {
        return true;
    } catch (const BackendApiException &e) {
        return busyOrFailed(e.statusCode());
    } catch (const FormatException &) {
        return true; // a success answer that is no readable JSON
    } catch (const TypeError &) {
        return true; // readable JSON that is no readable record
    } catch (const nlohmann::json::exception &) {
        return true;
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
        // Another status settles the matter here: a 403 gives false without a look at
        // isTombstoneError().
        return e.statusCode() == 404;
    } catch (...) {
        return isTombstoneError(error);
    }
}

// The parameters are taken by value because the coroutine may outlive the caller's variables while
// it waits for the database.
QCoro::Task<bool> queuedChangeNames(
    std::shared_ptr<AppDatabase> database, QString entityType, QString entityId)
{
    if (!database)
        co_return false;
    co_return co_await database->hasPendingOperationFor(std::move(entityType), std::move(entityId));
}

// The error must not be null, as it is rethrown without a test.
QString fallbackReason(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendApiException &e) {
        // The body may hold anything the server chose to send.
        return QStringLiteral("HTTP %1").arg(e.statusCode());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

} // namespace lapidor
