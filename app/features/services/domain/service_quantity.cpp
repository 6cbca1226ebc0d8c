/*
 * Turns quantities into their stored form: parsing cleans the text, turns away what is not a
 * positive number and passes the rest to the normaliser.
 */
#include "features/services/domain/service_quantity.h"

#include "core/utils/numbers.h"

#include <algorithm>
#include <cmath>

namespace lapidor {

double normalizeServiceQuantity(double quantity)
{
    if (!std::isfinite(quantity))
        return 1;
    const double rounded = roundHalfAwayFromZero(quantity * 100) / 100;
    // Clamping comes after rounding: 0.004 rounds to 0 and is then lifted to 0.01, so the result
    // is never zero.
    return std::clamp(rounded, minServiceQuantity, maxServiceQuantity);
}

std::optional<double> parseServiceQuantity(const QString &text)
{
    QString cleaned;
    cleaned.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            cleaned.append(c == QLatin1Char(',') ? QLatin1Char('.') : c);
    }
    if (cleaned.isEmpty())
        return std::nullopt;
    // Only finite decimals: "inf", "nan", hex and overflowing exponents read as no number.
    const std::optional<double> value = parseFiniteDecimal(cleaned);
    if (!value || !(*value > 0))
        return std::nullopt;
    return normalizeServiceQuantity(*value);
}

} // namespace lapidor
