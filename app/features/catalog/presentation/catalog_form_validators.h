#pragma once

#include <QString>

#include <optional>

namespace lapidor {

// Number reading of the item form. A comma reads as the decimal point; only finite decimals
// in plain or exponent notation read ("inf", "nan", hex and overflowing exponents do not),
// since a non-finite number cannot travel in JSON.
std::optional<double> parseOptionalDouble(const QString &text);
// Whole numbers with an optional sign; a decimal or a number beyond 64 bits gives none.
std::optional<qint64> parseOptionalInt(const QString &text);

// The field rules of the item form: the message to show, or none when the text is accepted.
std::optional<QString> basePriceValidator(const QString &text);
std::optional<QString> optionalDecimalValidator(const QString &text);
std::optional<QString> priceToValidator(const QString &text, const QString &priceFromText);
std::optional<QString> minStepValidator(const QString &text);
std::optional<QString> vatRateValidator(const QString &text);
std::optional<QString> dimensionValidator(const QString &text);

} // namespace lapidor
