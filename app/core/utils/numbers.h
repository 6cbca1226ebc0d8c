#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <string>

namespace lapidor {

// Rounding everywhere in the application is half away from zero (2.5 → 3, -2.5 → -3), the way
// amounts are rounded by hand; printf-style formatting would round half to even instead.

// std::round: half away from zero, result kept as a real.
double roundHalfAwayFromZero(double value);

// Half away from zero to an integer. Throws ArgumentError for NaN, infinities and values
// outside the qint64 range.
qint64 roundToInt(double value);

// Rounds to `decimals` places (decimals >= 0, else ArgumentError) in the naive form
// round(value × 10^decimals) / 10^decimals. Kept naive on purpose so that amounts round the
// same way everywhere: 1.005 rounds to 1.0 at two places, because 1.005 × 100 is
// 100.49999999999999 in binary.
double roundTo(double value, int decimals);

// A real number as text: the shortest digits that read back as the same double, laid out like
// the JSON writer does, with ".0" for whole values: 3.0 → "3.0", 0.1 * 3 →
// "0.30000000000000004", 1500 → "1500.0", -0.0 → "-0.0". Plain notation for magnitudes from
// 1e-4 up to below 1e15; exponent notation outside ("1e+15", "1.5e-05"). Non-finite values are
// written "NaN", "Infinity" and "-Infinity" (JSON writes them as null, see jsonDump).
QString formatDouble(double value);

// A number as people read it: whole values without a fractional part (600.0 → "600", -0.0 →
// "0"), any other value as formatDouble writes it (80.5 → "80.5").
QString formatCompactNumber(double value);

// The same text appended to a UTF-8 buffer, for writers that build std::string output.
void appendDouble(std::string &out, double value);

// Like formatDouble, but always in plain notation, whatever the magnitude: 1e15 →
// "1000000000000000.0", 1.5e-05 → "0.000015". For query parameters, which servers read as
// decimals.
QString formatPlainDecimal(double value);

// A finite decimal number as typed: an optional sign, digits with at most one point, an
// optional exponent ("12", "-0.5", ".5", "1e3"). Anything else reads as none, also "inf", "nan",
// hex and magnitudes a double cannot hold ("1e999"), so that no non-finite value is stored.
// No trimming and no comma: callers prepare the text.
std::optional<double> parseFiniteDecimal(QStringView text);

// -1, 0 or 1 for a total order over reals that map keys need: NaNs after every number and
// equal among themselves.
int compareRealsNanLast(double a, double b);

} // namespace lapidor
