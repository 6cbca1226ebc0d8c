#include "core/utils/money_text.h"

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

// Beyond this a double no longer holds every kopeck, and qint64 would overflow.
constexpr double largestShown = 1e15;

QString groupedDigits(quint64 value)
{
    const QString digits = QString::number(value);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QChar(0x00A0);
        out += digits.at(i);
    }
    return out;
}

// The amount in units of 1/scale, rounded half away from zero and kept within range.
qint64 scaled(double amount, double scale)
{
    if (!std::isfinite(amount))
        return 0;
    const double value = std::round(std::clamp(amount, -largestShown, largestShown) * scale);
    return qint64(value);
}

QString withCurrency(const QString &number, const QString &currency)
{
    return currency.isEmpty() ? number : number + QLatin1Char(' ') + currency;
}

} // namespace

QString formatMoneyWhole(double amount, const QString &currency)
{
    const qint64 roubles = scaled(amount, 1);
    const QString sign = roubles < 0 ? QStringLiteral("-") : QString();
    return withCurrency(sign + groupedDigits(quint64(std::abs(roubles))), currency);
}

QString formatMoneyExact(double amount, const QString &currency)
{
    const qint64 kopecks = scaled(amount, 100);
    const quint64 magnitude = quint64(std::abs(kopecks));
    const QString sign = kopecks < 0 ? QStringLiteral("-") : QString();
    return withCurrency(sign + groupedDigits(magnitude / 100) + QLatin1Char(',')
            + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0')),
        currency);
}

} // namespace lapidor
