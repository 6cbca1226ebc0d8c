/*
 * Rounds, prints, parses and compares doubles. formatDouble, appendDouble and formatPlainDecimal
 * all end in appendReal, which takes the shortest round-trip digits and places the decimal point
 * itself; formatCompactNumber goes that way only when a value has no plain integer form. In the
 * other direction parseFiniteDecimal lets a pattern decide what counts as a number before
 * from_chars converts it. Range errors surface as ArgumentError when rounding, but as an empty
 * optional when parsing.
 */
#include "core/utils/numbers.h"

#include "core/utils/errors.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace lapidor {

double roundHalfAwayFromZero(double value)
{
    return std::round(value);
}

qint64 roundToInt(double value)
{
    // The range test below is written as a negation so that NaN, which fails both comparisons,
    // also ends in the throw; casting such a value would be undefined behaviour.
    const double rounded = std::round(value);
    // 2^63 is exactly representable; every double below it and at or above -2^63 fits.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0))
        throw ArgumentError(
            QStringLiteral("Cannot round %1 to an integer").arg(formatDouble(value)));
    return static_cast<qint64>(rounded);
}

double roundTo(double value, int decimals)
{
    if (decimals < 0)
        throw ArgumentError(QStringLiteral("Negative number of decimals: %1").arg(decimals));
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

namespace {

// plainOnly opens both thresholds to the limits of int, so one of the three plain layouts always
// fits and the exponent branch is not reached.
void appendReal(std::string &out, double value, bool plainOnly)
{
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
        return;
    }

    // Shortest round-trip digits in scientific form, "-d.ddde+XX", then laid out anew.
    char sci[32];
    // The longest result, a sign, 17 digits, a point and "e+308", takes 24 characters and fits the
    // buffer.
    const auto result = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    const char *p = sci;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    std::string digits;
    for (; *p != 'e'; ++p) {
        if (*p != '.')
            digits += *p;
    }
    const char *exponentText = p + 1;
    if (*exponentText == '+')
        ++exponentText; // from_chars takes a minus sign only
    int exponent = 0;
    std::from_chars(exponentText, result.ptr, exponent);

    // n: position of the decimal point relative to the first digit (value = 0.digits × 10^n).
    // The thresholds are those of the JSON library's writer, so both agree on every value.
    const int k = int(digits.size());
    // 12.34 arrives as "1.234e+01": digits "1234", k = 4, n = 2, so the point goes after "12".
    // 0.001234 has n = -2 and gets two zeros after "0.".
    const int n = exponent + 1;
    // 1e-4 has n = -3 and stays plain, 1e-5 has n = -4 and does not; 1e14 has n = 15, 1e15 has n =
    // 16.
    const int minExp = plainOnly ? std::numeric_limits<int>::min() : -4;
    const int maxExp = plainOnly ? std::numeric_limits<int>::max() : 15;
    if (k <= n && n <= maxExp) { // 15e2 → 1500.0
        out += digits;
        out.append(size_t(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= maxExp) { // 1234e-2 → 12.34
        out.append(digits, 0, size_t(n));
        out += '.';
        out.append(digits, size_t(n));
    } else if (minExp < n && n <= 0) { // 1234e-6 → 0.001234
        out += "0.";
        out.append(size_t(-n), '0');
        out += digits;
    } else { // 1e+15, 1.5e-05: sign always, at least two exponent digits
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits, 1);
        }
        const int e = n - 1;
        out += e < 0 ? "e-" : "e+";
        const int absE = std::abs(e);
        if (absE < 10)
            out += '0';
        out += std::to_string(absE);
    }
}

} // namespace

void appendDouble(std::string &out, double value)
{
    appendReal(out, value, false);
}

QString formatDouble(double value)
{
    std::string text;
    appendDouble(text, value);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString formatCompactNumber(double value)
{
    // Below 1e15 the cast is exact, and as an integer has no negative zero, -0.0 loses its sign
    // here.
    if (std::isfinite(value) && std::trunc(value) == value && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return formatDouble(value);
}

QString formatPlainDecimal(double value)
{
    std::string text;
    appendReal(text, value, true);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

std::optional<double> parseFiniteDecimal(QStringView text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    // The pattern admits ASCII only, so Latin-1 loses nothing, and the text is not empty, so
    // reading its first character is valid.
    const QByteArray ascii = text.toLatin1();
    const char *begin = ascii.constData();
    const char *end = begin + ascii.size();
    if (*begin == '+')
        ++begin; // from_chars takes a minus sign only
    double value = 0;
    const auto [ptr, error] = std::from_chars(begin, end, value);
    // The ptr check also turns away "12" with a line feed after it, which $ in the pattern lets
    // through.
    if (error != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int compareRealsNanLast(double a, double b)
{
    const bool nanA = std::isnan(a);
    const bool nanB = std::isnan(b);
    // One NaN gives 1 or -1 by its side, two give 0.
    if (nanA || nanB)
        return int(nanA) - int(nanB);
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace lapidor
