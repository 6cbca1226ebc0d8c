/*
 * Turns a JSON value into display text by testing its type, with the JSON dump as the last resort.
 */
#include "features/catalog/domain/catalog_value_text.h"

#include "core/utils/numbers.h"

#include <cmath>

namespace lapidor {

QString catalogValueText(const Json &value)
{
    // Integers are handled apart because a double would round large 64-bit values.
    if (value.is_number_integer())
        return value.is_number_unsigned() ? QString::number(value.get<quint64>())
                                          : QString::number(value.get<qint64>());
    if (value.is_number()) {
        const double number = value.get<double>();
        // The bound keeps the cast within qint64's range; infinity fails it, and NaN fails the
        // comparison with its floor.
        return std::floor(number) == number && std::abs(number) < 1e15
            ? QString::number(qint64(number))
            : formatDouble(number);
    }
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.is_null())
        return QString();
    return QString::fromStdString(value.dump());
}

} // namespace lapidor
