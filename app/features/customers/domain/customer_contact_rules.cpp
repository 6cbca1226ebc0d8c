/*
 * Checks form input and returns either an empty text or the Russian message to show. Phone and
 * e-mail are optional, so blank input passes before any pattern is tried, while a blank name is
 * refused.
 */
#include "features/customers/domain/customer_contact_rules.h"

#include <QRegularExpression>

namespace lapidor {

QString validateCustomerPhone(const QString &phone)
{
    const QString trimmed = phone.trimmed();
    if (trimmed.isEmpty())
        return {};
    static const QRegularExpression separators(QStringLiteral("[\\s\\-()]"));
    // \d alone would also take other scripts' digits.
    static const QRegularExpression shape(QStringLiteral("^\\+?[0-9]{7,15}$"));
    QString cleaned = trimmed;
    // "+375 (29) 123-45-67" becomes "+375291234567", whose 12 digits pass; a dot is not removed,
    // so "123.45.67" fails.
    cleaned.remove(separators);
    return shape.match(cleaned).hasMatch() ? QString() : QStringLiteral("Введите корректный телефон");
}

QString validateCustomerEmail(const QString &email)
{
    const QString trimmed = email.trimmed();
    if (trimmed.isEmpty())
        return {};
    static const QRegularExpression shape(
        QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}$"));
    return shape.match(trimmed).hasMatch() ? QString() : QStringLiteral("Введите корректный e-mail");
}

QString validateCustomerFullName(const QString &fullName)
{
    return fullName.trimmed().isEmpty() ? QStringLiteral("Введите ФИО") : QString();
}

} // namespace lapidor
