#include "core/auth/backend_auth_exception.h"

#include <QRegularExpression>

namespace lapidor {

namespace {

constexpr qsizetype maxMessageLength = 512;

QString textForm(int statusCode, const QString &message)
{
    return QStringLiteral("BackendAuthException(") + QString::number(statusCode)
        + QStringLiteral("): ") + message;
}

// Unicode white space, as a server's text may hold any of it between a name and its value.
constexpr auto patternOptions
    = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression &credentialPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"re(("?(?:access_?token|refresh_?token|token|password|secret|)re"
                       R"re(authorization|api[_-]?key|bearer)"?\s*[:=]\s*)("[^"]*"|[^,\s}]+))re"),
        patternOptions);
    return pattern;
}

// "Authorization: Bearer <token>" separates scheme and credential by a space, which the pattern
// above does not treat as a separator: it would take only the word "Bearer" as the value and
// leave the token behind it. So the credential after the scheme goes first; it stays inside
// a quoted value ("Bearer [REDACTED]"), which the pattern above then replaces whole.
const QRegularExpression &bearerCredentialPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((\bbearer\s+)(?![:=])[^,\s}"]+)"), patternOptions);
    return pattern;
}

} // namespace

BackendAuthException::BackendAuthException(int statusCode, const QString &message)
    : BackendAuthException(statusCode, sanitize(message), Sanitized {})
{ }

BackendAuthException::BackendAuthException(int statusCode, QString sanitized, Sanitized)
    : std::runtime_error(textForm(statusCode, sanitized).toStdString())
    , m_statusCode(statusCode)
    , m_message(std::move(sanitized))
{ }

BackendAuthException::~BackendAuthException() = default;

QString BackendAuthException::toString() const
{
    return textForm(m_statusCode, m_message);
}

QString BackendAuthException::sanitize(const QString &text)
{
    if (text.isEmpty())
        return text;
    const bool cut = text.size() > maxMessageLength;
    QString result = cut ? text.left(maxMessageLength) : text;
    result.replace(bearerCredentialPattern(), QStringLiteral(R"(\1[REDACTED])"));
    result.replace(credentialPattern(), QStringLiteral(R"(\1"[REDACTED]")"));
    if (!cut && result.size() <= maxMessageLength)
        return result;
    return result.left(maxMessageLength) + QStringLiteral("...");
}

} // namespace lapidor
