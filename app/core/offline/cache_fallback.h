#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>

namespace lapidor {

class AppDatabase;

// The rules every server-first read shares for answering from the cache.

// Whether a failed server read may be answered from the cache: the server could not be
// reached (NetworkException: transport failure, time-out), was busy or failed itself (HTTP
// 408, 429, 5xx), or sent a success answer that cannot be read (malformed JSON, a record
// missing a required key). A refusal (401, 403, 404, any other 4xx) is not: a user the server
// turned away must not be served cached data.
bool cacheMayAnswer(const std::exception_ptr &error);

// Whether the server says the record is gone: a 404, or a tombstone (isTombstoneError).
bool recordGoneOnServer(const std::exception_ptr &error);

// Whether a change not yet sent names the record (its CREATE, an edit): its cached copy is then
// the only one there is and must be neither dropped nor hidden, whatever the server says.
QCoro::Task<bool> queuedChangeNames(
    std::shared_ptr<AppDatabase> database, QString entityType, QString entityId);

// A short English description of why the cache answers, for the log: never the answer's body.
QString fallbackReason(const std::exception_ptr &error);

} // namespace lapidor
