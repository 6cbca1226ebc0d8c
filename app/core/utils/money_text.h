#pragma once

#include <QString>

namespace lapidor {

// Money as screens show it, in one of two forms. Digits are grouped by three with a no-break
// space, so that an amount never breaks across lines; the currency follows after a space.
// Halves round away from zero; a value that is not finite shows as 0; a negative amount takes
// "-", unless it rounds to zero.

// Cards and lists, where kopecks only add noise: 1040.4 → "1 040 BYN".
QString formatMoneyWhole(double amount, const QString &currency = QStringLiteral("BYN"));

// Totals, payments and everything that must add up to the kopeck: 2028 → "2 028,00 BYN".
QString formatMoneyExact(double amount, const QString &currency = QStringLiteral("BYN"));

} // namespace lapidor
