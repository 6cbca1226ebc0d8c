#pragma once

#include <QString>

#include <stdexcept>

namespace lapidor {

// Marks a queued operation as rejected for good: it is never sent again.
// Text form: "sync-rejected: <message>".
class SyncOperationRejected : public std::runtime_error
{
public:
    explicit SyncOperationRejected(const QString &message)
        : std::runtime_error(("sync-rejected: " + message).toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A queued payload that can never be sent as it is (not a JSON object, or a value of the wrong
// kind): rejected for good, with the reading error's own text. Errors in reading the server's
// answer are not this: the change may have been applied, so the row is tried again.
class MalformedQueuePayload : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads a queued payload with read(); its failure becomes a MalformedQueuePayload.
template <class Read>
auto readQueuedPayload(Read read) -> decltype(read())
{
    try {
        return read();
    } catch (const std::exception &e) {
        throw MalformedQueuePayload(e.what());
    }
}

// A queued operation whose kind this version cannot send yet. It stays pending (it is not a
// rejection), so nothing made offline is lost.
class SyncHandlerUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A synchronisation stopped because the session it ran for ended (sign-out, local wipe).
class SyncCancelled : public std::runtime_error
{
public:
    SyncCancelled() : std::runtime_error("synchronisation cancelled: the session changed") {}
};

} // namespace lapidor
