#pragma once

#include <QString>

namespace lapidor {

// The four price fields of "Ставки и услуги" as typed; read through parsePriceField.
struct RatesState
{
    QString graniteRateText = QStringLiteral("600"); // BYN per square metre
    QString cvetnikRateText = QStringLiteral("95"); // BYN per running metre of the border
    QString installPriceText; // BYN, by hand
    QString deliveryPriceText; // BYN, by hand

    friend bool operator==(const RatesState &, const RatesState &) = default;
};

} // namespace lapidor
