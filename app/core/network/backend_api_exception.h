#pragma once

#include <QString>

#include <stdexcept>

namespace lapidor {

// The error of a backend call: the HTTP status (or a fixed code) and the response body as text
// (or a fixed message). Text form: "BackendApiException(<statusCode>): <body>".
class BackendApiException : public std::runtime_error
{
public:
    BackendApiException(int statusCode, const QString &body)
        : std::runtime_error(textForm(statusCode, body).toStdString()),
          m_statusCode(statusCode),
          m_body(body)
    {
    }

    int statusCode() const { return m_statusCode; }
    const QString &body() const { return m_body; }
    QString toString() const { return textForm(m_statusCode, m_body); }

    static QString textForm(int statusCode, const QString &body)
    {
        return QStringLiteral("BackendApiException(") + QString::number(statusCode)
               + QStringLiteral("): ") + body;
    }

private:
    int m_statusCode;
    QString m_body;
};

} // namespace lapidor
