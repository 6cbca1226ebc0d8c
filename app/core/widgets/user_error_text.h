#pragma once

#include <QString>

#include <exception>

namespace lapidor {

// What a person reads about a failure, in Russian: a refusal of the server through
// backendRejectionMessage, a missing connection, a time-out, a server failure, a StateError's
// own text, an unavailable secure store, and a general text for anything else. The technical
// detail (status, kind, type) goes to the log as a warning; response bodies and tokens never
// do, and none of it reaches the screen.
QString userErrorText(const std::exception_ptr &error);

// Why something failed, when userErrorText knows it: a refusal of the server ("Недостаточно
// прав…" or its own words), a failure of it, the connection, a time-out, a StateError's text.
// Empty for a failure of an unknown kind, which would only read "something went wrong".
QString failureReason(const std::exception_ptr &error);

// Why a load failed, when it is that the server could not be reached (userErrorText of a
// socket error or a time-out): a worker offline must see that it is the connection. Empty for
// other failures, whose reason only goes to the log.
QString unreachableReason(const std::exception_ptr &error);

} // namespace lapidor
