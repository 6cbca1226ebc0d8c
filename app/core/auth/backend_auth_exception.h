#pragma once

#include <QString>

#include <stdexcept>

namespace lapidor {

// A failed call of the sign-in client: the HTTP status (or a fixed code) and a message that
// has passed sanitize(), so that it can be logged and shown. Text form:
// "BackendAuthException(<statusCode>): <message>".
class BackendAuthException : public std::runtime_error
{
public:
    // The message is sanitised here, once: no instance carries a server text unsanitised.
    // (The fixed messages of the client contain nothing the sanitiser changes.)
    BackendAuthException(int statusCode, const QString &message);
    ~BackendAuthException() override;

    int statusCode() const { return m_statusCode; }
    const QString &message() const { return m_message; }
    QString toString() const;

    // Keeps at most 512 characters (then "...") and replaces the value of every member or
    // name=value pair named like a credential (token, password, secret, authorization,
    // api key, bearer) by "[REDACTED]" in double quotes. Not idempotent for cut texts: apply
    // it once.
    static QString sanitize(const QString &text);

private:
    struct Sanitized
    {
    };
    BackendAuthException(int statusCode, QString sanitized, Sanitized);

    int m_statusCode;
    QString m_message;
};

} // namespace lapidor
