/*
 * Checks e-mail input for the forms: an empty field and a malformed address get different
 * messages, and the emptiness check comes first.
 */
#include "features/auth/presentation/auth_form_rules.h"

#include "l10n/s.h"

#include <QRegularExpression>

namespace lapidor {

bool isValidEmail(const QString &trimmedEmail)
{
    // Unicode properties: white space is any Unicode space, not only ASCII.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([^@\s]+@[^@\s]+\.[A-Za-z]{2,})")),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(trimmedEmail).hasMatch();
}

std::optional<QString> emailFieldError(const S &texts, const QString &text)
{
    const QString email = text.trimmed();
    if (email.isEmpty())
        return texts.requiredField();
    if (!isValidEmail(email))
        return texts.invalidEmailFormat();
    return std::nullopt;
}

} // namespace lapidor
