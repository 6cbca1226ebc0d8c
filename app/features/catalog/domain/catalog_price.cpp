#include "features/catalog/domain/catalog_price.h"

#include "core/utils/numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace lapidor {

namespace {

const QString currency = QStringLiteral("BYN");

// A space before every group of three digits counted from the right; a leading minus stays.
QString groupThousands(const std::string &integerPart)
{
    const size_t start = !integerPart.empty() && integerPart[0] == '-' ? 1 : 0;
    std::string out(integerPart, 0, start);
    const size_t digits = integerPart.size() - start;
    for (size_t i = 0; i < digits; ++i) {
        if (i > 0 && (digits - i) % 3 == 0)
            out += ' ';
        out += integerPart[start + i];
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

// The exact decimal expansion of a finite double, so that a tie at the third decimal is seen
// as one. A double m × 2^e with a 53-bit m has at most 53 − e digits after the point.
std::string exactDecimal(double value, int minDecimals)
{
    int exponent = 0;
    std::frexp(value, &exponent);
    const int decimals = std::max(minDecimals, 53 - exponent);
    std::array<char, 1500> buffer; // 309 integer digits, 1126 decimals at the most
    const auto result = std::to_chars(
        buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

// Two decimals, halves away from zero (printf would round an exact tie such as 0.125 to even).
std::string fixedTwoDecimals(double value)
{
    std::string text = exactDecimal(value, 3);
    const size_t point = text.find('.');
    const bool roundUp = text[point + 3] >= '5';
    text.resize(point + 3);
    if (roundUp) {
        // Add one in the last place, carrying leftwards over the point.
        size_t i = text.size();
        while (i-- > 0) {
            char &c = text[i];
            if (c == '.' || c == '-')
                continue;
            if (c < '9') {
                ++c;
                break;
            }
            c = '0';
            if (i == 0 || text[i - 1] == '-') {
                text.insert(i, 1, '1');
                break;
            }
        }
    }
    return text;
}

} // namespace

double catalogUnitPrice(const CatalogItem &item)
{
    if (item.priceUnknown())
        return 0;
    if (item.priceFrom && *item.priceFrom > 0)
        return *item.priceFrom;
    return item.basePrice;
}

QString formatPrice(double amount)
{
    if (!std::isfinite(amount))
        return formatDouble(amount);
    const double whole = roundHalfAwayFromZero(amount);
    if (amount != whole) {
        const std::string text = fixedTwoDecimals(amount);
        const size_t point = text.find('.');
        return groupThousands(text.substr(0, point)) + QLatin1Char('.')
            + QLatin1String(text.data() + point + 1, 2);
    }
    // + 0.0 turns -0.0 into 0: a whole amount has no sign of its own.
    std::array<char, 320> buffer;
    const auto result = std::to_chars(
        buffer.data(), buffer.data() + buffer.size(), amount + 0.0, std::chars_format::fixed, 0);
    return groupThousands(std::string(buffer.data(), result.ptr));
}

QString formatItemPrice(std::optional<double> priceFrom, std::optional<double> priceTo,
    bool priceUnknown, double basePrice)
{
    if (priceUnknown)
        return QStringLiteral("Цена по запросу");
    if (priceFrom && *priceFrom > 0) {
        QString text = QStringLiteral("от ") + formatPrice(*priceFrom);
        if (priceTo && *priceTo > 0)
            text += QStringLiteral(" – ") + formatPrice(*priceTo);
        return text + QLatin1Char(' ') + currency;
    }
    if (basePrice > 0)
        return formatPrice(basePrice) + QLatin1Char(' ') + currency;
    return QStringLiteral("Цена по запросу");
}

} // namespace lapidor
