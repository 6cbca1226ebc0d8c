#include "features/platform_owner/domain/organization_form_rules.h"

#include <QRegularExpression>

namespace lapidor {

std::optional<QString> organizationNameError(const QString &text)
{
    if (text.trimmed().size() < 2)
        return QStringLiteral("Введите название");
    return std::nullopt;
}

std::optional<QString> organizationUnpError(const QString &text)
{
    static const QRegularExpression nineDigits(QStringLiteral("^[0-9]{9}$"));
    if (!nineDigits.match(text.trimmed()).hasMatch())
        return QStringLiteral("Укажите 9 цифр УНП");
    return std::nullopt;
}

std::optional<QString> ownerEmailError(const QString &text)
{
    static const QRegularExpression email(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (!email.match(text.trimmed()).hasMatch())
        return QStringLiteral("Укажите email");
    return std::nullopt;
}

std::optional<QString> inviteDaysError(const QString &text)
{
    bool ok = false;
    const int days = text.trimmed().toInt(&ok);
    if (!ok || days < 1 || days > 90)
        return QStringLiteral("От 1 до 90 дней");
    return std::nullopt;
}

} // namespace lapidor
