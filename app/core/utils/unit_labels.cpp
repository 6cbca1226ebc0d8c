/*
 * Turns unit codes into Russian labels and numbers into short decimal text. Values are rounded
 * with roundTo before they are printed, so that halves go away from zero, and the display
 * functions then change the point to a comma.
 */
#include "core/utils/unit_labels.h"

#include "core/utils/numbers.h"

#include <algorithm>
#include <cmath>

namespace lapidor {

QString unitLabel(const QString &code)
{
    if (code == u"pcs")
        return QStringLiteral("шт.");
    if (code == u"sqm")
        return QStringLiteral("м²");
    if (code == u"mtr")
        return QStringLiteral("пог. м");
    if (code == u"hour")
        return QStringLiteral("ч");
    return code;
}

QString formatQuantity(double quantity)
{
    if (!std::isfinite(quantity))
        return QStringLiteral("0");
    // From 1e15 up a double holds no thousandths to round, and scaling would add an error.
    double rounded = std::abs(quantity) < 1e15 ? roundTo(quantity, 3) : quantity;
    if (rounded == 0.0)
        rounded = 0.0; // no "-0"
    // Three decimals are always printed, so trimming stops at the point and zeros before it
    // survive: 100 → "100.000" → "100." → "100".
    QString text = QString::number(rounded, 'f', 3);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

QString displayQuantity(double quantity)
{
    return formatQuantity(quantity).replace(u'.', u',');
}

QString displayDecimal(double value, int decimals)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // The lower bound also keeps roundTo from throwing on a negative count.
    const int places = std::clamp(decimals, 0, 6);
    double rounded = std::abs(value) < 1e15 ? roundTo(value, places) : value;
    if (rounded == 0.0)
        rounded = 0.0; // no "-0"
    return QString::number(rounded, 'f', places).replace(u'.', u',');
}

} // namespace lapidor
