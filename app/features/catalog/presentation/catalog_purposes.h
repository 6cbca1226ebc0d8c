#pragma once

#include <QList>
#include <QString>

namespace lapidor {

// The purposes of a monument, in display order. The text is what the filter stores and the
// server receives; the icon is a Material name.
struct CatalogPurpose
{
    QString text;
    QString icon;
};

inline QList<CatalogPurpose> catalogPurposes()
{
    return {
        { QStringLiteral("Мужской"), QStringLiteral("man") },
        { QStringLiteral("Женский"), QStringLiteral("woman") },
        { QStringLiteral("Детский"), QStringLiteral("child_care") },
        { QStringLiteral("Семейный"), QStringLiteral("family_restroom") },
    };
}

} // namespace lapidor
