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

// A notice of a failed action: what failed and why ("Не удалось удалить установку: Нет прав для
// этого действия."), or fallback (what, when none is given) when the reason is unknown.
QString failureNotice(
    const QString &what, const std::exception_ptr &error, const QString &fallback = QString());

} // namespace lapidor
