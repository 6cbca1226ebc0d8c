#pragma once

#include <QString>

#include <stdexcept>

namespace lapidor {

// The error of a backend call: the HTTP status (or a fixed code) and the response body as text
// (or a fixed message). Text form: "BackendApiException(<statusCode>): <body>".
// The body is kept to its first maxBodyLength characters, then "…": a whole error page would
// otherwise travel into every log line and message built from the exception.
class BackendApiException : public std::runtime_error
{
public:
    static constexpr qsizetype maxBodyLength = 4096;

    BackendApiException(int statusCode, const QString &body)
        : std::runtime_error(textForm(statusCode, cut(body)).toStdString()),
          m_statusCode(statusCode),
          m_body(cut(body))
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
    static QString cut(const QString &body)
    {
        if (body.size() <= maxBodyLength)
            return body;
        // Never half of a surrogate pair.
        const qsizetype keep = body.at(maxBodyLength - 1).isHighSurrogate() ? maxBodyLength - 1
                                                                             : maxBodyLength;
        return body.left(keep) + QChar(0x2026);
    }

    int m_statusCode;
    QString m_body;
};

} // namespace lapidor
