#include "core/utils/unit_labels.h"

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

} // namespace lapidor
