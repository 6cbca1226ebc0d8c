/*
 * Reads numbers from the form's texts and judges them field by field. The validators rest on
 * parseOptionalDouble, the same reader the save payload uses, so a text that passes here is read
 * the same way when saved. A blank text is accepted except for the base price.
 */
#include "features/catalog/presentation/catalog_form_validators.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <string>

namespace lapidor {

namespace {

const QString wrongFormat = QStringLiteral("Неверный формат");
const QString nonNegative = QStringLiteral("Введите неотрицательное число");
const QString positive = QStringLiteral("Введите положительное число");
const QString vatRange = QStringLiteral("Введите число от 0 до 100");

} // namespace

std::optional<double> parseOptionalDouble(const QString &text)
{
    // The pattern admits "5.", ".5" and "1e3" and refuses empty text. It also has to keep out
    // "inf" and "nan", which from_chars would read.
    static const QRegularExpression decimal(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    QString normalized = text;
    // "12,5" becomes "12.5", while "1,234.5" becomes "1.234.5" and is refused by the pattern.
    normalized.replace(u',', u'.');
    normalized = normalized.trimmed();
    if (!decimal.match(normalized).hasMatch())
        return std::nullopt;
    const std::string digits = normalized.toStdString();
    // from_chars does not take a leading plus sign, so it is skipped; the match above ensures that
    // there is a first character.
    const char *begin = digits.data() + (digits.front() == '+' ? 1 : 0);
    double value = 0.0;
    const auto [end, error] = std::from_chars(begin, digits.data() + digits.size(), value);
    // Too large for a double: not a number the item can hold.
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> parseOptionalInt(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?\\d+$"));
    const QString trimmed = text.trimmed();
    if (!whole.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern lets through any number of digits; ok turns false when the value exceeds 64
    // bits.
    const qint64 value = trimmed.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<QString> basePriceValidator(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("Введите цену");
    const std::optional<double> value = parseOptionalDouble(text);
    if (!value)
        return wrongFormat;
    if (*value < 0)
        return QStringLiteral("Цена не может быть отрицательной");
    return std::nullopt;
}

std::optional<QString> optionalDecimalValidator(const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<double> value = parseOptionalDouble(text);
    if (!value || *value < 0)
        return nonNegative;
    return std::nullopt;
}

std::optional<QString> priceToValidator(const QString &text, const QString &priceFromText)
{
    if (std::optional<QString> message = optionalDecimalValidator(text))
        return message;
    const std::optional<double> to = parseOptionalDouble(text);
    const std::optional<double> from = parseOptionalDouble(priceFromText);
    // The bounds are compared when both read as numbers, and equal ones pass: a lower bound of
    // "100" refuses "90" and accepts "100".
    if (to && from && *to < *from)
        return QStringLiteral("«Цена до» не может быть меньше «Цена от»");
    return std::nullopt;
}

std::optional<QString> minStepValidator(const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<double> value = parseOptionalDouble(text);
    // Zero is refused here, unlike in optionalDecimalValidator.
    if (!value || *value <= 0)
        return positive;
    return std::nullopt;
}

std::optional<QString> vatRateValidator(const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<double> value = parseOptionalDouble(text);
    if (!value || *value < 0 || *value > 100)
        return vatRange;
    return std::nullopt;
}

std::optional<QString> dimensionValidator(const QString &text)
{
    // A dimension follows the step rule: blank or above zero.
    return minStepValidator(text);
}

} // namespace lapidor
