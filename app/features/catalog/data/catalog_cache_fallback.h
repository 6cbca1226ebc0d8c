#pragma once

#include <exception>

namespace lapidor {

// Whether a failed server read may be answered from the cache: only when the server could not
// be reached (NetworkException) or failed itself (BackendApiException with a status of 500 or
// more). A refusal (401, 403, any other 4xx) and a malformed answer are not: a user the
// server turned away must not be served cached data.
bool serverUnreachable(const std::exception_ptr &error);

// Whether the server says the record is gone: a 404, or a tombstone (isTombstoneError). Its
// cached copy is then dropped.
bool recordGoneOnServer(const std::exception_ptr &error);

} // namespace lapidor
