#include "core/utils/unit_labels.h"

#include "core/utils/numbers.h"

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
    double rounded = roundTo(quantity, 3);
    if (!std::isfinite(rounded))
        rounded = quantity; // too large to scale: it has no decimals to round anyway
    if (rounded == 0.0)
        rounded = 0.0; // no "-0"
    QString text = QString::number(rounded, 'f', 3);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

} // namespace lapidor
