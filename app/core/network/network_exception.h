#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace lapidor {

// The server could not be reached: a socket error, a time-out or a failure of the HTTP client
// itself. Distinct from an answer the server gave (BackendApiException).
class NetworkException : public std::runtime_error
{
public:
    enum class Kind { Socket, Timeout, Client };

    NetworkException(Kind kind, const QString &message)
        : std::runtime_error(message.toStdString()), m_kind(kind)
    {
    }

    Kind kind() const { return m_kind; }
    bool isTimeout() const { return m_kind == Kind::Timeout; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
};

// Whether the failure is a NetworkException of kind Timeout; false for none.
bool isNetworkTimeout(const std::exception_ptr &error);

// Whether the failure says the backend could not be reached: a socket error or a time-out (a
// NetworkException of kind Socket or Timeout). A closed client (kind Client) is not: the
// program ended the request, not the network. A write of a type that has an offline path
// queues its change on such a failure instead of refusing it.
bool isBackendUnreachable(const std::exception_ptr &error);

} // namespace lapidor
